/*
 * Checks TZlCalcEdit, a number edit with a drop-down calculator, as a user meets it on a dialog:
 * the value the calculator opens on and hands back, error states and beeps, the typing filter, max
 * length, locale separators, clamping and the check on leaving, refused pastes and drops,
 * regrouping while typing, plus its text and value properties and defaults. The fixture's
 * RecordingBeeper and RecordingMessageBoxes keep the beeps and message texts for the tests to
 * assert on. SetUp fixes the default locale to US English and TearDown restores C, since both the
 * typed and the shown numbers depend on it. CalcEditByMouse clicks through the X server and is
 * skipped where that is not available.
 */
#include "widgets/CurrEdit.h"

#include "widgets/ZlCalc.h"

#include "FixedPalette.h"
#include "support/DrawnTexts.h"
#include "support/QtPrinters.h"
#include "support/RecordingBeeper.h"
#include "support/RecordingMessageBoxes.h"
#include "support/Screenshots.h"
#include "support/ServerFrames.h"
#include "support/ServerMouse.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDropEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using namespace widgets;

namespace {

// A dialog with a calculator edit and a second edit; the calculator edit has the focus.
struct CalcEditOnDialog : ::testing::Test {
    // Declared before the dialog, so they are built first and outlive the edit.
    RecordingBeeper beeper;
    RecordingMessageBoxes boxes;
    QDialog dialog;
    TZlCalcEdit* edit = new TZlCalcEdit(&dialog);
    QLineEdit* other = new QLineEdit(&dialog);

    void SetUp() override {
        // Fixes "." as decimal and "," as group separator for every expected text below.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        dialog.setPalette(fixed::Palette());
        dialog.setGeometry(100, 100, 300, 220);
        edit->setObjectName(QStringLiteral("eReading"));
        edit->setGeometry(10, 10, 121, 21);
        other->setGeometry(10, 180, 121, 21);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        FocusEdit();
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    void FocusEdit() {
        edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(edit->hasFocus());
    }
    // Leaves the edit for the other one, and lets a refused exit take the focus back.
    void Leave() {
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Alt+Down opens the calculator; ASSERT stops the helper if it did not.
    void Open() {
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(edit->PopupShowing());
    }
    // Null if the edit's popup is not a TPopupCalculator.
    TPopupCalculator* Popup() const { return qobject_cast<TPopupCalculator*>(edit->Popup()); }
    // Maps '\r', '\x1b' and '\b' to Return, Escape and Backspace keys; each other character goes
    // as one key click.
    void Type(const QString& keys) {
        for (QChar c : keys) {
            if (c == u'\r')
                QTest::keyClick(edit, Qt::Key_Return);
            else if (c == u'\x1b')
                QTest::keyClick(edit, Qt::Key_Escape);
            else if (c == u'\b')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                QTest::keyClicks(edit, QString(c));
        }
    }
};

} // namespace

// Opens on 12.5; "*2" then Enter computes 25, which goes into both Text and Value with the focus
// still in the edit.
TEST_F(CalcEditOnDialog, OpensOnTheValueAndClosesWithTheResult) {
    edit->SetValue(12.5L);
    Open();
    EXPECT_EQ(Popup()->PopupDisplayText(), "12.5");
    // Spies on the calculator's key buttons show that typed keys work through the same buttons a
    // click would.
    QSignalSpy timesClicks(Popup()->Calculator()->FindKeyButton(u'*'), &TZlSpeedButton::OnClick);
    QSignalSpy equalsClicks(Popup()->Calculator()->FindKeyButton(u'='), &TZlSpeedButton::OnClick);
    Type(QStringLiteral("*2"));
    EXPECT_EQ(Popup()->PopupDisplayText(), "2");
    Type(QStringLiteral("\r"));
    EXPECT_EQ(timesClicks.count(), 1);
    EXPECT_EQ(equalsClicks.count(), 1); // Enter flashes the "=" key
    EXPECT_FALSE(edit->PopupShowing());
    EXPECT_FALSE(Popup()->isVisible());
    EXPECT_EQ(edit->Text(), "25");
    EXPECT_EQ(edit->Value(), 25.0L);
    EXPECT_TRUE(edit->hasFocus());
}

// The popup worked with the mouse through the X server, as the testers did: opened with its
// button over 12.5, then C and 7 clicked. Only its own closers close it.
struct CalcEditByMouse : CalcEditOnDialog {
    void SetUp() override {
        CalcEditOnDialog::SetUp();
        if (!test::ServerMouseAvailable()) GTEST_SKIP() << "presses through the X server need xcb";
        edit->SetValue(12.5L);
        ASSERT_NO_FATAL_FAILURE(OpenOnSeven());
    }

