/*
 * Checks the date edit and its popup calendar in a running Qt application under GoogleTest. It
 * starts with the free rule functions: date-text detection, keypad stepping and hint trimming. The
 * DateEditOnForm fixture shows a dialog holding the focused edit and a spare line edit, then
 * counts OnChange emissions while QTest keys and clicks drive the edit and its popup.
 * DateEditByMouse repeats popup work with presses sent through the X server, and skips itself
 * where that is unavailable. A fixed clock makes today 10 June 2026, and a global environment sets
 * the British locale before any test runs. The last tests read the popup back from the screen and
 * compare each day's ink with the same text drawn unclipped.
 */
#include "widgets/DateEdit.h"

#include "FixedClock.h"
#include "platform/DateTimeText.h"
#include "platform/WindowsLocale.h"
#include "support/DrawnInk.h"
#include "support/QtPrinters.h"
#include "support/RecordingMessageBoxes.h"
#include "support/Screenshots.h"
#include "support/ServerFrames.h"
#include "support/ServerMouse.h"
#include "widgets/PopupCalendar.h"
#include "widgets/SpeedButton.h"
#include "widgets/ZlCalendar.h"
#include "widgets/ZlResources.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

using namespace widgets;

namespace {

// Returns the optional from EncodeDayCount without checking it, giving the whole-day double the
// edit stores and compares with.
double DayOf(int year, int month, int day) {
    return *platform::EncodeDayCount(year, month, day);
}

// The user's locale is British (day, month, four-digit year, "/") unless a test changes it.
class BritishLocale : public ::testing::Environment {
public:
    // Runs once before all tests, so the fixtures' edits derive "DD/MM/YYYY" and "/" from this
    // default locale.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
};
// The namespace-scope initializer registers the environment before the tests start. GoogleTest
// takes ownership of the pointer, and the variable only forces the call.
const auto* const kLocale = ::testing::AddGlobalTestEnvironment(new BritishLocale);

// Per these cases, blanks, the locale separator and NUL characters carry no date. Any other
// character does: a '/' under a '.' locale counts, and so does a single digit.
TEST(DateEditRules, OnlyDigitsMakeADateText) {
    platform::FormatSettings locale =
        platform::WindowsFormatSettings(QLocale(QLocale::German, QLocale::Germany));
    // Set explicitly so the cases hold whatever separator the converted German settings would
    // carry.
    locale.dateSeparator = u'.';
    EXPECT_FALSE(HasDateText("", u' ', locale));
    EXPECT_FALSE(HasDateText("  .  .    ", u' ', locale));
    EXPECT_FALSE(HasDateText("__.__.____", u'_', locale));
    EXPECT_FALSE(HasDateText(QString(3, QChar(0)), u' ', locale));
    EXPECT_TRUE(HasDateText("  /  /    ", u' ', locale));
    EXPECT_TRUE(HasDateText(" 1.  .    ", u' ', locale));
}

// A step from NoDate starts at now itself and keeps its 0.25 fraction, giving now + 1. 1 March
// 2024 minus one lands on the leap day. Steps past 31 December 9999 or before 1 January 1 give
// nullopt, but stepping back from the upper bound still works.
TEST(DateEditRules, KeypadStepsStayInsideTheCalendar) {
    const double now = DayOf(2026, 6, 10) + 0.25;
    EXPECT_EQ(SteppedDate(NoDate, 1, now), now + 1);
    EXPECT_EQ(SteppedDate(DayOf(2024, 3, 1), -1, now), DayOf(2024, 2, 29));
    EXPECT_EQ(SteppedDate(DayOf(9999, 12, 31), 1, now), std::nullopt);
    EXPECT_EQ(SteppedDate(DayOf(1, 1, 1), -1, now), std::nullopt);
    EXPECT_EQ(SteppedDate(DayOf(9999, 12, 31), -1, now), DayOf(9999, 12, 30));
}

// Only the first four entries survive, and a shorter list comes back unchanged.
TEST(DateEditRules, HintsAreCutToFourLines) {
    EXPECT_EQ(TrimmedCalendarHints({"a", "b", "c", "d", "e", "f"}), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(TrimmedCalendarHints({"a"}), QStringList{"a"});
}

// A form with the date edit, focused, and a second edit to leave it for. Today is 10 June 2026.
struct DateEditOnForm : ::testing::Test {
    // The 0.6 day fraction puts the clock past noon, yet the default-today read equals the whole
    // day DayOf(2026, 6, 10), so that path drops the time.
    FixedClock clock{DayOf(2026, 6, 10) + 0.6};
    QDialog form;
    // The edit and the other line edit are parented to form and deleted with it. They must be
    // declared after form so the parent exists when they are built.
    TDateEdit* edit = new TDateEdit(&form);
    QLineEdit* other = new QLineEdit(&form);
    // Created only at the end of SetUp, so changes raised while the form shows and takes focus are
    // not counted.
    std::unique_ptr<QSignalSpy> changes;

    void SetUp() override {
        form.setGeometry(100, 100, 320, 240);
        edit->setGeometry(10, 10, 121, 21);
        other->setGeometry(10, 200, 121, 21);
        form.show();
        form.activateWindow();
        // Key events reach the edit only in an active window; an ASSERT failure here stops the
        // test before its body runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        // Delivers the pending focus-in before the focus check.
        QApplication::processEvents();
        ASSERT_TRUE(edit->hasFocus());
        changes = std::make_unique<QSignalSpy>(edit, &TCustomComboEdit::OnChange);
    }

    // qobject_cast yields null when the edit has no popup, as in dialog style, or when the popup
    // is another class.
    TPopupCalendar* Popup() const { return qobject_cast<TPopupCalendar*>(edit->Popup()); }
    void Open() {
        // Alt+Down opens the popup. An ASSERT failure inside this helper returns only from Open,
        // so the calling test carries on.
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(edit->PopupShowing());
    }
    // KeypadModifier marks the key as coming from the numeric keypad. The same characters typed
    // from the main keys at 171 leave the date alone.
    void KeypadKey(Qt::Key key) { QTest::keyClick(edit, key, Qt::KeypadModifier); }
};

TEST_F(DateEditOnForm, FormatAndMaskFollowTheLocaleAndTheYearDigits) {
    // The British default gives day, month, four-digit year. The mask ends with the blanks char, a
    // space unless it is changed.
    EXPECT_EQ(edit->EditDateFormat(), "DD/MM/YYYY");
    EXPECT_EQ(edit->EditMask(), "!99/99/9999;1; ");
    EXPECT_EQ(edit->Text(), "  /  /    ");
    edit->SetDateValue(DayOf(2026, 3, 5));
    // Switching to two-digit years reformats the date already held, so 5 March 2026 reads
    // "05/03/26".
    edit->SetYearDigits(dyTwo);
    EXPECT_EQ(edit->EditDateFormat(), "DD/MM/YY");
    EXPECT_EQ(edit->EditMask(), "!99/99/99;1; ");
    EXPECT_EQ(edit->Text(), "05/03/26");
    // A tab is refused as the blanks char and the space stays; '_' is taken and shows at the
    // mask's end while the date value survives.
    edit->SetBlanksChar(u'\t');
    EXPECT_EQ(edit->BlanksChar(), u' ');
    edit->SetBlanksChar(u'_');
    EXPECT_EQ(edit->EditMask(), "!99/99/99;1;_");
    EXPECT_EQ(edit->DateValue(), DayOf(2026, 3, 5));
}

TEST_F(DateEditOnForm, AChangedLocaleReLaysOutTheMaskAndKeepsTheDate) {
    edit->SetDateValue(DayOf(2026, 3, 5));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QEvent change(QEvent::LocaleChange);
    // The LocaleChange event makes the edit re-read the default locale, now US.
    QApplication::sendEvent(edit, &change);
    // Restored at once so later tests see British; the edit keeps the US layout it already took,
    // so 5 March shows as "03/05/2026".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(edit->EditDateFormat(), "MM/DD/YYYY");
    EXPECT_EQ(edit->Text(), "03/05/2026");
}

TEST_F(DateEditOnForm, TypedDigitsFillTheMask) {
    // Selecting everything first makes typing start at the first position. The eight digits then
    // fill day, month and year, while the separators stay in place.
    edit->SelectAll();
    QTest::keyClicks(edit, "29022024");
    EXPECT_EQ(edit->Text(), "29/02/2024");
    EXPECT_EQ(edit->DateValue(), DayOf(2024, 2, 29));
    EXPECT_GT(changes->count(), 0);
}

TEST_F(DateEditOnForm, ReadingNeverRaisesAndFallsBackToItsDefault) {
    edit->SelectAll();
    // 31 February 2024 does not exist, so DateValue gives NoDate rather than failing.
    QTest::keyClicks(edit, "31022024");
    EXPECT_EQ(edit->DateValue(), NoDate);
    // With DefaultToday on, the same unreadable text reads back as today.
    edit->SetDefaultToday(true);
    EXPECT_EQ(edit->DateValue(), DayOf(2026, 6, 10));
}

TEST_F(DateEditOnForm, WritingTracksModified) {
    // Writing NoDate to a blank edit leaves it unmodified and the mask empty.
    edit->SetDateValue(NoDate);
    EXPECT_FALSE(edit->isModified());
    EXPECT_EQ(edit->Text(), "  /  /    ");
    // A value with half a day shows only its date, and counts as a modification.
    edit->SetDateValue(DayOf(2024, 3, 1) + 0.5);
    EXPECT_TRUE(edit->isModified());
    EXPECT_EQ(edit->Text(), "01/03/2024");
    // Writing the whole day 1 March again leaves isModified false.
    edit->SetDateValue(DayOf(2024, 3, 1));
    EXPECT_FALSE(edit->isModified());
    // Year 10000 is past the calendar, and the value reads back as NoDate.
    edit->SetDateValue(DayOf(10000, 1, 1));
    EXPECT_EQ(edit->DateValue(), NoDate);
    edit->SetDefaultToday(true);
    // With DefaultToday on, writing NoDate shows today instead of a blank mask.
    edit->SetDateValue(NoDate);
    EXPECT_EQ(edit->Text(), "10/06/2026");
}

TEST_F(DateEditOnForm, KeypadPlusMinusAndTStepAndSetTheDate) {
    // Keypad plus on a blank edit steps from today, giving 11 June.
    KeypadKey(Qt::Key_Plus);
    EXPECT_EQ(edit->Text(), "11/06/2026");
    edit->SetDateValue(DayOf(2024, 3, 1));
    // Keypad minus from 1 March 2024 lands on the leap day.
    KeypadKey(Qt::Key_Minus);
    EXPECT_EQ(edit->Text(), "29/02/2024");
    // T sets today and selects the whole text, as the next check shows.
    QTest::keyClick(edit, Qt::Key_T);
    EXPECT_EQ(edit->Text(), "10/06/2026");
    EXPECT_EQ(edit->selectedText(), edit->Text());
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, "+-");
    EXPECT_EQ(edit->Text(), "10/06/2026");
}

TEST_F(DateEditOnForm, AStepOutOfTheCalendarKeepsTheDate) {
    edit->SetDateValue(DayOf(9999, 12, 31));
    // SteppedDate gives nullopt past 31 December 9999, and the edit then keeps its date.
    KeypadKey(Qt::Key_Plus);
    EXPECT_EQ(edit->Text(), "31/12/9999");
}

TEST_F(DateEditOnForm, ABlankEditOpensThePopupOnToday) {
    Open();
    EXPECT_EQ(Popup()->ReadPopupValue().toDouble(), DayOf(2026, 6, 10));
    EXPECT_EQ(Popup()->TitleLabel()->text(), "June, 2026");
    // Focus stays on the edit while the popup shows, so keys still go to the edit, which passes
    // them on to the popup.
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(DateEditOnForm, KeysGoToTheOpenPopup) {
    edit->SetDateValue(DayOf(2024, 3, 31));
    // Cleared after the write so only changes caused while the popup is open are counted.
    changes->clear();
    Open();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double expected;
    };
    // Trace from 31 March 2024. PageUp goes to February and clamps to 29. Ctrl+PageUp goes back a
    // year to 28 February 2023, and Ctrl+PageDown keeps the 28th in 2024. PageDown gives 28 March,
    // arrows move a day or a week, and T jumps to today.
    const std::vector<Step> steps = {
        {Qt::Key_PageUp, Qt::NoModifier, DayOf(2024, 2, 29)},
        {Qt::Key_PageUp, Qt::ControlModifier, DayOf(2023, 2, 28)},
        {Qt::Key_PageDown, Qt::ControlModifier, DayOf(2024, 2, 28)},
        {Qt::Key_PageDown, Qt::NoModifier, DayOf(2024, 3, 28)},
        {Qt::Key_Right, Qt::NoModifier, DayOf(2024, 3, 29)},
        {Qt::Key_Left, Qt::NoModifier, DayOf(2024, 3, 28)},
        {Qt::Key_Plus, Qt::KeypadModifier, DayOf(2024, 3, 29)},
        {Qt::Key_Minus, Qt::KeypadModifier, DayOf(2024, 3, 28)},
        {Qt::Key_Up, Qt::NoModifier, DayOf(2024, 3, 21)},
        {Qt::Key_Down, Qt::NoModifier, DayOf(2024, 3, 28)},
        {Qt::Key_T, Qt::NoModifier, DayOf(2026, 6, 10)},
    };
    for (const Step& step : steps) {
        QTest::keyClick(edit, step.key, step.modifiers);
        // Moving inside the popup must never write the edit or raise OnChange.
        EXPECT_EQ(changes->count(), 0) << step.key;
        EXPECT_EQ(Popup()->ReadPopupValue().toDouble(), step.expected) << step.key << " " << step.modifiers;
    }
    EXPECT_TRUE(edit->PopupShowing());
    EXPECT_EQ(edit->Text(), "31/03/2024");
    EXPECT_EQ(changes->count(), 0);
    // Return copies the popup's date into the edit, raising exactly one change.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->Text(), "10/06/2026");
    EXPECT_EQ(changes->count(), 1);
}

TEST_F(DateEditOnForm, HintsComeFromTheStringTableAndTheEditsList) {
    // Popup() already answers before any Open, and the same button references are checked again
    // after the hints change.
    const TNavigationButtons& buttons = Popup()->Buttons();
    const QStringList builtIn = {"Previous Year", "Previous Month", "Next Month", "Next Year"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buttons[i]->toolTip(), builtIn[i]) << i;
    // Empty entries keep the built-in hint, and only the text before '|' reaches a tooltip. The
    // fifth entry is cut, leaving four.
    edit->SetCalendarHints({"", "Back|Goes back a month", "", "Ahead", "Fifth"});
    EXPECT_EQ(edit->CalendarHints().size(), 4);
    EXPECT_EQ(buttons[0]->toolTip(), "Previous Year");
    EXPECT_EQ(buttons[1]->toolTip(), "Back");
    EXPECT_EQ(buttons[2]->toolTip(), "Next Month");
    EXPECT_EQ(buttons[3]->toolTip(), "Ahead");
}

TEST_F(DateEditOnForm, CheckOnExitRefusesAWrongDateAndTakesTheFocusBack) {
    // Records message boxes instead of showing them, so leaving the edit does not block.
    RecordingMessageBoxes boxes;
    edit->SelectAll();
    // Four digits fill only day and month: 31/02 with a blank year.
    QTest::keyClicks(edit, "3102");
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(boxes.shown.empty()) << "off by default";

    edit->SetCheckOnExit(true);
    edit->setFocus(Qt::TabFocusReason);
    // Focus moves back to the edit first, so this second leave runs the check that is now on.
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The refused text is quoted in the error, and focus is pulled back to the edit.
    EXPECT_EQ(boxes.shown[0].text, "''31/02/    '' is not a valid date");
    EXPECT_EQ(boxes.shown[0].icon, platform::MessageIcon::Error);
    EXPECT_TRUE(edit->hasFocus());

    // Writing NoDate blanks the mask; per HasDateText, a blank mask is no date, so leaving raises
    // no box.
    edit->SetDateValue(NoDate);
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(boxes.shown.size(), 1u) << "an empty mask is no date text";
}

TEST_F(DateEditOnForm, ADialogStyleEditAsksTheSelectDateDialog) {
    edit->SetCalendarStyle(csDialog);
    EXPECT_EQ(edit->CalendarStyle(), csDialog);
    // Dialog style drops the popup, so Popup() is null.
    EXPECT_EQ(edit->Popup(), nullptr);
    edit->SetDateValue(DayOf(2024, 3, 31));
    std::vector<double> accepted;
    edit->OnAcceptDate = [&](TCustomDateEdit&, TDateTime& date, bool&) { accepted.push_back(date); };
    // The click on the drop button blocks inside the modal dialog. This zero-delay timer runs from
    // that dialog's event loop, pages a month back from 31 March to 29 February, and accepts.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(dialog, Qt::Key_PageUp);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(edit->DropButton(), Qt::LeftButton);
    EXPECT_EQ(accepted, std::vector<double>{DayOf(2024, 2, 29)});
    EXPECT_EQ(edit->Text(), "29/02/2024");
    // Switching back to popup style builds a popup again.
    edit->SetCalendarStyle(csPopup);
    EXPECT_NE(Popup(), nullptr);
}

TEST_F(DateEditOnForm, APlainLeftClickOnADayAcceptsItAndChangesOnce) {
    edit->SetDateValue(DayOf(2024, 9, 15));
    // Cleared so the date write above is not counted.
    changes->clear();
    Open();
    TLocCalendar* calendar = Popup()->Calendar();
    // Monday first: 1 September 2024, a Sunday, stands in row 1, column 6; the 2nd in row 2.
    const QPoint second = calendar->CellRect(0, 2).center();
    // A right click and a Shift left click on the 2nd must not accept it.
    QTest::mouseClick(calendar, Qt::RightButton, Qt::NoModifier, second);
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::ShiftModifier, second);
    // Row 0 holds the day names, so cell (3, 0) is a header. Cell (0, 1) is the empty Monday
    // before Sunday 1 September.
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, calendar->CellRect(3, 0).center());
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, calendar->CellRect(0, 1).center());
    EXPECT_TRUE(edit->PopupShowing()) << "header, empty cell, right and Shift clicks keep it open";
    EXPECT_EQ(edit->Text(), "15/09/2024");
    EXPECT_EQ(changes->count(), 0);

    // Column 2, row 3 holds the 11th. Row 2 runs Monday 2 to Sunday 8, and row 3 then gives Monday
    // 9, Tuesday 10, Wednesday 11.
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, calendar->CellRect(2, 3).center());
    EXPECT_FALSE(edit->PopupShowing());
    EXPECT_EQ(edit->Text(), "11/09/2024");
    EXPECT_EQ(changes->count(), 1);
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(DateEditOnForm, ADoubleClickOnTheTitleGoesToTodayWithoutClosing) {
    edit->SetDateValue(DayOf(2024, 9, 15));
    Open();
    // The jump moves only the popup; Escape then closes it and keeps 15/09/2024 in the edit.
    QTest::mouseDClick(Popup()->TitleLabel(), Qt::LeftButton);
    EXPECT_EQ(Popup()->ReadPopupValue().toDouble(), DayOf(2026, 6, 10));
    EXPECT_EQ(Popup()->TitleLabel()->text(), "June, 2026");
    EXPECT_TRUE(edit->PopupShowing());
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->Text(), "15/09/2024");
}

