#include "ProgramFolderTest.h"
#include "TempFolder.h"
#include "app/BrinovaAPI.h"
#include "app/BrinovaDB.h"
#include "app/IndexRebuild.h"
#include "app/MainWindowRules.h"
#include "app/TestChecks.h"
#include "app/TestEdit.h"
#include "app/fAbout.h"
#include "app/fOwner.h"
#include "app/fZELP.h"
#include "platform/Cp1252.h"
#include "support/FileText.h"
#include "support/RecordingMessageBoxes.h"
#include "support/RecordingShell.h"
#include "widgets/CurrEdit.h"
#include "widgets/DateEdit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

// The help pages as the build puts them beside the program, read against the program itself:
// what they name, the ranges and keys they state and the boxes they quote must be the
// program's own.
namespace fs = std::filesystem;

namespace {

const char* const kPages[] = {"index.htm", "recs.htm", "inputfields.htm", "setup.htm", "maintenance.htm"};

fs::path HelpFolder() {
    return fs::path(ZELPLUS_BIN_DIR) / "help";
}

// A page as its Windows-1252 bytes read.
QString Page(const char* name) {
    return platform::FromCp1252(FileText(HelpFolder() / name));
}

// The text a reader sees of some HTML: tags gone, the entities used decoded, blanks collapsed.
QString Plain(QString html) {
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&plusmn;"), QString(QChar(0xB1)))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html.simplified();
}

// The plain text of every match of `pattern`'s first group.
QStringList Matches(const QString& html, const QString& pattern) {
    QStringList found;
    const QRegularExpression expression(pattern, QRegularExpression::DotMatchesEverythingOption);
    for (auto it = expression.globalMatch(html); it.hasNext();)
        found << Plain(it.next().captured(1));
    return found;
}

// A row of the table of allowed values: the field's name (the bold part of its first cell),
// what follows the name, and the other cells.
struct TRangeRow {
    QString field;
    QString qualifier;
    QString unit;
    QString decimals;
    QString range;
};

std::vector<TRangeRow> RangeRows() {
    const QString page = Page("inputfields.htm");
    const qsizetype start = page.indexOf(QStringLiteral("<table id=\"ranges\""));
    const qsizetype end = page.indexOf(QStringLiteral("</table>"), start);
    if (start < 0 || end < 0) return {};
    std::vector<TRangeRow> rows;
    for (const QString& row : [&] {
             QStringList raw;
             const QRegularExpression tr(QStringLiteral("<tr>(.*?)</tr>"),
                                         QRegularExpression::DotMatchesEverythingOption);
             for (auto it = tr.globalMatch(page.mid(start, end - start)); it.hasNext();)
                 raw << it.next().captured(1);
             return raw;
         }()) {
        QStringList cells;
        const QRegularExpression td(QStringLiteral("<td>(.*?)</td>"),
                                    QRegularExpression::DotMatchesEverythingOption);
        for (auto it = td.globalMatch(row); it.hasNext();)
            cells << it.next().captured(1);
        if (cells.size() != 4) continue; // the heading
        const QStringList bold = Matches(cells[0], QStringLiteral("<b>(.*?)</b>"));
        const QString field = bold.value(0);
        rows.push_back({field, Plain(cells[0]).mid(field.size()).trimmed(), Plain(cells[1]), Plain(cells[2]),
                        Plain(cells[3])});
    }
    return rows;
}

// A caption as a page names it: no mnemonic mark, no colon, no blanks around.
QString AsNamed(QString caption) {
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption.trimmed();
}

// Every caption, title, item and hint a window shows.
void AddCaptions(const QWidget& window, std::set<QString>& names) {
    const auto add = [&names](const QString& caption) {
        if (const QString named = AsNamed(caption); !named.isEmpty()) names.insert(named);
    };
    add(window.windowTitle());
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        add(widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            add(label->text());
            add(label->text().section(QLatin1Char(':'), 0, 0)); // "Selected test:    5/1/24 ..."
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) add(button->text());
        if (const auto* group = qobject_cast<const QGroupBox*>(widget)) add(group->title());
        if (const auto* menu = qobject_cast<const QMenu*>(widget)) add(menu->title());
        if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i));
        if (const auto* pages = qobject_cast<const QTabWidget*>(widget))
            for (int i = 0; i < pages->count(); ++i)
                add(pages->tabText(i));
    }
    for (const QAction* action : window.findChildren<QAction*>())
        add(action->text());
}