    // Button click opens on 12.5, C clears, 7 enters, so each spot starts from display "7" and
    // edit text "12.5".
    void OpenOnSeven() {
        ASSERT_TRUE(test::ServerMouseClick(Centre(edit->DropButton())));
        ASSERT_TRUE(edit->PopupShowing());
        ASSERT_TRUE(test::ServerMouseClick(Centre(Key(u'C'))));
        ASSERT_TRUE(test::ServerMouseClick(Centre(Key(u'7'))));
        ASSERT_EQ(Popup()->PopupDisplayText(), "7");
    }
    TCalcButton* Key(QChar typed) const { return Popup()->Calculator()->FindKeyButton(typed); }
    static QPoint Centre(const QWidget* widget) { return test::GlobalCentre(widget); }
    QPoint OnPanel(int x, int y) const { return Popup()->Calculator()->mapToGlobal(QPoint(x, y)); }
    QPoint OnPopup(int x, int y) const { return Popup()->mapToGlobal(QPoint(x, y)); }
};

// None of these press and release spots may close the popup or change the display or the edit.
TEST_F(CalcEditByMouse, ReleasesInsideOffTheClosersLeaveItOpenWithItsNumber) {
    TPopupCalculator* popup = Popup();
    TLocCalculator* panel = popup->Calculator();
    const QRect seven = Key(u'7')->geometry();
    const QRect times = Key(u'*')->geometry();
    const int middle = popup->height() / 2;
    // Each spot is a name, a press point and a release point, all global; seven.right() + 1 is the
    // first column past the 7 key.
    std::vector<test::MouseSpot> spots = {
        {"the gap right of 7", OnPanel(seven.right() + 1, seven.center().y()),
         OnPanel(seven.right() + 1, seven.center().y())},
        {"the gap under 7", OnPanel(seven.center().x(), seven.bottom() + 2),
         OnPanel(seven.center().x(), seven.bottom() + 2)},
        {"right of *", OnPanel(times.right() + 3, times.center().y()),
         OnPanel(times.right() + 3, times.center().y())},
        {"the popup's left border", OnPopup(0, middle), OnPopup(0, middle)},
        {"the panel's left edge", OnPopup(1, middle), OnPopup(1, middle)},
        {"the popup's right border", OnPopup(popup->width() - 1, middle),
         OnPopup(popup->width() - 1, middle)},
        {"a gap pressed, released outside", OnPanel(seven.right() + 1, seven.center().y()), Centre(other)},
        {"8 pressed, released on 9", Centre(Key(u'8')), Centre(Key(u'9'))},
        {"8 pressed, released outside", Centre(Key(u'8')), Centre(other)},
    };
    // Every pixel row from two under the last row of keys to the popup's bottom edge (the row
    // right under a key still counts as the key's, as a speed button has it).
    int lastKeys = 0;
    // The lowest key's bottom in popup coordinates; rows start two below it because the row right
    // under a key counts as the key's.
    for (TCalcButton* key : panel->Keys())
        lastKeys = std::max(lastKeys, panel->mapTo(popup, key->geometry().bottomLeft()).y());
    for (int y = lastKeys + 2; y < popup->height(); ++y)
        spots.push_back({QStringLiteral("below the keys, row %1").arg(y), OnPopup(popup->width() / 2, y),
                         OnPopup(popup->width() / 2, y)});

    for (const test::MouseSpot& spot : spots) {
        if (!edit->PopupShowing()) { // after a failed row
            ASSERT_NO_FATAL_FAILURE(OpenOnSeven());
        }
        EXPECT_TRUE(test::ServerMousePressAndRelease(spot)) << spot.name.toStdString();
        EXPECT_TRUE(edit->PopupShowing()) << spot.name.toStdString();
        EXPECT_EQ(popup->PopupDisplayText(), "7") << spot.name.toStdString();
        EXPECT_EQ(edit->Text(), "12.5") << spot.name.toStdString();
    }
    test::SaveScreenScreenshot("PopupCalculator-after-releases");

    // "=" is a closer: it closes and puts 7 into the edit.
    ASSERT_TRUE(test::ServerMouseClick(Centre(Key(u'='))));
    EXPECT_FALSE(edit->PopupShowing());
    EXPECT_EQ(edit->Text(), "7");
}

// Dividing by zero shows "Error" with one beep and keeps the popup open; "c" clears; Esc finally
// closes and leaves the empty text.
TEST_F(CalcEditOnDialog, AnErrorKeepsThePopupOpen) {
    Open();
    EXPECT_EQ(Popup()->PopupDisplayText(), "0"); // an empty edit opens on 0
    Type(QStringLiteral("1/0="));
    EXPECT_TRUE(edit->PopupShowing());
    EXPECT_EQ(Popup()->PopupDisplayText(), "Error");
    EXPECT_EQ(beeper.beeps, 1);
    Type(QStringLiteral("c"));
    EXPECT_EQ(Popup()->PopupDisplayText(), "0");
    Type(QStringLiteral("16Q")); // no key for Q in the drop-down: fed directly, the popup stays
    EXPECT_EQ(Popup()->PopupDisplayText(), "4");
    EXPECT_TRUE(edit->PopupShowing());
    Type(QStringLiteral("\x1b")); // Esc closes without taking the value
    EXPECT_FALSE(edit->PopupShowing());
    EXPECT_EQ(edit->Text(), "");
}

// 3/0 gives one beep; accepting through the button in that state yields "0" and a second beep.
TEST_F(CalcEditOnDialog, AcceptingInTheErrorStateGivesZeroWithABeep) {
    edit->SetValue(3);
    Open();
    Type(QStringLiteral("/0="));
    QTest::mouseClick(edit->DropButton(), Qt::LeftButton); // the button closes accepting
    EXPECT_FALSE(edit->PopupShowing());
    EXPECT_EQ(edit->Text(), "0");
    EXPECT_EQ(beeper.beeps, 2);
}

TEST_F(CalcEditOnDialog, NoBeepsWhenSwitchedOff) {
    edit->SetBeepOnError(false);
    // A letter is normally refused with a beep, so zero beeps shows the setting covers the typing
    // filter too.
    Type(QStringLiteral("x"));
    Open();
    Type(QStringLiteral("1/0="));
    EXPECT_EQ(Popup()->PopupDisplayText(), "Error");
    EXPECT_EQ(beeper.beeps, 0);
}

// The accepted 12.6 stays as is while the edit has the focus; leaving rounds it to 0 places,
// giving 13.
TEST_F(CalcEditOnDialog, AcceptedTextStaysUntilTheFocusLeaves) {
    edit->SetDecimalPlaces(0);
    Open();
    Type(QStringLiteral("12.6="));
    EXPECT_EQ(edit->Text(), "12.6");
    Leave();
    EXPECT_EQ(edit->Text(), "13");
    EXPECT_EQ(edit->Value(), 13.0L);
}

// Two decimal places by default: a third decimal digit is refused with a beep, as is a letter.
TEST_F(CalcEditOnDialog, TypingFilter) {
    Type(QStringLiteral("1.234"));
    EXPECT_EQ(edit->Text(), "1.23");
    EXPECT_EQ(beeper.beeps, 1);
    Type(QStringLiteral("a"));
    EXPECT_EQ(edit->Text(), "1.23");
    EXPECT_EQ(beeper.beeps, 2);
    edit->SetText(QString());
    edit->SetMinValue(0);
    edit->SetMaxValue(100);
    // With a 0 to 100 range "-" is let through but the "5" after it is not.
    Type(QStringLiteral("-5"));
    EXPECT_EQ(edit->Text(), "-");
    // Eight characters at most, however the text was set.
    edit->SetMaxLength(8);
    // Min 0 and max 0 mean no range, leaving only the eight-character limit: "1234567.9" stops at
    // "1234567.".
    edit->SetMaxValue(0);
    edit->SetText(QStringLiteral("123456.5"));
    edit->selectAll();
    Type(QStringLiteral("1234567.9"));
    EXPECT_EQ(edit->Text(), "1234567.");
    edit->SetValue(123456789.25L); // the program's text is never cut
    EXPECT_EQ(edit->Text(), "123456789.25");
}

// Eight digits typed into an edit of a reading's size show whole once it is left, with the
// locale's separators, clear of the frame and the button.
TEST_F(CalcEditOnDialog, EightTypedDigitsShowWholeOnceLeft) {
    // 76 pixels wide, so eight grouped digits must fit between the frame and the button.
    edit->setGeometry(10, 10, 76, 21); // a reading's size on the test form
    edit->SetMaxLength(8);
    edit->SetDecimalPlaces(0);
    const std::pair<QLocale, const char*> rows[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "12,345,678"},
        {QLocale(QLocale::German, QLocale::Germany), "12.345.678"}};
    // Per locale: the text keeps the plain digits, while the painted text groups them with the
    // locale's separator, starts inside the frame and ends before the button holder.
    for (const auto& [locale, shown] : rows) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        FocusEdit();
        edit->selectAll();
        Type(QStringLiteral("12345678"));
        Leave();
        ASSERT_FALSE(edit->hasFocus());
        EXPECT_EQ(edit->Text(), "12345678");
        EXPECT_EQ(edit->Value(), 12345678.0L);
        const std::vector<test::DrawnText> texts = test::DrawnTexts(*edit);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, shown);
        EXPECT_GE(texts[0].box.left(), 1.0) << "cut by the frame";
        EXPECT_LE(texts[0].box.right(), edit->ButtonHolder()->x()) << "hidden by the button";
    }
    EXPECT_EQ(beeper.beeps, 0);
}