// The popup worked with the mouse through the X server, as the testers did: opened with its
// button on 15 September 2024 and a month on. Only a release over a day closes it.
struct DateEditByMouse : DateEditOnForm {
    // The popup's date once the fixture has moved a month on from 15 September.
    const double shown = DayOf(2024, 10, 15);

    void SetUp() override {
        DateEditOnForm::SetUp();
        // GTEST_SKIP in SetUp skips the test body as well.
        if (!test::ServerMouseAvailable()) GTEST_SKIP() << "presses through the X server need xcb";
        edit->SetDateValue(DayOf(2024, 9, 15));
        changes->clear();
        // Turns an ASSERT failure inside the helper into a fatal failure of SetUp.
        ASSERT_NO_FATAL_FAILURE(OpenAMonthOn());
    }

    void OpenAMonthOn() {
        ASSERT_TRUE(test::ServerMouseClick(Centre(edit->DropButton())));
        ASSERT_TRUE(edit->PopupShowing());
        // Button 2 pages a month on, matching "Next Month" in the built-in hint order.
        ASSERT_TRUE(test::ServerMouseClick(Centre(Popup()->Buttons()[2])));
        ASSERT_EQ(Popup()->TitleLabel()->text(), "October, 2024");
    }
    static QPoint Centre(const QWidget* widget) { return test::GlobalCentre(widget); }
    // Maps a point in the popup's own coordinates to a global one for the server mouse.
    QPoint OnPopup(int x, int y) const { return Popup()->mapToGlobal(QPoint(x, y)); }
};