// The program's windows, made over an empty data folder of their own.
class HelpPagesTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ProgramFolderTest::SetUp();
    }
    void TearDown() override {
        CloseRec();
        ProgramFolderTest::TearDown();
    }

    // The entry form with its test pages, as a new test opens it.
    std::unique_ptr<TfTestForm> TestForm(bool bodyOnly = false) {
        auto form = std::make_unique<TfTestForm>();
        params.body = &body;
        params.test = bodyOnly ? nullptr : &test;
        form->TakeRequest(params);
        form->LoadFields();
        return form;
    }
    template <typename T> static T* Find(const QWidget& window, const QString& name) {
        return window.findChild<T*>(name);
    }

    TBodyData body;
    TTestData test;
    TCallTestParams params;
    RecordingMessageBoxes boxes;
    RecordingShell shell;
};

TEST(HelpPages, EveryTopicHasItsPageBesideTheProgram) {
    std::set<std::string> pages;
    for (int topic = 0; topic <= 4; ++topic) {
        const auto target = HelpTopicTarget(static_cast<std::uint8_t>(topic), ZELPLUS_BIN_DIR);
        ASSERT_TRUE(target) << topic;
        EXPECT_TRUE(fs::is_regular_file(target->helpFile)) << target->helpFile;
        EXPECT_EQ(fs::path(target->helpFile).parent_path(), HelpFolder());
        pages.insert(target->page);
    }
    EXPECT_EQ(pages.size(), 5u);
    EXPECT_TRUE(pages.count("index.htm"));
}

TEST(HelpPages, EveryLinkLeadsToAPlaceOfTheFolderAndEveryPageIsReached) {
    const std::regex link(R"re(href="([^"#]*)(#([^"]*))?")re", std::regex::icase);
    std::set<std::string> reached;
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(HelpFolder())) {
        ++files;
        const std::string page = FileText(entry.path());
        EXPECT_NE(page.find("<title>"), std::string::npos) << entry.path();
        for (std::sregex_iterator at(page.begin(), page.end(), link), end; at != end; ++at) {
            const std::string file =
                (*at)[1].length() > 0 ? (*at)[1].str() : entry.path().filename().string();
            SCOPED_TRACE(entry.path().filename().string() + " -> " + (*at)[0].str());
            EXPECT_EQ(file.find(':'), std::string::npos) << "a link leaves the help";
            EXPECT_EQ(file.find('/'), std::string::npos);
            ASSERT_TRUE(fs::is_regular_file(HelpFolder() / file));
            if ((*at)[3].matched) {
                const std::string place = "<a name=\"" + (*at)[3].str() + "\">";
                EXPECT_NE(FileText(HelpFolder() / file).find(place), std::string::npos)
                    << "the place is on its page";
            }
            if ((*at)[1].length() > 0) reached.insert(file);
        }
    }
    EXPECT_EQ(files, 5);
    EXPECT_EQ(reached.size(), 5u) << "each page is linked from another";
}

// The pages say they are Windows-1252, and are: no byte of theirs is a UTF-8 sequence, which a
// browser would show as two odd letters.
TEST(HelpPages, EveryPageIsWindows1252AsItSays) {
    const std::regex utf8(R"([\xC2-\xF4][\x80-\xBF])");
    for (const char* name : kPages) {
        SCOPED_TRACE(name);
        const std::string bytes = FileText(HelpFolder() / name);
        EXPECT_NE(bytes.find("charset=windows-1252"), std::string::npos);
        EXPECT_FALSE(std::regex_search(bytes, utf8));
        for (const unsigned char byte : bytes)
            EXPECT_NE(platform::FromCp1252(std::string(1, static_cast<char>(byte))), QString(QChar(0xFFFD)))
                << "byte " << int(byte);
    }
}