// In German "." groups thousands and is dropped when read, so "1.234" is 1234; leaving rewrites
// "1.234,56" without grouping as "1234,56".
TEST_F(CalcEditOnDialog, SeparatorsOfACommaLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Type(QStringLiteral("1.234"));
    EXPECT_EQ(edit->Text(), "1.234"); // "." groups thousands and is dropped when read
    EXPECT_EQ(edit->Value(), 1234.0L);
    Type(QStringLiteral(",56"));
    EXPECT_EQ(edit->Text(), "1.234,56");
    Leave();
    EXPECT_EQ(edit->Text(), "1234,56");
    EXPECT_EQ(beeper.beeps, 0);
}

// Esc throws away typing over the selection and brings back 7.5's text.
TEST_F(CalcEditOnDialog, EscapeThrowsTheTypingAway) {
    edit->SetValue(7.5L);
    edit->selectAll();
    Type(QStringLiteral("123\x1b"));
    EXPECT_EQ(edit->Text(), "7.5");
}

// Without CheckOnExit, leaving clamps 20 to the 1 to 10 range and lets the focus go.
TEST_F(CalcEditOnDialog, LeavingParsesClampsAndRewrites) {
    edit->SetMinValue(1);
    edit->SetMaxValue(10);
    edit->selectAll();
    Type(QStringLiteral("20"));
    Leave();
    EXPECT_EQ(edit->Value(), 10.0L);
    EXPECT_EQ(edit->Text(), "10");
    EXPECT_TRUE(other->hasFocus());
    EXPECT_TRUE(boxes.shown.empty());

    FocusEdit();
    // With CheckOnExit, out-of-range text raises a message naming the range in two decimals, the
    // focus comes back and "20" stays, selected.
    edit->SetCheckOnExit(true);
    edit->selectAll();
    Type(QStringLiteral("20"));
    Leave();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Value must be between 1.00 and 10.00");
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->Text(), "20");
    EXPECT_EQ(edit->selectedText(), "20");
}