TEST_F(DateEditByMouse, ReleasesInsideOffTheDaysLeaveItOpenWithItsDate) {
    TPopupCalendar* popup = Popup();
    auto* titleBar = popup->findChild<QWidget*>("TitleBar");
    ASSERT_NE(titleBar, nullptr);
    const auto onTitleBar = [&](int x, int y) { return titleBar->mapToGlobal(QPoint(x, y)); };
    const int w = titleBar->width();
    const int middle = popup->height() / 2;
    // Each spot is a press point and a release point. The last two press inside the popup and
    // release over the other edit.
    std::vector<test::MouseSpot> spots = {
        {"the month title", Centre(popup->TitleLabel()), Centre(popup->TitleLabel())},
        {"under the year-back button", onTitleBar(5, 15), onTitleBar(5, 15)},
        {"under the month-on button", onTitleBar(w - 20, 15), onTitleBar(w - 20, 15)},
        {"between month-back and the title", onTitleBar(27, 6), onTitleBar(27, 6)},
        {"between the title and month-on", onTitleBar(w - 28, 6), onTitleBar(w - 28, 6)},
        {"the popup's left border", OnPopup(0, middle), OnPopup(0, middle)},
        {"the back panel's left edge", OnPopup(1, middle), OnPopup(1, middle)},
        {"the back panel's right edge", OnPopup(popup->width() - 2, middle),
         OnPopup(popup->width() - 2, middle)},
        {"the popup's right border", OnPopup(popup->width() - 1, middle),
         OnPopup(popup->width() - 1, middle)},
        {"the title pressed, released outside", Centre(popup->TitleLabel()), Centre(other)},
        {"the border pressed, released outside", OnPopup(0, middle), Centre(other)},
    };
    // Every pixel row from under the last row of days to the popup's bottom edge.
    TLocCalendar* calendar = popup->Calendar();
    // The bottom of the last day row, cell (0, 6), in popup coordinates. Every pixel row below it
    // down to the popup's height is added as a spot.
    const int lastRow = calendar->mapTo(popup, calendar->CellRect(0, 6).bottomLeft()).y();
    for (int y = lastRow + 1; y < popup->height(); ++y)
        spots.push_back({QStringLiteral("below the days, row %1").arg(y), OnPopup(popup->width() / 2, y),
                         OnPopup(popup->width() / 2, y)});

    for (const test::MouseSpot& spot : spots) {
        // A spot that closed the popup would break the spots after it, so the date is reset and
        // the popup reopened a month on.
        if (!edit->PopupShowing()) { // after a failed row
            edit->SetDateValue(DayOf(2024, 9, 15));
            ASSERT_NO_FATAL_FAILURE(OpenAMonthOn());
        }
        EXPECT_TRUE(test::ServerMousePressAndRelease(spot)) << spot.name.toStdString();
        EXPECT_TRUE(edit->PopupShowing()) << spot.name.toStdString();
        EXPECT_EQ(popup->ReadPopupValue().toDouble(), shown) << spot.name.toStdString();
        EXPECT_EQ(edit->Text(), "15/09/2024") << spot.name.toStdString();
    }
    // No spot may have written the edit.
    EXPECT_EQ(changes->count(), 0);
    test::SaveScreenScreenshot("PopupCalendar-after-releases");
}