// The table of allowed values is the form's own checks: the fields in the order they are
// checked, each named by its label, with its unit, its decimals, its range and whether it is
// needed (an empty field fails its check).
TEST_F(HelpPagesTest, TheTableOfAllowedValuesIsTheFormsChecksInTheirOrder) {
    const auto form = TestForm();
    const QString totalChlorine = QStringLiteral("the total chlorine");
    std::vector<std::pair<TRangeCheck, bool>> checks; // with Fahrenheit
    for (const TRangeCheck& check : TestRangeChecks(u'.', totalChlorine, true)) {
        checks.emplace_back(check, true);
        if (QLatin1String(check.editName) == QLatin1String("eTemperature"))
            checks.emplace_back(TestRangeChecks(u'.', totalChlorine, false)[checks.size() - 1], false);
    }
    const std::vector<TRangeRow> rows = RangeRows();
    ASSERT_EQ(rows.size(), checks.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [check, fahrenheit] = checks[i];
        const TRangeRow& row = rows[i];
        SCOPED_TRACE(check.editName);
        const QString stem = QString::fromLatin1(check.editName).mid(1);
        const auto* label = Find<QLabel>(*form, QStringLiteral("l") + stem);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(row.field, AsNamed(label->text()));

        EXPECT_TRUE(row.range.startsWith(check.lower + QStringLiteral(" .. ") + check.upper))
            << row.range.toStdString();
        const bool needed = !PassesRange(0, check, u'.');
        EXPECT_EQ(row.range.contains(QStringLiteral("needed")), needed) << row.range.toStdString();

        const auto* edit = Find<widgets::TZlCalcEdit>(*form, QString::fromLatin1(check.editName));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(row.decimals, edit->DecimalPlaces() == 0
                                    ? QStringLiteral("none")
                                    : QStringLiteral("up to %1").arg(edit->DecimalPlaces()));

        if (const auto* unit = Find<QLabel>(*form, QStringLiteral("u") + stem)) {
            EXPECT_EQ(row.unit, unit->text());
        } else if (const auto* units = Find<QComboBox>(*form, QStringLiteral("eVolMetric"));
                   stem == "Volume") {
            for (int item = 0; item < units->count(); ++item)
                EXPECT_TRUE(row.unit.contains(units->itemText(item))) << row.unit.toStdString();
        } else if (stem == "Temperature") {
            const QString scale =
                Find<QRadioButton>(*form, QStringLiteral("dbgrCelsiusItem%1").arg(fahrenheit ? 0 : 1))
                    ->text();
            EXPECT_EQ(row.unit, scale);
            EXPECT_EQ(row.qualifier, QStringLiteral(", ") + scale);
        } else {
            EXPECT_EQ(row.unit, QString());
        }
    }
}

// The pages name the program's controls in bold, each exactly as a window of the program
// shows it: a button, menu item, field or choice the program lacks is named nowhere.
TEST_F(HelpPagesTest, EveryNameInBoldIsACaptionOfTheProgramsWindows) {
    // A body with a test, so that the main window shows the captions of a selection too.
    OpenRec(DataFilePath());
    TStoredRecord stored;
    const std::int32_t number = AddBody(stored);
    AddTestRecord(stored, number);
    CloseRec();
    ASSERT_TRUE(boxes.shown.empty());
    std::set<QString> captions;
    {
        TZELP main;
        AddCaptions(main, captions);
        main.close();
    }
    AddCaptions(*TestForm(), captions);
    TfmOwner parameters;
    AddCaptions(parameters, captions);
    TAbout about;
    AddCaptions(about, captions);
    for (const char* name : kPages)
        for (const QString& bold : Matches(Page(name), QStringLiteral("<b>(.*?)</b>")))
            EXPECT_TRUE(captions.count(bold)) << name << ": " << bold.toStdString();
}

