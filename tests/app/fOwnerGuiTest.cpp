/*
 * Drives the Parameters dialog through real clicks and keys, then checks the configuration bytes
 * it leaves behind. Each test points the configuration file and the program folder at a fresh
 * temporary folder, seeds the file with WriteIni where needed, opens the form shown and active,
 * acts on it and reads the file back byte for byte. OK writes the owner block as six lines, each
 * ending in "~~", under [DATA], plus SAVEPOS and VIEWER under [OTHER]; Cancel, Esc and the close
 * button leave the file untouched. Other tests cover refusing letters that Windows-1252 cannot
 * hold, Enter moving on as Tab does, the tab order, F1 help, modal showing, and the OwnerLines and
 * OwnerText helpers.
 */
#include "app/fOwner.h"

#include "TempFolder.h"
#include "app/BrinovaAPI.h"
#include "support/FileText.h"
#include "support/RecordingBeeper.h"
#include "support/RecordingShell.h"
#include "support/Screenshots.h"
#include "support/TypedText.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Object names of the six owner edits in their on-screen order; tests index by position, so
// kOwnerEdits[i] is line i of the stored block.
const char* const kOwnerEdits[] = {"eName", "eAddr", "eAddr2", "eCity", "eState", "eCountry"};

// Each test gets its own scratch folder as program folder and configuration file. TearDown puts
// back the default name and an empty folder, so nothing later in the process writes into a folder
// that is being removed.
class ParametersFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // root is already set here because scratch and root are declared before iniPath and
        // initialised in that order.
        iniPath = root + "/zelplus.ini";
        SetConfigurationFile(iniPath);
        SetProgramFolder(root + "/");
    }
    void TearDown() override {
        // Restores the plain relative name once the test's own file is no longer wanted.
        SetConfigurationFile("zelplus.ini");
        SetProgramFolder("");
    }

    // Binary mode writes "\r\n" and code page bytes exactly as given, so a test can seed any
    // stored state before the form reads it.
    void WriteIni(const std::string& bytes) const { std::ofstream(iniPath, std::ios::binary) << bytes; }
    std::string ReadIni() const { return FileText(iniPath); }

    // The form shown and active, so keys reach the focused control.
    std::unique_ptr<TfmOwner> OpenForm() const {
        // The form reads the configuration when it is constructed, so every WriteIni has to come
        // before OpenForm.
        auto form = std::make_unique<TfmOwner>();
        form->show();
        form->activateWindow();
        // Keys sent with QTest reach only the focused child of the active window; without this
        // wait they could be lost.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }
    template <class T> static T* Find(const QWidget& form, const char* name) {
        // findChild searches every descendant by object name; a miss is recorded with the name, so
        // a renamed control shows up in the output.
        T* child = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QStringList OwnerEditTexts(const QWidget& form) {
        QStringList texts;
        for (const char* name : kOwnerEdits)
            texts << Find<QLineEdit>(form, name)->text();
        return texts;
    }
    // On the box itself: the control is wider than its box and caption.
    static void ClickBox(QWidget* button) {
        // x = 6 lands on the indicator at the control's left; a click in the middle could fall on
        // empty space beyond the caption.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    static void ClickOk(const QWidget& form) {
        QTest::mouseClick(Find<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    }

    // The program folder and configuration of one test, removed with everything in it.
    test::TempFolder scratch;
    const std::string root = scratch.Path();
    std::string iniPath;
};

// Nothing stored: six empty edits, the position box checked and the default viewer chosen. OK then
// writes twelve tildes, that is six empty lines with a "~~" after each, then SAVEPOS=1 and
// VIEWER=0 (the default viewer).
TEST_F(ParametersFormTest, NothingStoredShowsTheDefaultsAndOkStoresSixEmptyLines) {
    auto form = OpenForm();
    EXPECT_EQ(OwnerEditTexts(*form), QStringList(6, QString()));
    EXPECT_TRUE(Find<QCheckBox>(*form, "eSavePos")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(*form, "eInternal")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(*form, "eDefault")->isChecked());
    for (const char* name : kOwnerEdits)
        EXPECT_TRUE(Find<QLineEdit>(*form, name)->isEnabled()) << name;

    ClickOk(*form);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ReadIni(), "[DATA]\r\nOWNER=~~~~~~~~~~~~\r\n[OTHER]\r\nSAVEPOS=1\r\nVIEWER=0\r\n");
}

TEST_F(ParametersFormTest, StoredOwnerTextIsShownAndStoredBackAsSixLines) {
    struct Case {
        const char* name;
        std::string stored;
        QStringList shown;
        std::string storedBack;
    };
    // Fewer than six lines are padded with empty ones, more than six are cut to the first six, and
    // each line always gets its own "~~". Example: "Ann Smith~~1 Main St~~Flat 2" shows three
    // lines plus three empty ones and is stored back with six "~~". The bytes 0xFC and 0xDF show
    // as ü and ß and are written back as the same single bytes.
    const std::vector<Case> cases = {
        {"three lines",
         "Ann Smith~~1 Main St~~Flat 2",
         {"Ann Smith", "1 Main St", "Flat 2", "", "", ""},
         "Ann Smith~~1 Main St~~Flat 2~~~~~~~~"},
        {"six lines as saved", "a~~b~~c~~d~~e~~f~~", {"a", "b", "c", "d", "e", "f"}, "a~~b~~c~~d~~e~~f~~"},
        {"eight lines", "1~~2~~3~~4~~5~~6~~7~~8~~", {"1", "2", "3", "4", "5", "6"}, "1~~2~~3~~4~~5~~6~~"},
        {"empty lines between", "~~~~x", {"", "", "x", "", "", ""}, "~~~~x~~~~~~~~"},
        {"code page bytes",
         "M\xFCller~~Stra\xDF"
         "e 5",
         {"M\u00FCller", "Stra\u00DFe 5", "", "", "", ""},
         "M\xFCller~~Stra\xDF"
         "e 5~~~~~~~~~~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the previous case's file, so every case starts from one [DATA]
        // section alone.
        WriteIni("[DATA]\r\nOWNER=" + c.stored + "\r\n");
        auto form = OpenForm();
        EXPECT_EQ(OwnerEditTexts(*form), c.shown);
        ClickOk(*form);
        EXPECT_EQ(ReadIni(), "[DATA]\r\nOWNER=" + c.storedBack + "\r\n[OTHER]\r\nSAVEPOS=1\r\nVIEWER=0\r\n");
    }
}

TEST_F(ParametersFormTest, OkStoresWhatWasTypedAndChosen) {
    // Seeds a file with a comment line, bare LF line ends and an unrelated [POSITION] key; the
    // expected result shows these kept in place, SAVEPOS and VIEWER changed where they stand, and
    // a missing [DATA] section added at the end with CRLF.
    WriteIni("; kept\n[OTHER]\nSAVEPOS=1\nVIEWER=0\n[POSITION]\nLEFT=7\n");
    auto form = OpenForm();
    QLineEdit* name = Find<QLineEdit>(*form, "eName");
    QTest::keyClicks(name, "J");
    // ö is sent as a key event that carries its own text; it is stored as the single byte 0xF6
    // between "J" and "rg".
    QTest::sendKeyEvent(QTest::Click, name, Qt::Key_Odiaeresis, QString(QChar(0xF6)), Qt::NoModifier);
    QTest::keyClicks(name, "rg");
    QTest::keyClicks(Find<QLineEdit>(*form, "eCountry"), "NZ");
    // Unchecking the position box and choosing the program's own viewer must show up both in the
    // bytes and through ReadSavePosition and ReadUseViewer.
    ClickBox(Find<QCheckBox>(*form, "eSavePos"));
    ClickBox(Find<QRadioButton>(*form, "eInternal"));
    ClickOk(*form);
    EXPECT_EQ(ReadIni(), "; kept\n[OTHER]\nSAVEPOS=0\nVIEWER=1\n[POSITION]\nLEFT=7\n"
                         "[DATA]\r\nOWNER=J\xF6rg~~~~~~~~~~NZ~~\r\n");
    EXPECT_FALSE(ReadSavePosition());
    EXPECT_TRUE(ReadUseViewer());
}

// The owner block is stored as Windows-1252: a letter it has no byte for is refused where it
// comes in, with a beep, and the rest goes in; OK stores what the line shows.
TEST_F(ParametersFormTest, OwnerLinesTakeOnlyWhatTheStoredTextCanHold) {
    // Ł and ź have no Windows-1252 byte, while ó and € have one (0xF3 and 0x80), so "Łódź €5" must
    // end up as "ód €5".
    const QString offered = QString::fromUtf8("\u0141\u00F3d\u017A \u20AC5"); // "Łódź €5"
    const QString taken = QString::fromUtf8("\u00F3d \u20AC5");
    const std::string stored = "\xF3"
                               "d \x80"
                               "5";
    for (int line = 0; line < static_cast<int>(std::size(kOwnerEdits)); ++line) {
        // Every edit is tried with every entry way. Typing key by key beeps once for each refused
        // letter, two here; a way that enters the whole text at once beeps once.
        for (const test::TextEntryWay& way : test::TextEntryWays()) {
            SCOPED_TRACE(std::string(kOwnerEdits[line]) + " " + way.name);
            WriteIni("");
            auto form = OpenForm();
            QLineEdit* edit = Find<QLineEdit>(*form, kOwnerEdits[line]);
            edit->setFocus();
            RecordingBeeper beeper;
            way.enter(edit, offered);
            EXPECT_EQ(edit->text(), taken);
            // The cursor stands after the five characters that went in, not where the refused
            // letters would have put it.
            EXPECT_EQ(edit->cursorPosition(), taken.size());
            EXPECT_EQ(beeper.beeps, way.keyByKey ? 2 : 1);
            if (way.keyByKey && line == 0) test::SaveScreenshot(*form, "Parameters-typed");
            ClickOk(*form);

            std::string owner;
            for (int i = 0; i < 6; ++i)
                owner += (i == line ? stored : std::string()) + "~~";
            EXPECT_EQ(ReadIni(), "[DATA]\r\nOWNER=" + owner + "\r\n[OTHER]\r\nSAVEPOS=1\r\nVIEWER=0\r\n");
            // Reopening the form decodes the stored bytes back to the same text, closing the round
            // trip.
            EXPECT_EQ(Find<QLineEdit>(*OpenForm(), kOwnerEdits[line])->text(), taken);
        }
    }
}

// A letter typed between others is refused where it stands, the cursor after what went in; the
// code page's own letters, those of 0x80 to 0x9F too, all go in.
TEST_F(ParametersFormTest, ALetterRefusedInsideALineLeavesTheRestAndTheCursor) {
    auto form = OpenForm();
    QLineEdit* edit = Find<QLineEdit>(*form, "eCity");
    edit->setFocus();
    // "Ldz" with the cursor after the L: typing "óź" inserts ó there, refuses ź with one beep and
    // leaves the cursor at 2, before "dz".
    QTest::keyClicks(edit, "Ldz");
    edit->setCursorPosition(1);
    RecordingBeeper beeper;
    test::TypeText(edit, QString::fromUtf8("\u00F3\u017A"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("L\u00F3dz"));
    EXPECT_EQ(edit->cursorPosition(), 2);
    EXPECT_EQ(beeper.beeps, 1);
    // Š, ‰ and Ÿ lie in the 0x80 to 0x9F range of Windows-1252; they and Ø and é all go in with no
    // further beep, inserted at the cursor before "dz".
    test::TypeText(edit, QString::fromUtf8("\u00D8\u00E9\u0160\u2030\u0178"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("L\u00F3\u00D8\u00E9\u0160\u2030\u0178dz"));
    EXPECT_EQ(beeper.beeps, 1);
}

TEST_F(ParametersFormTest, EveryOtherWayOfClosingStoresNothing) {
    // Bare LF line ends let the exact comparison show that the file was not rewritten at all, not
    // just rewritten with the same values.
    const std::string before = "[DATA]\nOWNER=Ann~~\n[OTHER]\nVIEWER=1\n";
    // Cancel (BitBtn2), Escape in an edit and the window's own close; each must end the dialog as
    // Rejected.
    const std::vector<std::pair<const char*, std::function<void(TfmOwner&)>>> ways = {
        {"Cancel",
         [](TfmOwner& form) { QTest::mouseClick(Find<QPushButton>(form, "BitBtn2"), Qt::LeftButton); }},
        {"Esc", [](TfmOwner& form) { QTest::keyClick(Find<QLineEdit>(form, "eName"), Qt::Key_Escape); }},
        {"close button", [](TfmOwner& form) { form.close(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        WriteIni(before);
        auto form = OpenForm();
        QTest::keyClicks(Find<QLineEdit>(*form, "eName"), "Bob");
        // A typed name and a changed viewer choice (VIEWER=1 to the default) are both pending when
        // the form is closed, so a store would be visible.
        ClickBox(Find<QRadioButton>(*form, "eDefault"));
        close(*form);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_EQ(ReadIni(), before);
    }
}

TEST_F(ParametersFormTest, EnterMovesOnThroughTheOwnerBlockToTheViewerChoice) {
    auto form = OpenForm();
    // Return from each owner edit and from the check box moves to the next control in this order;
    // it never presses OK, so the form stays open and no file is written.
    const char* const chain[] = {"eName", "eAddr", "eAddr2", "eCity", "eState", "eCountry", "eSavePos"};
    Find<QLineEdit>(*form, "eName")->setFocus();
    for (const char* name : chain) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(name));
        QTest::keyClick(focused, Qt::Key_Return);
    }
    // The radio button that takes the focus after the check box may be either one, so both are
    // accepted.
    EXPECT_TRUE(QApplication::focusWidget() == Find<QRadioButton>(*form, "eInternal") ||
                QApplication::focusWidget() == Find<QRadioButton>(*form, "eDefault"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(fs::exists(iniPath));
}

// Enter moves on as Tab does, so the check box and the viewer choice it lands on show their
// focus mark exactly as after Tab.
TEST_F(ParametersFormTest, EnterLeavesTheFocusMarkThatTabLeaves) {
    struct Landing {
        QString name;
        bool marked;
        QImage picture;
    };
    // From eCountry two presses reach eSavePos and then a radio button. For each landing it
    // records the name, whether the style sees keyboard focus (which draws the focus mark) and a
    // grab of the widget, so Tab and Enter can be compared pixel for pixel.
    const auto landings = [&](Qt::Key key) {
        auto form = OpenForm();
        Find<QLineEdit>(*form, "eCountry")->setFocus();
        std::vector<Landing> seen;
        for (int step = 0; step < 2; ++step) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget* focused = QApplication::focusWidget();
            QStyleOption option;
            // initFrom copies the widget's state flags; State_KeyboardFocusChange is set only when
            // the window's last focus change came from the keyboard.
            option.initFrom(focused);
            seen.push_back({focused->objectName(),
                            (option.state & QStyle::State_HasFocus) &&
                                (option.state & QStyle::State_KeyboardFocusChange),
                            focused->grab().toImage()});
            if (key == Qt::Key_Return)
                test::SaveScreenshot(*form, "Parameters-Enter-" + focused->objectName());
        }
        return seen;
    };
    const std::vector<Landing> tab = landings(Qt::Key_Tab);
    ASSERT_EQ(tab.size(), 2u);
    EXPECT_EQ(tab[0].name, "eSavePos");
    EXPECT_TRUE(tab[1].name == "eInternal" || tab[1].name == "eDefault");
    // Both the main Return key and keypad Enter must land on the same controls with the same marks
    // and the same drawing as Tab.
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        const std::vector<Landing> moved = landings(enter);
        ASSERT_EQ(moved.size(), tab.size());
        for (std::size_t i = 0; i < tab.size(); ++i) {
            SCOPED_TRACE(tab[i].name.toStdString());
            EXPECT_TRUE(tab[i].marked);
            EXPECT_EQ(moved[i].name, tab[i].name);
            EXPECT_TRUE(moved[i].marked) << "no focus mark after Enter";
            EXPECT_TRUE(moved[i].picture == tab[i].picture) << "drawn otherwise than after Tab";
        }
    }
}

// Enter on a focused button presses that button instead of moving on: Help (BitBtn3) opens one
// page and keeps the form, Cancel rejects without writing, OK accepts and stores.
TEST_F(ParametersFormTest, EnterOnAFocusedButtonPressesIt) {
    const std::string before = "[DATA]\nOWNER=Ann~~\n";
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(enter == Qt::Key_Return ? "Return" : "keypad Enter");
        {
            WriteIni(before);
            RecordingShell shell;
            auto form = OpenForm();
            auto* help = Find<QPushButton>(*form, "BitBtn3");
            help->setFocus();
            QTest::keyClick(help, enter);
            EXPECT_EQ(shell.opened.size(), 1u);
            EXPECT_TRUE(form->isVisible());

            auto* cancel = Find<QPushButton>(*form, "BitBtn2");
            cancel->setFocus();
            QTest::keyClick(cancel, enter);
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(form->result(), QDialog::Rejected);
            EXPECT_EQ(ReadIni(), before);
        }
        auto form = OpenForm();
        auto* ok = Find<QPushButton>(*form, "BitBtn1");
        ok->setFocus();
        QTest::keyClick(ok, enter);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Accepted);
        // The stored "Ann~~" is read back as Ann plus five empty lines, each ending in CRLF.
        EXPECT_EQ(ReadOwnerText(), "Ann\r\n\r\n\r\n\r\n\r\n\r\n");
    }
}

TEST_F(ParametersFormTest, TabOrderFollowsTheForm) {
    auto form = OpenForm();
    const QStringList expected = {"eName",    "eAddr",     "eAddr2",   "eCity",   "eState",  "eCountry",
                                  "eSavePos", "eInternal", "eDefault", "BitBtn1", "BitBtn2", "BitBtn3"};
    QStringList order;
    QWidget* widget = Find<QWidget>(*form, "eName");
    // Walks the whole focus chain from eName back round to it, keeping only widgets that take Tab
    // focus; labels and containers in the chain are left out.
    do {
        if (widget->focusPolicy() & Qt::TabFocus) order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget->objectName() != QLatin1String("eName"));
    EXPECT_EQ(order, expected);
}

TEST_F(ParametersFormTest, F1AnywhereAndTheHelpButtonOpenTheSetupPage) {
    // The page of help topic 4 under the program folder; each of the four ways must open exactly
    // this one URL and leave the form open.
    const QUrl setupHelp = platform::FileUrl(HelpTopicTarget(4, ProgramFolder())->helpFile);
    const std::vector<std::pair<const char*, std::function<void(TfmOwner&)>>> asks = {
        {"F1 in an edit",
         [](TfmOwner& form) { QTest::keyClick(Find<QLineEdit>(form, "eCity"), Qt::Key_F1); }},
        {"F1 on the check box",
         [](TfmOwner& form) { QTest::keyClick(Find<QCheckBox>(form, "eSavePos"), Qt::Key_F1); }},
        {"F1 on OK", [](TfmOwner& form) { QTest::keyClick(Find<QPushButton>(form, "BitBtn1"), Qt::Key_F1); }},
        {"Help button",
         [](TfmOwner& form) { QTest::mouseClick(Find<QPushButton>(form, "BitBtn3"), Qt::LeftButton); }},
    };
    for (const auto& [name, ask] : asks) {
        SCOPED_TRACE(name);
        RecordingShell shell;
        auto form = OpenForm();
        ask(*form);
        EXPECT_EQ(shell.opened, std::vector<QUrl>{setupHelp});
        EXPECT_TRUE(form->isVisible());
    }
    // No help request writes the configuration file.
    EXPECT_FALSE(fs::exists(iniPath));
}

TEST_F(ParametersFormTest, ShowParametersIsModalAndFreesTheForm) {
    QPointer<QWidget> shown;
    // The zero-delay timer fires inside ShowParameters' modal loop, once the dialog is the active
    // modal widget, and presses OK so the call returns.
    QTimer::singleShot(0, [&shown] {
        shown = QApplication::activeModalWidget();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), "Parameters");
        QTest::mouseClick(Find<QPushButton>(*shown, "BitBtn1"), Qt::LeftButton);
    });
    ShowParameters();
    // Runs the pending deleteLater, so a null QPointer shows that ShowParameters freed its form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    // OK on an untouched form stored six empty lines.
    EXPECT_EQ(ReadOwnerText(), "\r\n\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(ParametersFormTest, LooksLikeTheDesign) {
    auto form = OpenForm();
    // The form's fixed design size, 424 by 333 pixels.
    EXPECT_EQ(form->size(), QSize(424, 333));
    const QPixmap picture = form->grab();
    ASSERT_FALSE(picture.isNull());
    test::SaveScreenshot(*form, "fOwner");
}

TEST(OwnerText, LinesAreSplitAndStoredAsSix) {
    // OwnerLines splits at CRLF, CR or LF alone, and a final break adds no empty line: "" gives no
    // lines, "\r\n" gives one empty line.
    EXPECT_EQ(OwnerLines("a\r\nb\rc\nd\r\n"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(OwnerLines(""), QStringList());
    EXPECT_EQ(OwnerLines("\r\n"), QStringList{""});
    EXPECT_EQ(OwnerText({"a"}), "a\r\n\r\n\r\n\r\n\r\n\r\n");
    // A pasted break cannot shift the lines that follow.
    EXPECT_EQ(OwnerText({"a\r\nb", "c\n"}), "a  b\r\nc \r\n\r\n\r\n\r\n\r\n");
}

} // namespace