TEST_F(DateEditByMouse, ADoubleClickOnTheTitleGoesToTodayAndADayClosesWithIt) {
    ASSERT_TRUE(test::ServerMouseDoubleClick(Centre(Popup()->TitleLabel())));
    ASSERT_TRUE(edit->PopupShowing());
    EXPECT_EQ(Popup()->ReadPopupValue().toDouble(), DayOf(2026, 6, 10));
    EXPECT_EQ(Popup()->TitleLabel()->text(), "June, 2026");
    EXPECT_EQ(edit->Text(), "15/09/2024");

    // Monday first: 1 June 2026, a Monday, opens row 1; the 11th stands in row 2, column 3.
    TLocCalendar* calendar = Popup()->Calendar();
    // Checked before the click so a different layout fails here instead of clicking a wrong day.
    ASSERT_EQ(calendar->DayCellText(3, 2), "11");
    ASSERT_TRUE(test::ServerMouseClick(calendar->mapToGlobal(calendar->CellRect(3, 2).center())));
    EXPECT_FALSE(edit->PopupShowing());
    EXPECT_EQ(edit->Text(), "11/06/2026");
    EXPECT_EQ(changes->count(), 1);
}

TEST_F(DateEditOnForm, DefaultsAndTheCalendarSettingsReachThePopup) {
    EXPECT_EQ(edit->GlyphKind(), gkDefault);
    EXPECT_EQ(edit->NumGlyphs(), 2);
    EXPECT_EQ(edit->ButtonWidth(), 21);
    EXPECT_EQ(edit->DialogTitle(), "Select a Date");
    EXPECT_EQ(edit->CalendarStyle(), csPopup);
    EXPECT_EQ(edit->PopupColor(), clBtnFace);
    TLocCalendar* calendar = Popup()->Calendar();
    EXPECT_EQ(calendar->StartOfWeek(), TDayOfWeekName::Mon);
    // With the British default, the week starts on Monday and only Sunday counts as a weekend.
    EXPECT_EQ(calendar->Weekends(), TDaysOfWeek{TDayOfWeekName::Sun});

    edit->SetStartOfWeek(TDayOfWeekName::Sun);
    edit->SetWeekends({TDayOfWeekName::Sat, TDayOfWeekName::Sun});
    edit->SetWeekendColor(clBlue);
    edit->SetPopupColor(clAqua);
    EXPECT_EQ(calendar->StartOfWeek(), TDayOfWeekName::Sun);
    EXPECT_EQ(calendar->Weekends(), (TDaysOfWeek{TDayOfWeekName::Sat, TDayOfWeekName::Sun}));
    EXPECT_EQ(calendar->WeekendColor(), clBlue);
    EXPECT_EQ(edit->PopupColor(), clAqua);
    // clAqua reaches the popup's palette as RGB (0, 255, 255).
    EXPECT_EQ(Popup()->palette().color(QPalette::Window), QColor(0, 255, 255));

    // A popup made again takes the settings the edit keeps.
    edit->SetCalendarStyle(csDialog);
    edit->SetCalendarStyle(csPopup);
    EXPECT_EQ(Popup()->Calendar()->StartOfWeek(), TDayOfWeekName::Sun);
    EXPECT_EQ(edit->PopupColor(), clAqua);
}