// Every menu item with a shortcut is named with it, and a shortcut named beside an item is that
// item's in the main window.
TEST_F(HelpPagesTest, TheShortcutsNamedWithMenuItemsAreTheMainWindowsOwn) {
    TZELP main;
    std::set<std::pair<QString, QString>> shortcuts; // item, key
    for (const QAction* action : main.findChildren<QAction*>())
        if (!action->shortcut().isEmpty()) shortcuts.insert({action->text(), action->shortcut().toString()});
    main.close();
    ASSERT_EQ(shortcuts.size(), 3u);

    const QString pattern = QStringLiteral(R"(<b>([^<]*)</b> \(<kbd>([^<]*)</kbd>\))");
    std::set<std::pair<QString, QString>> named;
    for (const char* name : kPages) {
        const QRegularExpression expression(pattern);
        for (auto it = expression.globalMatch(Page(name)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const std::pair<QString, QString> item{Plain(match.captured(1)), match.captured(2)};
            EXPECT_TRUE(shortcuts.count(item))
                << name << ": " << item.first.toStdString() << " (" << item.second.toStdString() << ")";
            named.insert(item);
        }
    }
    for (const auto& [item, key] : shortcuts)
        EXPECT_TRUE(named.count({item, key})) << item.toStdString() << " (" << key.toStdString() << ")";
}

// A body of water with dimensions and no volume is refused, so no page may offer the
// dimensions in the volume's place; and a range warning a page quotes is one the form shows.
TEST_F(HelpPagesTest, TheDimensionsNeverStandInForTheVolumeAndQuotedWarningsAreTheFormsOwn) {
    const auto form = TestForm(true);
    for (const char* dimension : {"eWidth", "eLength", "eDepth"})
        Find<widgets::TZlCalcEdit>(*form, QString::fromLatin1(dimension))->SetValue(4);
    form->bSaveClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(form->result(), QDialog::Accepted);
    const QString refusal = boxes.shown[0].text;

    std::set<QString> warnings{refusal};
    for (const bool fahrenheit : {true, false})
        for (const TRangeCheck& check : TestRangeChecks(u'.', QStringLiteral("1.5"), fahrenheit))
            warnings.insert(RangeWarningText(check));
    const QRegularExpression offered(QStringLiteral(R"(volume[^.]*\bor\b[^.]*dimensions)"),
                                     QRegularExpression::CaseInsensitiveOption);
    bool refusalQuoted = false;
    for (const char* name : kPages) {
        const QString text = Plain(Page(name));
        EXPECT_FALSE(offered.match(text).hasMatch())
            << name << ": " << offered.match(text).captured(0).toStdString();
        for (const QString& quoted : Matches(text, QStringLiteral("\"([^\"]*Available value range[^\"]*)\"")))
            EXPECT_TRUE(warnings.count(quoted)) << name << ": " << quoted.toStdString();
        refusalQuoted = refusalQuoted || text.contains(QLatin1Char('"') + refusal + QLatin1Char('"'));
    }
    EXPECT_TRUE(refusalQuoted) << "the refusal of a body without volume is quoted as the form shows it";
}

// The boxes the maintenance page quotes are the program's own: each quoted piece (between the
// "..." that stand for a path) is part of the text of one of its boxes.
TEST_F(HelpPagesTest, TheBoxesTheMaintenancePageQuotesAreTheProgramsOwn) {
    QStringList texts;
    for (const std::string& text :
         {RebuildQuestionText(), RebuildWithoutJournalQuestionText("..."), RebuildDeclinedText(),
          RebuildFailedText("..."), HeldByAnotherProgramText("..."), NoDataFileText(), RecoveredBodyNote(7)})
        texts << QString::fromStdString(text).simplified();
    texts << QStringLiteral("Records in use");
    const QStringList quoted = Matches(Plain(Page("maintenance.htm")), QStringLiteral("\"([^\"]{12,})\""));
    ASSERT_GE(quoted.size(), 4);
    for (const QString& quote : quoted)
        for (const QString& piece : quote.split(QStringLiteral("..."), Qt::SkipEmptyParts)) {
            const QString words = piece.trimmed();
            if (words.isEmpty() || words == QStringLiteral("(") || words == QStringLiteral(")")) continue;
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) {
                return t.contains(words);
            })) << words.toStdString();
        }
}