TEST_F(CalcEditOnDialog, TextThatIsNoNumberIsRefusedOnLeaving) {
    Type(QStringLiteral("15"));
    QTest::keyClick(edit, Qt::Key_Left);
    // "15" then Left puts the cursor between 1 and 5, so "e" makes "1e5"; End and Backspace then
    // leave "1e".
    Type(QStringLiteral("e")); // "1e5" is a number
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace); // "1e" is none, and no typed key could make it
    Leave();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "'1e' is not a valid floating point value");
    EXPECT_TRUE(edit->hasFocus());
}

// A non-number paste is refused with a beep and the previous text kept; a numeric paste over a
// selection replaces it.
TEST_F(CalcEditOnDialog, PasteThatIsNoNumberPutsTheTextBack) {
    Type(QStringLiteral("42"));
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), "42");
    EXPECT_EQ(beeper.beeps, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("1.5"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), "1.5");
    EXPECT_TRUE(boxes.shown.empty());

    // The context menu's paste is checked too.
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &menuEvent);
    // The menu the context menu event built as a child of the edit.
    QMenu* menu = edit->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    const auto paste = std::find_if(actions.begin(), actions.end(), [](QAction* a) {
        return a->text().startsWith(QStringLiteral("&Paste"));
    });
    ASSERT_NE(paste, actions.end());
    (*paste)->trigger();
    menu->close();
    EXPECT_EQ(edit->Text(), "1.5");
    EXPECT_EQ(beeper.beeps, 2);

    // So is a drop.
    QMimeData mime;
    mime.setText(QStringLiteral("y"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &enter);
    QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    // A non-number drop is refused too, the third beep.
    QApplication::sendEvent(edit, &drop);
    EXPECT_EQ(edit->Text(), "1.5");
    EXPECT_EQ(beeper.beeps, 3);
}