TEST_F(DateEditOnForm, OnAcceptDateMayChangeOrRefuseThePopupsDate) {
    edit->SetDateValue(DayOf(2024, 9, 15));
    changes->clear();
    // Refuses the 16th but adds seven days to any date; only an accepted date is written.
    edit->OnAcceptDate = [](TCustomDateEdit&, TDateTime& date, bool& accept) {
        accept = date != DayOf(2024, 9, 16);
        date += 7;
    };
    Open();
    QTest::keyClick(edit, Qt::Key_Right);
    // Right from 15 gives the 16th, which is refused: the text stays and no change is raised.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->Text(), "15/09/2024");
    EXPECT_EQ(changes->count(), 0);
    // The edit still holds the 15th, so Left gives the 14th. The handler accepts it and shifts it
    // to the 21st.
    Open();
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->Text(), "21/09/2024");
    EXPECT_EQ(changes->count(), 1);
}

TEST_F(DateEditOnForm, ThePopupLooksLikeTheDesign) {
    edit->SetDateValue(DayOf(2024, 9, 15));
    Open();
    // The design's size, wider only as far as the day names of this font need.
    const int width = Popup()->width();
    // The width comes from the popup's font and never falls below kWidth; the height stays fixed.
    EXPECT_EQ(width, PopupCalendarWidth(Popup()->font()));
    EXPECT_GE(width, TPopupCalendar::kWidth);
    EXPECT_EQ(Popup()->height(), TPopupCalendar::kHeight);
    // Sizes the title bar from the width less four. For a width of 180, w is 176: the last button
    // starts at x 163 and the title is 118 wide.
    const int w = width - 4;
    const TNavigationButtons& buttons = Popup()->Buttons();
    EXPECT_EQ(buttons[0]->geometry(), QRect(-1, -1, 14, 14));
    EXPECT_EQ(buttons[3]->geometry(), QRect(w - 13, -1, 14, 14));
    EXPECT_EQ(Popup()->TitleLabel()->geometry(), QRect(29, 1, w - 58, 14));
    const QPixmap picture = Popup()->grab();
    ASSERT_FALSE(picture.isNull());
    test::SaveScreenshot(*Popup(), "PopupCalendar");
    test::SaveScreenshot(form, "DateEdit");
}