// The keys the entry page states, pressed in a shown form, do what it says: Enter moves on,
// the calculator works left to right and takes its result with Enter, the calendar steps and
// takes its day with Enter, Esc closes only the open calendar, and else the window unsaved.
TEST_F(HelpPagesTest, TheKeysTheEntryPageStatesDoWhatItSays) {
    const QString page = Page("inputfields.htm");
    for (const char* key : {"Enter", "Esc", "Alt+Down", "Q", "C", "Right", "Page Down"})
        EXPECT_TRUE(page.contains(QStringLiteral("<kbd>%1</kbd>").arg(QLatin1String(key)))) << key;
    EXPECT_TRUE(page.contains(QStringLiteral("(2 + 3 * 4 = gives 20)")));

    const auto form = TestForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* alkalinity = Find<widgets::TZlCalcEdit>(*form, QStringLiteral("eAlkalinity"));
    alkalinity->setFocus();
    QTest::keyClick(alkalinity, Qt::Key_Return);
    QCoreApplication::processEvents(); // the Tab that Enter posts
    EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(*form, QStringLiteral("ePH")));

    auto* volume = Find<widgets::TZlCalcEdit>(*form, QStringLiteral("eVolume"));
    const auto calculate = [volume](const QString& keys) {
        volume->setFocus();
        QTest::keyClick(volume, Qt::Key_Down, Qt::AltModifier);
        EXPECT_TRUE(volume->PopupShowing());
        for (const QChar key : keys)
            if (key == u'\r')
                QTest::keyClick(volume, Qt::Key_Return);
            else
                QTest::keyClicks(volume, QString(key));
        return volume->PopupShowing();
    };
    EXPECT_FALSE(calculate(QStringLiteral("2+3*4\r")));
    EXPECT_EQ(volume->Value(), 20);
    EXPECT_FALSE(calculate(QStringLiteral("9Q\r")));
    EXPECT_EQ(volume->Value(), 3);
    EXPECT_TRUE(calculate(QStringLiteral("5/0\r"))) << "an error keeps the calculator open";
    QTest::keyClicks(volume, QStringLiteral("C7"));
    QTest::keyClick(volume, Qt::Key_Return);
    EXPECT_FALSE(volume->PopupShowing());
    EXPECT_EQ(volume->Value(), 7);

    auto* date = Find<widgets::TDateEdit>(*form, QStringLiteral("eDate"));
    const QDate epoch(1899, 12, 30);
    date->SetDateValue(static_cast<double>(epoch.daysTo(QDate(2024, 5, 31))));
    date->setFocus();
    QTest::keyClick(date, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(date->PopupShowing());
    QTest::keyClick(date, Qt::Key_Right);
    QTest::keyClick(date, Qt::Key_Escape);
    EXPECT_FALSE(date->PopupShowing());
    EXPECT_TRUE(form->isVisible()) << "Esc closes only the calendar";
    EXPECT_EQ(date->DateValue(), epoch.daysTo(QDate(2024, 5, 31)));
    QTest::keyClick(date, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(date, Qt::Key_Right);    // a day on: 1 June
    QTest::keyClick(date, Qt::Key_PageDown); // a month on: 1 July
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_FALSE(date->PopupShowing());
    EXPECT_EQ(date->DateValue(), epoch.daysTo(QDate(2024, 7, 1)));

    QTest::keyClicks(alkalinity, QStringLiteral("12"));
    QTest::keyClick(alkalinity, Qt::Key_Escape);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(test.alkalinity, 0) << "nothing is stored";
}

} // namespace