// With FormatOnEditing, groups are redrawn per key: "1234" becomes "1,234" with the cursor at 5,
// past the inserted comma.
TEST_F(CalcEditOnDialog, FormatOnEditingRegroupsAsTyped) {
    edit->SetFormatOnEditing(true);
    Type(QStringLiteral("1234"));
    EXPECT_EQ(edit->Text(), "1,234");
    EXPECT_EQ(edit->cursorPosition(), 5);
    Type(QStringLiteral("567"));
    EXPECT_EQ(edit->Text(), "1,234,567");
    EXPECT_EQ(edit->Value(), 1234567.0L);
}

// The text an edit paints while it has no focus.
struct PaintedText : TZlCalcEdit {
    using TZlCalcEdit::UnfocusedText;
};

// Zero empties Text under ZeroEmpty but is still painted as "0"; SetText trims and drops group
// separators, returns false on non-numbers keeping the old value, and reads "-" as 0.
TEST(NumEdit, ValueAndTextProperties) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PaintedText edit;
    EXPECT_EQ(edit.Text(), ""); // ZeroEmpty empties the text of 0, not what is painted
    EXPECT_EQ(edit.UnfocusedText(), "0");
    EXPECT_TRUE(edit.SetText(QStringLiteral(" 1,234.5 ")));
    EXPECT_EQ(edit.Value(), 1234.5L);
    EXPECT_EQ(edit.Text(), "1234.5");
    EXPECT_EQ(edit.FormatDisplayValue(edit.Value()), "1,234.5");
    EXPECT_FALSE(edit.SetText(QStringLiteral("abc")));
    EXPECT_EQ(edit.Value(), 1234.5L);
    EXPECT_TRUE(edit.SetText(QStringLiteral("-")));
    EXPECT_EQ(edit.Value(), 0.0L);
    edit.SetZeroEmpty(false);
    EXPECT_EQ(edit.Text(), "0");

    edit.SetMinValue(1);
    edit.SetMaxValue(10);
    edit.SetValue(20);
    EXPECT_EQ(edit.Value(), 10.0L);
    edit.SetMaxValue(0);
    // Min 5 with max 0 is a lower bound only: 3 becomes 5, 1e9 stays.
    edit.SetMinValue(5); // only the lower bound
    edit.SetValue(3);
    EXPECT_EQ(edit.Value(), 5.0L);
    edit.SetValue(1e9L);
    EXPECT_EQ(edit.Value(), 1e9L);

    edit.SetMinValue(0); // no range again
    edit.SetDecimalPlaces(3);
    edit.SetValue(1.23456L);
    EXPECT_EQ(edit.Text(), "1.235");
    // Places are capped at 18.
    edit.SetDecimalPlaces(100000);
    EXPECT_EQ(edit.DecimalPlaces(), 18);
    edit.SetDisplayFormat(QStringLiteral(",0.0##"));
    EXPECT_EQ(edit.FormatDisplayValue(0), "0.0");
    edit.SetDisplayFormat(QString()); // the general format
    edit.SetValue(1.0L / 3);
    // The unfocused text shows the value in the general format with 15 digits after the point,
    // while Text uses all 18 decimal places.
    EXPECT_EQ(edit.UnfocusedText(), "0.333333333333333"); // the value, not its edit text
    EXPECT_EQ(edit.Text(), "0.333333333333333333");       // 18 places

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German separators: "1.234,5" reads as 1234.5 and is rewritten without grouping.
    EXPECT_TRUE(edit.SetText(QStringLiteral("1.234,5")));
    EXPECT_EQ(edit.Value(), 1234.5L);
    EXPECT_EQ(edit.Text(), "1234,5");
    QLocale::setDefault(QLocale::c());
}