// Every day name shows whole in its column ("Sun" never as "Sur"), in English and German.
TEST_F(DateEditOnForm, TheDayNamesFitTheirColumns) {
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // Set before building the fresh edit so its formats come from this locale.
        QLocale::setDefault(locale);
        TDateEdit fresh(&form);
        fresh.setGeometry(10, 40, 121, 21);
        fresh.show();
        fresh.setFocus();
        QTest::keyClick(&fresh, Qt::Key_Down, Qt::AltModifier);
        auto* popup = qobject_cast<TPopupCalendar*>(fresh.Popup());
        ASSERT_NE(popup, nullptr);
        // Waits for the popup to show before reading the calendar's column width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
        const auto* calendar = popup->findChild<TZlCalendar*>(QStringLiteral("Calendar"));
        ASSERT_NE(calendar, nullptr);
        const QFontMetrics metrics(calendar->font());
        for (const QString& name : platform::WindowsFormatSettings().shortDayNames)
            EXPECT_LE(metrics.horizontalAdvance(name) + 2, calendar->DefaultColWidth()) << name.toStdString();
        QTest::keyClick(&fresh, Qt::Key_Escape);
    }
}

// What the screen shows of a top-level window: the X server's own pixels under xcb, the
// window's backing store where there is no screen to read.
QImage ShownOnScreen(QWidget& window) {
    QScreen& screen = *window.screen();
    const QRect area = window.frameGeometry();
    QPixmap shown = QGuiApplication::platformName() == QLatin1String("xcb")
                        ? screen.grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        : screen.grabWindow(window.winId());
    return shown.toImage().convertToFormat(QImage::Format_RGB32);
}

// The ink of `text` drawn whole, unclipped, in `font`.
QSize WholeInk(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 20, metrics.height() + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 10 + metrics.ascent(), text);
    painter.end();
    return test::InkBox(image, image.rect()).size();
}

// The popup as the screen shows it, in English and German: every day name and day number is
// drawn whole in its cell, and every cell lies inside the popup's frame, in the font the popup
// really gets. (The day names' widths alone once passed while the screen read "Sur" for "Sun".)
TEST_F(DateEditOnForm, EveryDayShowsWholeInsideThePopupsFrame) {
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        TDateEdit fresh(&form);
        fresh.setGeometry(10, 40, 121, 21);
        fresh.show();
        fresh.setFocus();
        // August 2026: Sundays 2 to 30 in the last column, and today (in June) not framed.
        fresh.SetDateValue(DayOf(2026, 8, 12));
        QTest::keyClick(&fresh, Qt::Key_Down, Qt::AltModifier);
        auto* popup = qobject_cast<TPopupCalendar*>(fresh.Popup());
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        // Gives pending painting time to reach the screen before it is read.
        QTest::qWait(50);
        const QImage shown = ShownOnScreen(*popup);
        // Equal sizes mean the grab covered exactly the popup, with no window frame.
        ASSERT_EQ(shown.size(), popup->size());
        test::SaveScreenshot(shown, "PopupCalendar-" + locale.name());

        const auto* panel = popup->findChild<QFrame*>(QStringLiteral("BackPanel"));
        ASSERT_NE(panel, nullptr);
        // The back panel's contents rectangle, moved into popup coordinates; no cell may cross it.
        const QRect inside(panel->mapTo(popup, panel->contentsRect().topLeft()),
                           panel->contentsRect().size());
        const TLocCalendar& calendar = *popup->Calendar();
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 7; ++col) {
                const QString text = calendar.DayCellText(col, row);
                // Cells outside the month have no text and are skipped.
                if (text.isEmpty()) continue;
                SCOPED_TRACE(text.toStdString());
                const QRect cellRect = calendar.CellRect(col, row);
                const QRect cell(calendar.mapTo(popup, cellRect.topLeft()), cellRect.size());
                EXPECT_TRUE(inside.contains(cell)) << "the cell crosses the frame";
                // Ink is searched only where the cell lies inside the frame, so the frame's own
                // lines are not counted.
                const QRect ink = test::InkBox(shown, cell & inside);
                ASSERT_FALSE(ink.isEmpty());
                // An ink box of the same size as the unclipped drawing means no part of the text
                // was cut.
                EXPECT_EQ(ink.size(), WholeInk(text, calendar.font())) << "not drawn whole";
                EXPECT_GT(ink.left(), cell.left());
                // The ink must leave a gap on both sides of the cell and before the frame's right
                // edge.
                EXPECT_LT(ink.right(), std::min(cell.right(), inside.right())) << "touches the frame";
            }
        QTest::keyClick(&fresh, Qt::Key_Escape);
    }
    // Puts the British default back for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

} // namespace