// Deleting the form takes the calculator popup with it, even after it was opened; the QPointer
// shows it is gone.
TEST(NumEdit, FreeingAFormFreesItsCalculators) {
    auto* form = new QWidget;
    auto* first = new TZlCalcEdit(form);
    new TZlCalcEdit(form);
    QPointer<TPopupWindow> popup = first->Popup();
    form->show();
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Down, Qt::AltModifier);
    delete form;
    EXPECT_TRUE(popup.isNull());
}

// Under Xvfb (QT_QPA_PLATFORM=xcb) the whole screen shows the dialog with the calculator open.
TEST_F(CalcEditOnDialog, Screenshot) {
    const QString folder = test::ScreenshotFolder();
    // Skips unless ZEL_SCREENSHOTS names a folder.
    if (folder.isEmpty()) GTEST_SKIP() << "set ZEL_SCREENSHOTS to a folder to keep the pictures";
    edit->SetValue(12.5L);
    Open();
    Type(QStringLiteral("*2"));
    // Gives the popup time to paint before the screen is grabbed.
    QTest::qWait(50);
    // Whole screen cut to an area around the dialog at (100,100), with room for the open
    // calculator.
    QGuiApplication::primaryScreen()
        ->grabWindow(0)
        .copy(80, 80, 360, 280)
        .save(folder + "/calc-edit-open.png");
    Popup()->grab().save(folder + "/calc-popup.png");
    Type(QStringLiteral("\r"));
    Leave();
    edit->SetValue(1234.5L);
    dialog.grab().save(folder + "/calc-edit-closed.png");
}

// Defaults: right-justified, beeps on, no check on exit, 2 places, ",0.##" display format,
// ZeroEmpty, no length limit, a two-image default glyph on a 20-wide button, and a calculator
// showing 15 digits that also beeps.
TEST(NumEdit, DefaultsOfTheCalculatorEdit) {
    TZlCalcEdit edit;
    EXPECT_EQ(edit.Alignment(), taRightJustify);
    EXPECT_TRUE(edit.BeepOnError());
    EXPECT_FALSE(edit.CheckOnExit());
    EXPECT_EQ(edit.DecimalPlaces(), 2);
    EXPECT_EQ(edit.DisplayFormat(), ",0.##");
    EXPECT_FALSE(edit.FormatOnEditing());
    EXPECT_TRUE(edit.ZeroEmpty());
    EXPECT_EQ(edit.MaxLength(), 0);
    EXPECT_EQ(edit.GlyphKind(), gkDefault);
    EXPECT_EQ(edit.NumGlyphs(), 2);
    EXPECT_FALSE(edit.Glyph().Empty()); // "CEDITBMP"
    EXPECT_EQ(edit.ButtonWidth(), 20);
    auto* popup = qobject_cast<TPopupCalculator*>(edit.Popup());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Calculator()->DisplayPrecision(), 15);
    EXPECT_TRUE(popup->Calculator()->BeepOnError());
}
