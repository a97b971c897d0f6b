/*
 * Drives the test-entry form (TfTestForm) through its widgets as a user would, checking range
 * warnings, how the body and test blocks are loaded and stored, typing limits, key handling, the
 * openers and what is drawn. Each test fills params with pointers to the fixture's body and test,
 * and Open() hands them to the form with TakeRequest, fills the widgets with LoadFields, then
 * shows and activates it. The tests then read those same members after StoreFields or bSaveClick.
 * The boxes and opened files the form produces are read from boxes.shown and shell.opened. The
 * opener tests run the modal entry points through WithShownForm, which acts on the form from a
 * timer because the opener blocks in its own modal loop.
 */
#include "TempFolder.h"
#include "app/BrinovaAPI.h"
#include "app/TestEdit.h"
#include "platform/Real80.h"
#include "support/DrawnTexts.h"
#include "support/FileText.h"
#include "support/QtPrinters.h"
#include "support/RecordingBeeper.h"
#include "support/RecordingMessageBoxes.h"
#include "support/RecordingShell.h"
#include "support/Screenshots.h"
#include "support/TypedText.h"
#include "widgets/CurrEdit.h"
#include "widgets/DateEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace fs = std::filesystem;
using widgets::TZlCalcEdit;

namespace {

// Every test starts from default body and test blocks, with params pointing at them, so whatever
// the form stores ends up in these members for the test to inspect.
class TestFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The UK locale gives '.' as the decimal separator, which the warning texts expected
        // across the tests ("14.0", "5.0") rely on unless a test switches locale itself.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // Pointing the configuration file into the scratch folder keeps the remembered supplier
        // (WriteLastSupplier/ReadLastSupplier, LAST_SUPPLIER in the ini) private to each test.
        SetConfigurationFile(root + "/zelplus.ini");
        // Water Test Results writes its page here; one test clears this to get the refusal box
        // instead.
        params.resultPath = ResultFilePath();
        params.ownerText = "Ann Owner\r\n12 Harbour Road";
        params.caption = "Enter new TEST";
        params.body = &body;
        params.test = &test;
    }
    void TearDown() override {
        // Some tests set a German default locale, so it is put back here; otherwise later suites
        // would format numbers with ','.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        SetConfigurationFile("zelplus.ini");
    }

    // The form loaded from the blocks and shown, active, as a user meets it.
    std::unique_ptr<TfTestForm> Open(int tag = 1) {
        auto form = std::make_unique<TfTestForm>();
        form->SetTag(tag);
        // The request must be taken before LoadFields, because the fields are filled from the
        // blocks that params points at.
        form->TakeRequest(params);
        form->LoadFields();
        form->show();
        form->activateWindow();
        // EXPECT and not ASSERT, since a gtest ASSERT cannot return a value; a form that never
        // becomes active is still returned, and the key checks that follow then fail on their own.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }
    // Looks a child up by its object name and records a failure that names it when it is absent,
    // so the names used here must match the form's object names exactly.
    template <typename T> static T& Get(QWidget& form, const char* name) {
        T* child = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return *child;
    }
    static TZlCalcEdit& Edit(QWidget& form, const char* name) { return Get<TZlCalcEdit>(form, name); }

    // The program folder and configuration of one test, removed with everything in it.
    test::TempFolder scratch;
    // Declared after scratch, so the folder already exists when its path is read; reversing the
    // two members would read the path of an object that has not been constructed yet.
    const std::string root = scratch.Path();
    // The blocks the form reads and writes through params; the tests set them before Open and
    // check them after storing.
    TBodyData body;
    TTestData test;
    TCallTestParams params;
    RecordingMessageBoxes boxes;
    RecordingShell shell;
};

// Each check passes at both bounds and fails just outside them with its own warning, the field
// focused; run in a "." and a "," locale.
TEST_F(TestFormTest, RangeChecksPassAtTheirBoundsAndWarnJustOutside) {
    // low and high are the bounds that must pass, and step is the smallest move past a bound that
    // must fail; lowerText and upperText are the bounds as the warning prints them.
    struct Row {
        const char* edit;
        const char* label;
        long double low, high, step;
        const char* lowerText;
        const char* upperText; // as the warning shows it; '.' stands for the locale's separator
        // Index of the radio button chosen in dbgrCelsius; the two eTemperature rows differ only
        // in this index and in their bounds, 0..120 for item 1 and 0..248 for item 0.
        int celsiusItem = 1;
    };
    // eFree's upper bound 1.5 is the value the loop puts into eTotalChlorine, and its label is the
    // whole sentence that opens its warning.
    const std::vector<Row> rows = {
        {"eVolume", "Volume", 1, 99999999, 1, "1", "unlimited"},
        {"eAlkalinity", "Total Alkalinity", 0, 1000, 1, "0", "1000"},
        {"ePH", "pH", 0, 14, 0.001L, "0", "14.0"},
        {"eHardness", "Total Hardness", 0, 10000, 1, "0", "10000"},
        {"eCopper", "Copper", 0, 5, 0.001L, "0", "5.0"},
        {"eIron", "Iron", 0, 5, 0.001L, "0", "5.0"},
        {"eTDS", "TDS", 0, 10000, 1, "0", "10000"},
        {"eORP", "ORP", 0, 1000, 1, "0", "1000"},
        {"eTotalChlorine", "Total chlorine", 0, 30, 0.001L, "0", "30"},
        {"eFree", "Free chlorine can only be equal to or lower than total chlorine", 0, 1.5L, 0.001L, "0",
         "1.5"},
        {"eBromine", "Bromine", 0, 60, 0.001L, "0", "60"},
        {"eCyanuric", "Cyanuric Acid", 0, 100, 0.001L, "0", "100"},
        {"eTemperature", "Temperature", 0, 120, 0.001L, "0", "120", 1},
        {"eTemperature", "Temperature", 0, 248, 0.001L, "0", "248", 0},
        {"eAcid", "Acid Demand", 0, 1000, 0.001L, "0", "1000"},
    };
    // Both locales run every row, so the warnings must print the bounds with the separator of the
    // current default locale.
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::German)}) {
        QLocale::setDefault(locale);
        // In German this gives ','; below, the '.' in upperText is swapped for it, so "14.0" is
        // expected as "14,0", while "unlimited" and whole numbers pass through unchanged.
        const QChar separator = locale.decimalPoint()[0];
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.edit) + " in " + locale.name().toStdString());
            // A fresh form for each row, so a failing value left in an earlier field cannot be the
            // one that is warned about.
            auto form = Open();
            // A valid volume and total chlorine ensure the row's own field is the only check that
            // can fail; the eVolume row then overwrites this value.
            Edit(*form, "eVolume").SetValue(1000);
            Edit(*form, "eTotalChlorine").SetValue(1.5L);
            SetRadioItemIndex(Get<QGroupBox>(*form, "dbgrCelsius"), row.celsiusItem);
            TZlCalcEdit& edit = Edit(*form, row.edit);
            // Both bounds are inclusive: for example, pH at 0 and at 14 must each validate.
            for (const long double value : {row.low, row.high}) {
                edit.SetValue(value);
                EXPECT_TRUE(form->ValidateFields()) << static_cast<double>(value);
            }
            const QString message = QString::fromLatin1(row.label) + ": Available value range " +
                                    row.lowerText + " .. " +
                                    QString::fromLatin1(row.upperText).replace(u'.', separator);
            // One step outside each bound must fail, e.g. pH at -0.001 and at 14.001, each with
            // the same message.
            for (const long double value : {row.low - row.step, row.high + row.step}) {
                boxes.shown.clear();
                // The focus is moved away first, so the hasFocus check below shows that the
                // warning put the focus back on the failing field.
                Get<QLineEdit>(*form, "eTime").setFocus();
                edit.SetValue(value);
                EXPECT_FALSE(form->ValidateFields()) << static_cast<double>(value);
                ASSERT_EQ(boxes.shown.size(), 1u);
                EXPECT_EQ(boxes.shown[0].text, message);
                EXPECT_EQ(boxes.shown[0].caption, "Warning");
                EXPECT_EQ(boxes.shown[0].icon, platform::MessageIcon::Warning);
                EXPECT_EQ(boxes.shown[0].buttons, platform::MessageButtons::Ok);
                EXPECT_TRUE(edit.hasFocus());
            }
        }
    }
}

TEST_F(TestFormTest, FirstFailureOnlyWarnsAndBringsTheParametersPageBack) {
    // Both pH and hardness are out of range here, but only pH's warning is shown: the checks stop
    // at the first failure, in their order.
    auto form = Open();
    QTabWidget& pages = Get<QTabWidget>(*form, "PageControl");
    Edit(*form, "eVolume").SetValue(1000);
    Edit(*form, "ePH").SetValue(15);
    Edit(*form, "eHardness").SetValue(20000);
    // The Characteristics page is shown before validating; the failure brings back page 0, where
    // the pH field lies.
    pages.setCurrentIndex(1);
    EXPECT_FALSE(form->ValidateFields());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "pH: Available value range 0 .. 14.0");
    EXPECT_EQ(pages.currentIndex(), 0);
    EXPECT_TRUE(Edit(*form, "ePH").hasFocus());

    // No total chlorine: its empty text is the bound.
    boxes.shown.clear();
    // pH and hardness are brought back into range, so free chlorine is the first check to fail,
    // against a total chlorine that was never entered in this form.
    Edit(*form, "ePH").SetValue(7);
    Edit(*form, "eHardness").SetValue(200);
    Edit(*form, "eFree").SetValue(0.5L);
    EXPECT_FALSE(form->ValidateFields());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "Free chlorine can only be equal to or lower than total chlorine: Available value range 0 .. ");
}

TEST_F(TestFormTest, BlankBodyNoteBecomesTheKindOnlyWhenEveryCheckPasses) {
    auto form = Open();
    QPlainTextEdit& note = Get<QPlainTextEdit>(*form, "eBodyNote");
    // Item 1 of the kind group is chosen, and a note of blanks only is typed in.
    SetRadioItemIndex(Get<QGroupBox>(*form, "dbgrBody"), 1);
    note.setPlainText("   ");
    // A failed validation leaves the blank note as it is, not yet replaced.
    EXPECT_FALSE(form->ValidateFields()); // the volume is empty
    EXPECT_EQ(note.toPlainText(), "   ");
    Edit(*form, "eVolume").SetValue(1500);
    // Once every check passes, the blank note is replaced with the name of the chosen kind.
    EXPECT_TRUE(form->ValidateFields());
    EXPECT_EQ(note.toPlainText(), "Spa/Hot Tub");
    // A note that holds text is kept as typed.
    note.setPlainText("Back garden");
    EXPECT_TRUE(form->ValidateFields());
    EXPECT_EQ(note.toPlainText(), "Back garden");
}

// ---- Fields and blocks -----------------------------------------------------------------------

void PutText(unsigned char* block, std::size_t offset, const std::string& text) {
    // Copies the text without a terminator; the blocks are zero-initialised, so the byte after a
    // shorter text stays 0.
    std::memcpy(block + offset, text.data(), text.size());
}

// Puts a value other than the default into every field of both blocks, decodes them, passes them
// through the form and encodes them again; any field the form drops, rounds or moves shows up as a
// differing byte.
TEST_F(TestFormTest, LoadThenStoreGivesBackEveryByteOfBothBlocks) {
    TBodyBytes bodyBytes{};
    bodyBytes[8] = 3; // Waterscape
    // Four 80-bit reals at a stride of 16 leave padding bytes between them, and those bytes must
    // also come back as zero.
    platform::PutReal80(bodyBytes.data(), 16, 5.5L);
    platform::PutReal80(bodyBytes.data(), 32, 10.2L);
    platform::PutReal80(bodyBytes.data(), 48, 1.4L);
    platform::PutReal80(bodyBytes.data(), 64, 78540.0L);
    bodyBytes[74] = 1; // Foot
    bodyBytes[75] = 2; // Imperial Gallon
    const std::string note = "Koi pond\r\nby the terrace ";
    // The note is padded to 127 characters, so the form must keep a note of full stored length,
    // line break included.
    PutText(bodyBytes.data(), 76, note + std::string(127 - note.size(), 'k'));

    TTestBytes testBytes{};
    // 14:05 as a fraction of a day: (14*3600 + 5*60) / 86400 = 50700 / 86400. The date and the
    // time are stored as 8-byte doubles at 0 and 8.
    const double date = 46000.0, time = (14 * 3600.0 + 5 * 60.0) / 86400.0;
    std::memcpy(testBytes.data() + 0, &date, 8);
    std::memcpy(testBytes.data() + 8, &time, 8);
    const long double readings[14] = {120,  7.4L, 250, 0.2L, 0.125L, 1500,  650,
                                      3.5L, 2.5L, 1,   0,    40,     2.25L, 28.5L};
    // The 14 readings sit at 16 + 16*i, so the last one starts at 224 and its 10 bytes end at 234,
    // where the flags begin.
    for (int i = 0; i < 14; ++i)
        platform::PutReal80(testBytes.data(), 16 + 16 * i, readings[i]);
    const unsigned char flags[16] = {1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 3, 6, 8, 9};
    // The 16 flag bytes fill 234..249, which brings the supplier text to 250.
    std::memcpy(testBytes.data() + 234, flags, sizeof flags);
    // 15 characters of name and line break plus 112 filler characters make 127; the test note
    // follows at 378.
    PutText(testBytes.data(), 250, "Aqua Supplies\r\n" + std::string(127 - 15, 's'));
    PutText(testBytes.data(), 378, std::string(63, 'n'));

    body = TBodyData::Decode(bodyBytes.data());
    test = TTestData::Decode(testBytes.data());
    auto form = Open();
    // Edit1 shows the length unit read from the body block, which shows that byte 74 reached its
    // display.
    EXPECT_EQ(Get<QLineEdit>(*form, "Edit1").text(), "Foot");
    // StoreFields writes without validating, so the blocks come back exactly as loaded even where
    // a check would object.
    form->StoreFields();
    const TBodyBytes storedBody = body.Encode();
    const TTestBytes storedTest = test.Encode();
    for (std::size_t i = 0; i < bodyBytes.size(); ++i)
        EXPECT_EQ(storedBody[i], bodyBytes[i]) << "body byte " << i;
    for (std::size_t i = 0; i < testBytes.size(); ++i)
        EXPECT_EQ(storedTest[i], testBytes[i]) << "test byte " << i;
}

TEST_F(TestFormTest, StoredTextsAreCutTimeIsTheTimeOfDayAndEmptyReadingsAreZero) {
    // 0.75 of a day is 18:00, and the field must show only the time of day, ignoring the 46000 in
    // front of it.
    test.time = 46000.75; // a date part the caller left in the time
    test.alkalinity = 100;
    auto form = Open();
    EXPECT_EQ(Get<QLineEdit>(*form, "eTime").text(), "18:00");
    Get<QLineEdit>(*form, "eTime").setText("7:30");
    Edit(*form, "eAlkalinity").SetText("");
    Get<QPlainTextEdit>(*form, "eSupplier").setPlainText(QString(150, u's'));
    Get<QPlainTextEdit>(*form, "eTestNote").setPlainText("line one\nline two " + QString(80, u'n'));
    form->StoreFields();
    // "7:30" is stored as 7.5/24 = 0.3125, with the date part of the loaded value dropped.
    EXPECT_EQ(test.time, 7.5 / 24);
    // A reading cleared in the form is stored as 0.
    EXPECT_EQ(test.alkalinity, 0);
    // 150 characters are cut to the 127 the block holds.
    EXPECT_EQ(test.supplier, std::string(127, 's'));
    // Each line break is stored as "\r\n", and the result is cut to 63 characters.
    EXPECT_EQ(test.testNote, ("line one\r\nline two " + std::string(80, 'n')).substr(0, 63));
}

// Reopening a stored test and saving it as it stands keeps the seconds that the 5-character time
// field cannot show; a changed time text is read as typed.
TEST_F(TestFormTest, ResavingAnUnchangedTimeKeepsItsSeconds) {
    // 14:35:27 as a fraction of a day, 52527/86400, which a field of the form hh:mm cannot show.
    const double withSeconds = (14 * 3600.0 + 35 * 60.0 + 27.0) / 86400.0;
    struct Row {
        const char* name;
        double stored;
        const char* typed; // nullptr: the text is left as loaded
        double expected;
    };
    // The second row's expected value is written as a subtraction, so it carries the same rounding
    // as removing 46000 from the stored sum rather than being exactly withSeconds.
    const std::vector<Row> rows = {
        {"unchanged", withSeconds, nullptr, withSeconds},
        {"unchanged with a date part", 46000.0 + withSeconds, nullptr, 46000.0 + withSeconds - 46000.0},
        {"changed", withSeconds, "14:36", (14 * 3600.0 + 36 * 60.0) / 86400.0},
        {"cleared", withSeconds, "", 0.0},
        {"damaged", std::numeric_limits<double>::quiet_NaN(), nullptr, 0.0},
    };
    // A NaN time loads empty, and an empty time is stored as 0, as the last row expects.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test.time = row.stored;
        auto form = Open();
        // A valid volume is set so that Save passes its checks and stores the time.
        Edit(*form, "eVolume").SetValue(1000);
        if (row.typed) Get<QLineEdit>(*form, "eTime").setText(QString::fromLatin1(row.typed));
        form->bSaveClick();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(test.time, row.expected);
    }
}

// A damaged record may hold NaN or an infinity in any real, which no edit can show: the form
// names those fields in one warning when it loads, shows them empty and never stores one.
TEST_F(TestFormTest, StoredRealsThatAreNoNumberLoadEmptyWithAWarning) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    // Three body reals and four test values are made non-finite, while alkalinity stays sound to
    // show that the finite fields load normally.
    body.volume = nan;
    body.width = inf;
    body.depth = -inf;
    test.date = std::numeric_limits<double>::infinity();
    test.pH = nan;
    test.chloramines = nan;
    test.temperature = inf;
    test.alkalinity = 120;
    auto form = Open();
    // All the bad fields are named in a single box, body fields first, each by its label (depth as
    // "Average Depth").
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "The stored record holds no valid number in: Volume, Width, Average Depth, "
              "Date, pH, Chloramines, Temperature. These fields are shown empty; Save "
              "stores what they show.");
    EXPECT_EQ(boxes.shown[0].caption, "Warning");
    for (const char* name : {"eVolume", "eWidth", "eDepth", "ePH", "eChloramines", "eTemperature"})
        EXPECT_EQ(Edit(*form, name).Text(), "") << name;
    // The sound reading loads as usual next to the empty ones.
    EXPECT_EQ(Edit(*form, "eAlkalinity").Text(), "120");
    EXPECT_TRUE(std::isnan(body.volume)) << "nothing is stored by loading";

    // Nothing is stored before Save; the empty volume is refused as any empty volume is.
    boxes.shown.clear();
    // The empty volume is refused like any empty volume, and the refusal comes before anything is
    // stored, so the NaN and infinity are still in the blocks.
    form->bSaveClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Volume: Available value range 1 .. unlimited");
    EXPECT_TRUE(std::isnan(body.volume) && std::isinf(body.width) && std::isnan(test.pH));

    // With a volume, Save stores the empty fields as 0, so no non-finite value is left in either
    // block.
    Edit(*form, "eVolume").SetValue(1000);
    form->bSaveClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(NonFiniteField(body), nullptr);
    EXPECT_EQ(NonFiniteField(test), nullptr);
    EXPECT_EQ(body.width, 0);
    EXPECT_EQ(test.pH, 0);
    EXPECT_EQ(test.alkalinity, 120);

    // A sound record loads without a word.
    boxes.shown.clear();
    // A second form over the blocks, which are now finite, shows no box.
    auto sound = Open();
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(TestFormTest, TypingLimitsCountLineBreaksTwiceAndNeverCutLoadedText) {
    // 140 characters are more than the note can take when typed, yet loading must not cut them.
    body.note = std::string(140, 'x');
    // Opened with tag 0.
    auto form = Open(0);
    QPlainTextEdit& note = Get<QPlainTextEdit>(*form, "eBodyNote");
    EXPECT_EQ(note.toPlainText().size(), 140);
    note.setPlainText(QString(124, u'a'));
    note.setFocus();
    note.moveCursor(QTextCursor::End);
    // 124 letters plus a break counted as two reach 126, so the "bc" typed next is refused.
    QTest::keyClick(&note, Qt::Key_Return); // 126 once stored
    QTest::keyClicks(&note, "bc");
    EXPECT_EQ(note.toPlainText(), QString(124, u'a') + u'\n');
    note.setPlainText(QString(120, u'a'));
    note.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText("bcd\r\nefg");
    note.paste(); // 3 + 2 for the break + 1 fill the 126
    EXPECT_EQ(note.toPlainText(), QString(120, u'a') + "bcd\ne");
    QLineEdit& time = Get<QLineEdit>(*form, "eTime");
    time.clear();
    time.setFocus();
    // The time field takes 5 characters, so the sixth is refused.
    QTest::keyClicks(&time, "12:345");
    EXPECT_EQ(time.text(), "12:34");
    TZlCalcEdit& ph = Edit(*form, "ePH");
    ph.setFocus();
    QTest::keyClicks(&ph, "123456789");
    // A reading takes 8 characters, so the ninth digit is refused.
    EXPECT_EQ(ph.text(), "12345678");
}

// Eight digits typed into a reading show whole once the field is left, with the locale's
// separators, clear of the field's frame and its button; a ninth digit is still refused.
TEST_F(TestFormTest, EightTypedDigitsShowWholeInEveryReadingOnceLeft) {
    struct Reading {
        const char* name;
        // Fields whose shown value carries a decimal place, such as pH and copper; the others show
        // whole numbers.
        bool tenths; // shown with at least one decimal
    };
    const Reading readings[] = {
        {"eAlkalinity", false}, {"ePH", true},       {"eHardness", false}, {"eCopper", true},
        {"eIron", true},        {"eTDS", false},     {"eORP", false},      {"eTotalChlorine", true},
        {"eFree", true},        {"eBromine", false}, {"eCyanuric", false}, {"eAcid", false},
        {"eTemperature", false}};
    struct Locale {
        QLocale locale;
        const char* whole;
        const char* tenths;
    };
    // The expected texts show the grouping each locale adds once the field is left, e.g.
    // 12,345,678.0 in the US and 12.345.678,0 in Germany.
    const Locale locales[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "12,345,678", "12,345,678.0"},
        {QLocale(QLocale::German, QLocale::Germany), "12.345.678", "12.345.678,0"}};
    for (const Locale& locale : locales) {
        QLocale::setDefault(locale.locale);
        auto form = Open();
        for (const Reading& reading : readings) {
            SCOPED_TRACE(locale.locale.name().toStdString() + " " + reading.name);
            TZlCalcEdit& edit = Edit(*form, reading.name);
            edit.setFocus(Qt::TabFocusReason); // selects what the field holds
            QTest::keyClicks(&edit, "12345678");
            // Leaving the field by Tab is what switches it to the grouped display; the posted
            // focus change is processed before the checks.
            QTest::keyClick(&edit, Qt::Key_Tab);
            QApplication::processEvents();
            ASSERT_FALSE(edit.hasFocus());
            EXPECT_EQ(edit.Value(), 12345678.0L);
            const std::vector<test::DrawnText> texts = test::DrawnTexts(edit);
            // Exactly one text may be drawn, so the plain text and the formatted one never show
            // together.
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].text, reading.tenths ? locale.tenths : locale.whole);
            EXPECT_GE(texts[0].box.left(), 1.0) << "cut by the frame";
            EXPECT_LE(texts[0].box.right(), edit.ButtonHolder()->x()) << "hidden by the button";

            edit.setFocus(Qt::TabFocusReason);
            EXPECT_EQ(edit.Text(), "12345678"); // the value comes back to be edited
            QTest::keyClick(&edit, Qt::Key_End);
            QTest::keyClicks(&edit, "9");
            // After End, the ninth digit is still refused when the field is re-entered.
            EXPECT_EQ(edit.Text(), "12345678");
        }
        // Moving the focus to the time field leaves the last reading, so the screenshot shows
        // every reading in its left-field form.
        Get<QLineEdit>(*form, "eTime").setFocus(); // every reading shown as left
        QApplication::processEvents();
        test::SaveScreenshot(*form, QStringLiteral("TestForm-eight-digits-") + locale.locale.name());
    }
    // No value here is out of range for what the form shows, so no box appears in either locale.
    EXPECT_TRUE(boxes.shown.empty());
}

// The notes and the supplier are stored as Windows-1252: a letter it has no byte for is refused
// where it comes in, with a beep, and the rest goes in; Save stores what the field shows.
TEST_F(TestFormTest, TextFieldsTakeOnlyWhatTheStoredTextCanHold) {
    struct Field {
        const char* name;
        bool ofTheTest; // in the test block, else in the body block
        // Byte offsets of the text within its block, the same as in the load and store test: note
        // 76, supplier 250, test note 378.
        std::size_t offset;
    };
    const std::vector<Field> fields = {
        {"eBodyNote", false, 76}, {"eTestNote", true, 378}, {"eSupplier", true, 250}};
    const QString offered = QString::fromUtf8("\u0141\u00F3d\u017A \u20AC5"); // "Łódź €5"
    // The first and fourth letters offered are refused, and the rest goes in.
    const QString taken = QString::fromUtf8("\u00F3d \u20AC5");
    // The bytes expected at the field's offset, which must be followed by a zero byte.
    const std::string stored = "\xF3"
                               "d \x80"
                               "5";
    for (const Field& field : fields) {
        // Every way of entering text (typing key by key, pasting and so on) must give the same
        // result.
        for (const test::TextEntryWay& way : test::TextEntryWays()) {
            SCOPED_TRACE(std::string(field.name) + " " + way.name);
            // Blocks and supplier memory are reset for each way, so every run starts clean and the
            // ini check below sees only this save.
            body = TBodyData();
            test = TTestData();
            WriteLastSupplier("");
            auto form = Open();
            Edit(*form, "eVolume").SetValue(1000);
            auto& memo = Get<QPlainTextEdit>(*form, field.name);
            memo.clear();
            memo.setFocus();
            RecordingBeeper beeper;
            way.enter(&memo, offered);
            EXPECT_EQ(memo.toPlainText(), taken);
            // Key by key, each refused letter beeps once (2 beeps); an entry of the whole text at
            // once beeps once for the lot.
            EXPECT_EQ(beeper.beeps, way.keyByKey ? 2 : 1);
            if (way.keyByKey) test::SaveScreenshot(*form, QStringLiteral("TestForm-typed-") + field.name);

            form->bSaveClick();
            ASSERT_EQ(form->result(), QDialog::Accepted);
            const TBodyBytes bodyBytes = body.Encode();
            const TTestBytes testBytes = test.Encode();
            const auto* block =
                reinterpret_cast<const char*>(field.ofTheTest ? testBytes.data() : bodyBytes.data());
            // stored.size()+1 bytes are compared, so the terminating zero is checked too.
            EXPECT_EQ(std::string(block + field.offset, stored.size() + 1), stored + '\0');
            if (std::string(field.name) == "eSupplier") {
                // The remembered supplier is written to the ini in the same single-byte form,
                // followed by "\r\n".
                EXPECT_NE(FileText(root + "/zelplus.ini").find("LAST_SUPPLIER=" + stored + "\r\n"),
                          std::string::npos);
            }
            // A form reopened over the stored blocks shows the same text again, so storing and
            // loading round-trip.
            EXPECT_EQ(Get<QPlainTextEdit>(*Open(), field.name).toPlainText(), taken);
        }
    }
}

// A refused letter takes no room: near the typing limit the letters that fit still go in, and
// the rest stops at the limit.
TEST_F(TestFormTest, RefusedLettersTakeNoRoomInALimitedNote) {
    const QString offered = QString::fromUtf8("\u0141\u00F3d\u017A \u20AC5");
    for (const test::TextEntryWay& way : test::TextEntryWays()) {
        SCOPED_TRACE(way.name);
        auto form = Open();
        auto& note = Get<QPlainTextEdit>(*form, "eTestNote");
        // 60 letters leave little room below the note's limit.
        note.setPlainText(QString(60, u'n'));
        note.setFocus();
        note.moveCursor(QTextCursor::End);
        RecordingBeeper beeper;
        way.enter(&note, offered);
        // The refused letter before "ód" takes no room, and nothing after "d" is taken.
        EXPECT_EQ(note.toPlainText(), QString(60, u'n') + QString::fromUtf8("\u00F3d"));
        EXPECT_GE(beeper.beeps, 1);
    }
}

// ---- Behaviour ----------------------------------------------------------------------------

TEST_F(TestFormTest, EnterMovesToTheNextFieldWithoutSaving) {
    auto form = Open();
    // The form opens with the focus on the first reading.
    ASSERT_TRUE(Edit(*form, "eAlkalinity").hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The move happens on a later event, so events are processed before checking where the focus
    // is.
    QApplication::processEvents();
    EXPECT_TRUE(Edit(*form, "ePH").hasFocus());

    // Enter in the volume units combo moves on to the next field rather than saving.
    Get<QComboBox>(*form, "eVolMetric").setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(Edit(*form, "eWidth").hasFocus());

    Get<widgets::TDateEdit>(*form, "eDate").setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(Get<QLineEdit>(*form, "eTime").hasFocus());
    // Keypad Enter (Key_Enter) moves on just as Return does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QApplication::processEvents();
    EXPECT_TRUE(Get<QPlainTextEdit>(*form, "eTestNote").hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // a memo starts a new line
    QApplication::processEvents();
    EXPECT_TRUE(Get<QPlainTextEdit>(*form, "eTestNote").hasFocus());
    EXPECT_EQ(Get<QPlainTextEdit>(*form, "eTestNote").toPlainText(), "\n");

    Get<QTabWidget>(*form, "PageControl").setCurrentIndex(1);
    // On the second page, Enter on a check box moves the focus on without toggling the dialog's
    // result.
    Get<QCheckBox>(*form, "dbchClear").setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(Get<QCheckBox>(*form, "cCloudy").hasFocus());
    QRadioButton& oxidizer = Get<QRadioButton>(*form, "dbgrOxidizerItem0");
    oxidizer.setFocus();
    QTest::keyClick(&oxidizer, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(Get<QCheckBox>(*form, "dbchChlorine").hasFocus()); // out of the group, as Tab goes

    // After all these Enter presses the form is still open and not accepted, and no box has been
    // shown.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(TestFormTest, UpdateEnablesGreysWithoutChangingValues) {
    // Chlorine use starts set, so the click on dbchChlorine below clears it.
    test.chlorineUsed = true;
    auto form = Open();
    QCheckBox& clear = Get<QCheckBox>(*form, "dbchClear");
    QCheckBox& cloudy = Get<QCheckBox>(*form, "cCloudy");
    cloudy.setChecked(true);
    // Checking "clear" greys the water-condition boxes, but cloudy, checked just before, keeps its
    // tick and is stored as true.
    QTest::mouseClick(&clear, Qt::LeftButton);
    for (const char* name : {"cCloudy", "cGreen", "cOdorous", "cFoaming", "cAlgae", "cHair"})
        EXPECT_FALSE(Get<QCheckBox>(*form, name).isEnabled()) << name;
    QGroupBox& stains = Get<QGroupBox>(*form, "dbgrStains");
    QGroupBox& organic = Get<QGroupBox>(*form, "dbgrOrganic");
    EXPECT_TRUE(stains.isEnabled());
    // Choosing item 1 of the organic group greys the stains group.
    QTest::mouseClick(&Get<QRadioButton>(*form, "dbgrOrganicItem1"), Qt::LeftButton);
    EXPECT_FALSE(stains.isEnabled());
    EXPECT_TRUE(organic.isEnabled());
    // Checking dbchClean greys the organic group in turn.
    QTest::mouseClick(&Get<QCheckBox>(*form, "dbchClean"), Qt::LeftButton);
    EXPECT_FALSE(organic.isEnabled());
    // The click clears chlorine use, which greys its product group and is stored as false.
    QTest::mouseClick(&Get<QCheckBox>(*form, "dbchChlorine"), Qt::LeftButton);
    EXPECT_FALSE(Get<QGroupBox>(*form, "dbgrChlorine").isEnabled());
    // Changing the length unit updates both linked unit displays.
    Get<QComboBox>(*form, "eMetric").setCurrentIndex(1);
    EXPECT_EQ(Get<QLineEdit>(*form, "Edit1").text(), "Foot");
    EXPECT_EQ(Get<QLineEdit>(*form, "Edit2").text(), "Foot");

    // Greyed controls still store their values: cloudy stays true and the stain type keeps its
    // setting.
    Edit(*form, "eVolume").SetValue(1000);
    form->StoreFields();
    EXPECT_TRUE(test.clear);
    EXPECT_TRUE(test.cloudy);
    EXPECT_EQ(test.stainType, 1);
    EXPECT_FALSE(test.chlorineUsed);
}

TEST_F(TestFormTest, ChloraminesFollowTheChlorineReadings) {
    auto form = Open();
    // 1.5 total with 2 free would give -0.5; the field shows 0 when it is entered.
    Edit(*form, "eTotalChlorine").SetValue(1.5L);
    Edit(*form, "eFree").SetValue(2);
    Edit(*form, "eChloramines").setFocus();
    EXPECT_EQ(Edit(*form, "eChloramines").Value(), 0);

    // Save recomputes them, also when the field was never entered after a change.
    Edit(*form, "eVolume").SetValue(1000);
    // The total is changed while focused elsewhere and chloramines is never entered, yet Save must
    // store 3.5 - 1 = 2.5.
    Edit(*form, "eTotalChlorine").setFocus();
    Edit(*form, "eTotalChlorine").SetValue(3.5L);
    Edit(*form, "eFree").SetValue(1);
    form->bSaveClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(test.chloramines, 2.5L);
}

TEST_F(TestFormTest, BadTimeWarnsBeforeAnythingIsWritten) {
    WriteLastSupplier("Old Supplier");
    body.note = "kept";
    test.supplier = "Aqua";
    auto form = Open();
    Edit(*form, "eVolume").SetValue(1000);
    Get<QPlainTextEdit>(*form, "eBodyNote").setPlainText("changed");
    Get<QPlainTextEdit>(*form, "eSupplier").setPlainText("New Supplier");
    Get<QTabWidget>(*form, "PageControl").setCurrentIndex(1);
    // The time is bad while the other page is shown, so the warning has to bring back the page
    // that holds it.
    Get<QLineEdit>(*form, "eTime").setText("12:7x");
    form->bSaveClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Time: '12:7x' is not a valid time");
    EXPECT_TRUE(Get<QLineEdit>(*form, "eTime").hasFocus());
    EXPECT_EQ(Get<QTabWidget>(*form, "PageControl").currentIndex(), 0);
    // None of the note, the supplier in the block or the remembered supplier is written: the time
    // check runs before anything is stored.
    EXPECT_EQ(body.note, "kept");
    EXPECT_EQ(test.supplier, "Aqua");
    EXPECT_EQ(ReadLastSupplier(), "Old Supplier");
    EXPECT_TRUE(form->isVisible());

    Get<QLineEdit>(*form, "eTime").clear(); // an empty time is midnight
    form->bSaveClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(test.time, 0);
    // Once a save succeeds, the new supplier is remembered.
    EXPECT_EQ(ReadLastSupplier(), "New Supplier");
}

TEST_F(TestFormTest, SaveRemembersOnlyANonBlankSupplierWholeWithItsLineBreaks) {
    WriteLastSupplier("Old Supplier");
    auto form = Open();
    Edit(*form, "eVolume").SetValue(1000);
    // A supplier of blanks and a line break counts as blank and does not replace the memory.
    Get<QPlainTextEdit>(*form, "eSupplier").setPlainText(" \n ");
    form->bSaveClick();
    EXPECT_EQ(ReadLastSupplier(), "Old Supplier");

    const QString longSupplier = "Pool Shop\n" + QString(140, u'p');
    auto again = Open();
    Edit(*again, "eVolume").SetValue(1000);
    Get<QPlainTextEdit>(*again, "eSupplier").setPlainText(longSupplier);
    again->bSaveClick();
    // The memory keeps all 140 p's with "\r\n", while the test block holds only the first 127
    // characters.
    EXPECT_EQ(ReadLastSupplier(), "Pool Shop\r\n" + std::string(140, 'p'));
    EXPECT_EQ(test.supplier, ("Pool Shop\r\n" + std::string(140, 'p')).substr(0, 127));
}

TEST_F(TestFormTest, WaterTestResultsWritesThePageOfTheUnsavedEntriesAndStaysOpen) {
    std::error_code ignored;
    // An earlier result file is removed, so the checks below can only find this write.
    fs::remove(ResultFilePath(), ignored);
    auto form = Open();
    Edit(*form, "eVolume").SetValue(45000);
    Get<QPlainTextEdit>(*form, "eBodyNote").setPlainText("Garden pool");
    Edit(*form, "ePH").SetValue(7.9L);
    Edit(*form, "eAlkalinity").SetValue(60);
    QTest::mouseClick(&Get<QPushButton>(*form, "bShowRes"), Qt::LeftButton);
    // The button leaves the form open and not accepted, and the page comes from the unsaved
    // entries.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    const std::string html = FileText(ResultFilePath());
    EXPECT_NE(html.find("Garden pool"), std::string::npos);
    EXPECT_NE(html.find("Ann Owner"), std::string::npos);
    // The written page is handed to the shell once, by its local path.
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0].toLocalFile().toStdString(), ResultFilePath());
    EXPECT_TRUE(boxes.shown.empty());
}

// Without a private temporary folder there is no result path: "Water Test Results" says so and
// writes nothing anywhere, the caller's blocks included.
TEST_F(TestFormTest, WaterTestResultsWithoutAResultPathRefusesWithABox) {
    // With no result path, the button must refuse rather than write somewhere else.
    params.resultPath.clear();
    body.note = "as stored";
    auto form = Open();
    Edit(*form, "eVolume").SetValue(45000);
    Get<QPlainTextEdit>(*form, "eBodyNote").setPlainText("typed");
    QTest::mouseClick(&Get<QPushButton>(*form, "bShowRes"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Error");
    EXPECT_EQ(boxes.shown[0].text,
              "The result page cannot be written: no private temporary folder could be made for it.");
    EXPECT_EQ(boxes.shown[0].icon, platform::MessageIcon::Error);
    EXPECT_TRUE(shell.opened.empty());
    // The typed note is not stored into the caller's block.
    EXPECT_EQ(body.note, "as stored");
    // No page is written under the bare file name in the working folder.
    EXPECT_FALSE(fs::exists("zelreslt.htm"));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(TestFormTest, HelpByKeyAndButton) {
    auto form = Open();
    // F1 and the Help button must open the same target, one shell call each.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTest::mouseClick(&Get<QPushButton>(*form, "bHLP"), Qt::LeftButton);
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_TRUE(shell.opened[0].toLocalFile().endsWith("zel_plus.chm") ||
                shell.opened[0].toLocalFile().contains("help"));
    EXPECT_EQ(shell.opened[0], shell.opened[1]);
}

// ---- Openers ---------------------------------------------------------------------------------

// Runs `act` on the opened form once the window system shows it and has made it the active
// window (keys sent before that, on a real X server, meet a window the user could not type in),
// in its modal loop; gives what the opener gives.
bool WithShownForm(bool (*opener)(const TCallTestParams&), const TCallTestParams& params,
                   const std::function<void(TfTestForm&)>& act) {
    // Polls every 5 ms, because the opener does not return until its modal loop ends; the timer
    // fires inside that loop.
    QTimer whenShown;
    whenShown.setInterval(5);
    QObject::connect(&whenShown, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TfTestForm*>(QApplication::activeModalWidget());
        // Waits until the form is the active modal widget, exposed and active, which are the
        // conditions under which keys reach it.
        if (!form || !form->windowHandle() || !form->windowHandle()->isExposed() || !form->isActiveWindow())
            return;
        // Stopped before act, so act runs once; act must close the form, otherwise the opener
        // never returns.
        whenShown.stop();
        act(*form);
    });
    whenShown.start();
    return opener(params);
}

// Runs `inspect` on the opened form once its modal loop runs, then presses `button`.
bool RunOpener(bool (*opener)(const TCallTestParams&), const TCallTestParams& params,
               const std::function<void(TfTestForm&)>& inspect, const char* button) {
    return WithShownForm(opener, params, [&](TfTestForm& form) {
        inspect(form);
        // The pressed button has to close the form, for example bCancel or bSave, for the opener
        // to return.
        form.findChild<QPushButton*>(button)->click();
    });
}

// The widgets that Tab visits from the focused one until it comes back there (at most 60).
QStringList TabCycle(QWidget& form) {
    QStringList visited;
    QWidget* start = form.focusWidget();
    // With nothing focused there is no start to come back to, so the cycle is empty.
    if (!start) return visited;
    // The 60-press cap stops the loop if the focus never returns; the start is listed once, as the
    // first entry.
    for (int i = 0; i < 60; ++i) {
        QWidget* focused = form.focusWidget();
        visited << (focused ? focused->objectName() : QStringLiteral("(none)"));
        // When nothing is focused, the Tab goes to the form itself, and "(none)" marks that step.
        QTest::keyClick(focused ? focused : &form, Qt::Key_Tab);
        if (form.focusWidget() == start) break;
    }
    return visited;
}

// Typing goes somewhere from the start: the form opens on the first control of its tab order
// (the body kind's chosen button), and Tab runs through the form in its order and back.
TEST_F(TestFormTest, TheBodyFormsOpenOnTheirFirstControlAndTabInOrder) {
    // Kind 2 makes the third radio of the kind group the chosen one, which is where the focus
    // starts.
    body.kind = 2;
    const QString bodyPart = "dbgrBodyItem2 eVolume eVolMetric eWidth eMetric eLength eDepth eBodyNote";
    // qt_tabwidget_tabbar is the object name Qt gives the tab bar of a QTabWidget; only the first
    // page's fields come after it.
    const QString testPart = "qt_tabwidget_tabbar eAlkalinity ePH eHardness eCopper eIron eTDS eORP "
                             "eTotalChlorine eFree eChloramines eBromine eCyanuric eAcid eTemperature "
                             "dbgrCelsiusItem0 eDate eTime eTestNote eSupplier";
    struct Case {
        const char* name;
        bool (*opener)(const TCallTestParams&);
        QString cycle;
    };
    const std::vector<Case> cases = {
        {"EditBodyOnly", &EditBodyOnly, bodyPart + " bSave bCancel bHLP"},
        {"EditNewBodyAndTest", &EditNewBodyAndTest,
         bodyPart + " " + testPart + " bSave bCancel bShowRes bHLP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList cycle;
        RunOpener(
            c.opener, params, [&](TfTestForm& form) { cycle = TabCycle(form); }, "bCancel");
        EXPECT_EQ(cycle.join(u' '), c.cycle);
    }
}

// Enter and keypad Enter press a button that Tab has brought the focus to, as Space does: in
// the body-only form and in the test form alike.
TEST_F(TestFormTest, EnterOnAFocusedButtonPressesIt) {
    // A valid stored volume lets Save pass without typing anything.
    body.volume = 45000;
    enum class Effect { Saved, Cancelled, Help, Results };
    struct Case {
        const char* name;
        bool (*opener)(const TCallTestParams&);
        const char* button;
        Effect effect;
    };
    const Case cases[] = {
        {"body-only Save", &EditBodyOnly, "bSave", Effect::Saved},
        {"body-only Cancel", &EditBodyOnly, "bCancel", Effect::Cancelled},
        {"body-only Help", &EditBodyOnly, "bHLP", Effect::Help},
        {"test form Save", &EditNewBodyAndTest, "bSave", Effect::Saved},
        {"test form Cancel", &EditNewBodyAndTest, "bCancel", Effect::Cancelled},
        {"test form Help", &EditNewBodyAndTest, "bHLP", Effect::Help},
        {"test form Water Test Results", &EditNewBodyAndTest, "bShowRes", Effect::Results},
    };
    for (const Case& c : cases) {
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Enter ? ", keypad Enter" : ", Enter"));
            shell.opened.clear();
            bool reached = false, stillOpen = false;
            const bool saved = WithShownForm(c.opener, params, [&](TfTestForm& form) {
                auto* button = form.findChild<QPushButton*>(c.button);
                // Up to 80 Tabs to reach the button; reached records whether the focus ever got
                // there.
                for (int i = 0; i < 80 && form.focusWidget() != button; ++i)
                    QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
                reached = form.focusWidget() == button;
                if (reached) QTest::keyClick(button, key, modifiers);
                QApplication::processEvents();
                stillOpen = form.isVisible();
                // Help and Results leave the form open, so it is rejected here to let the opener
                // return.
                if (stillOpen) form.reject();
            });
            ASSERT_TRUE(reached);
            // The opener reports a save only for the Save button.
            EXPECT_EQ(saved, c.effect == Effect::Saved);
            EXPECT_EQ(stillOpen, c.effect == Effect::Help || c.effect == Effect::Results);
            if (c.effect == Effect::Help) {
                ASSERT_EQ(shell.opened.size(), 1u);
                EXPECT_TRUE(shell.opened[0].toLocalFile().contains("help"));
            } else if (c.effect == Effect::Results) {
                ASSERT_EQ(shell.opened.size(), 1u);
                EXPECT_EQ(shell.opened[0].toLocalFile().toStdString(), ResultFilePath());
            } else {
                EXPECT_TRUE(shell.opened.empty());
            }
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
}

TEST_F(TestFormTest, OpenersPrefillTheSupplierAndSetTheFocus) {
    // The remembered supplier holds "\r\n", which the field shows as "\n".
    WriteLastSupplier("Pool Shop\r\nMain St");
    test.supplier = "Own Supplier";
    struct Case {
        const char* name;
        bool (*opener)(const TCallTestParams&);
        QString supplier;
        bool readingFocused;
    };
    // A new test is prefilled from the memory, while an existing test shows its own supplier; the
    // form with a new body opens on the body part, not on a reading.
    const std::vector<Case> cases = {
        {"EditNewBodyAndTest", &EditNewBodyAndTest, "Pool Shop\nMain St", false},
        {"EditNewTest", &EditNewTest, "Pool Shop\nMain St", true},
        {"EditExistingTest", &EditExistingTest, "Own Supplier", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString supplier, caption;
        bool focused = false, pagesShown = false;
        const bool saved = RunOpener(
            c.opener, params,
            [&](TfTestForm& form) {
                supplier = form.findChild<QPlainTextEdit*>("eSupplier")->toPlainText();
                caption = form.windowTitle();
                focused = form.focusWidget() == form.findChild<TZlCalcEdit*>("eAlkalinity");
                pagesShown = form.findChild<QTabWidget*>("PageControl")->isVisible();
            },
            "bCancel");
        EXPECT_FALSE(saved);
        EXPECT_EQ(supplier, c.supplier);
        EXPECT_EQ(caption, "Enter new TEST");
        EXPECT_EQ(focused, c.readingFocused);
        EXPECT_TRUE(pagesShown);
    }
    EXPECT_EQ(test.supplier, "Own Supplier"); // Cancel stores nothing
}

TEST_F(TestFormTest, BodyOnlyShowsNoTestPartAndSavesOnlyTheBody) {
    test.supplier = "untouched";
    body.volume = 5000;
    // Both start true, so a check that never runs cannot pass by default.
    bool pagesShown = true, resultsShown = true;
    int height = 0, buttonsTop = 0;
    const bool saved = RunOpener(
        &EditBodyOnly, params,
        [&](TfTestForm& form) {
            pagesShown = form.findChild<QTabWidget*>("PageControl")->isVisible();
            resultsShown = form.findChild<QPushButton*>("bShowRes")->isVisible();
            height = form.height();
            buttonsTop = form.findChild<QWidget*>("panButtons")->y();
            // Kind 2 with an emptied note saves the note as that kind's name.
            SetRadioItemIndex(*form.findChild<QGroupBox*>("dbgrBody"), 2);
            form.findChild<QPlainTextEdit*>("eBodyNote")->clear();
        },
        "bSave");
    EXPECT_TRUE(saved);
    EXPECT_FALSE(pagesShown);
    EXPECT_FALSE(resultsShown);
    // The body-only form is 250 pixels shorter: a height of 183, with the buttons moved up by the
    // same 250 to 149.
    EXPECT_EQ(height, 433 - 250);
    EXPECT_EQ(buttonsTop, 399 - 250);
    EXPECT_EQ(body.kind, 2);
    EXPECT_EQ(body.note, "Pond");
    // Only the body is saved, and the test block keeps its supplier.
    EXPECT_EQ(test.supplier, "untouched");
}

TEST_F(TestFormTest, TheBodyOnlyFormOpensCentredOnTheMainWindow) {
    QWidget mainWindow;
    // A main window is shown and made active first, so both forms have a window to centre on.
    mainWindow.setGeometry(120, 90, 596, 469);
    mainWindow.show();
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    // Both forms stand centred on the same main window (where exactly depends on the frame the
    // window system gives it), so their centres meet.
    QRect full, bodyOnly;
    RunOpener(
        &EditNewBodyAndTest, params, [&](TfTestForm& form) { full = form.geometry(); }, "bCancel");
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    RunOpener(
        &EditBodyOnly, params, [&](TfTestForm& form) { bodyOnly = form.geometry(); }, "bCancel");
    EXPECT_EQ(bodyOnly.height(), full.height() - 250);
    const QPoint offCentre = bodyOnly.center() - full.center();
    // QRect::center rounds down, so one pixel of slack is allowed between the two centres.
    EXPECT_LE(offCentre.manhattanLength(), 1) << offCentre.x() << ", " << offCentre.y();
}

// The readings and the date have the flat look: a square frame of one pixel in the
// window-frame colour, the field's own colour right inside it, focused or not. The body's
// fields keep the style's 3-D border.
bool LooksFlat(QLineEdit& field) {
    const QImage shown = field.grab().toImage();
    // The frame colour is the palette's Shadow, and the inside is Base.
    const QRgb frame = field.palette().color(QPalette::Active, QPalette::Shadow).rgb();
    const QRgb inside = field.palette().color(QPalette::Base).rgb();
    const int right = shown.width() - 1, bottom = shown.height() - 1;
    // The four corners and the middle of the left and top edges must all have the frame colour.
    const QPoint edges[] = {{0, 0},          {right, 0},      {0, bottom},
                            {right, bottom}, {0, bottom / 2}, {right / 2, 0}};
    for (const QPoint& at : edges)
        if (shown.pixel(at) != frame) return false;
    // One pixel inside the frame on the left and at the top must have the field's own colour,
    // which shows the frame is a single pixel wide.
    return shown.pixel(1, bottom / 2) == inside && shown.pixel(right / 2, 1) == inside;
}

TEST_F(TestFormTest, TheReadingsAndTheDateAreFlat) {
    auto form = Open();
    for (const char* name :
         {"eDate", "eAlkalinity", "ePH", "eHardness", "eCopper", "eIron", "eTDS", "eORP", "eTotalChlorine",
          "eFree", "eChloramines", "eBromine", "eCyanuric", "eAcid", "eTemperature"}) {
        auto& field = Get<QLineEdit>(*form, name);
        EXPECT_EQ(field.height(), 21) << name; // no auto-size: the design's height
        EXPECT_TRUE(LooksFlat(field)) << name;
        field.setFocus();
        EXPECT_TRUE(LooksFlat(field)) << name << " focused";
    }
    // The body's fields keep the style's border, so they must fail the flat test.
    for (const char* name : {"eVolume", "eWidth", "eLength", "eDepth"})
        EXPECT_FALSE(LooksFlat(Get<QLineEdit>(*form, name))) << name;
}

// Every caption on the Characteristics page shows whole in the fonts at hand: no text wider
// than its control, no control past its group's edge, no two side by side overlapping, and the
// radio circles of a group one below the other.
TEST_F(TestFormTest, TheCharacteristicsPageShowsEveryTextWhole) {
    auto form = Open();
    form->findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
    QWidget* page = form->findChild<QWidget*>("TabSheet2");
    ASSERT_NE(page, nullptr);
    // The radio indicator's height, which is the least a radio button may be to show its circle
    // whole.
    const int circle = form->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight);
    for (QWidget* control : page->findChildren<QWidget*>()) {
        const std::string name = control->objectName().toStdString();
        const QRect place = control->geometry();
        // Each control lies inside its parent, whether that parent is the page or a group.
        EXPECT_TRUE(control->parentWidget()->rect().contains(place)) << name;
        if (qobject_cast<QAbstractButton*>(control)) {
            EXPECT_LE(control->sizeHint().width(), place.width()) << name;
        }
        if (qobject_cast<QRadioButton*>(control)) {
            EXPECT_GE(place.height(), circle) << name;
        }
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // A wrapping label needs its height for the width it has, while any other label needs
            // its size hint in both directions.
            const int needed =
                label->wordWrap() ? label->heightForWidth(place.width()) : label->sizeHint().height();
            EXPECT_LE(needed, place.height()) << name;
            if (!label->wordWrap()) {
                EXPECT_LE(label->sizeHint().width(), place.width()) << name;
            }
        }
        // The overlap check covers only the page's direct children, and only when the control
        // itself is one of them.
        for (QWidget* other : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->parentWidget() == page && other != control) {
                EXPECT_FALSE(place.intersects(other->geometry()))
                    << name << " and " << other->objectName().toStdString();
            }
        }
    }
}

// ---- What the user sees ----------------------------------------------------------------------

TEST_F(TestFormTest, ScreenshotsOfBothPages) {
    body.kind = 0;
    body.width = 5;
    body.length = 10;
    body.depth = 1.5L;
    body.volume = 75000;
    body.note = "Back garden pool\r\nheated May to September";
    test.date = 46183; // 10 June 2026
    // 14:30 as a fraction of a day.
    test.time = 14.5 / 24;
    // The 14 readings are assigned in the order of the fields array below.
    const long double readings[] = {90, 7.6L, 220, 0.1L, 0.05L, 800, 680, 2.5L, 2, 0.5L, 0, 35, 1.5L, 26.5L};
    long double* fields[] = {&test.alkalinity,   &test.pH,          &test.hardness, &test.copper,
                             &test.iron,         &test.tds,         &test.orp,      &test.totalChlorine,
                             &test.freeChlorine, &test.chloramines, &test.bromine,  &test.cyanuric,
                             &test.acidDemand,   &test.temperature};
    for (std::size_t i = 0; i < std::size(readings); ++i)
        *fields[i] = readings[i];
    test.celsius = 1;
    test.cloudy = true;
    test.chlorineUsed = true;
    test.stainsClean = true;
    test.chlorineProduct = 1;
    test.sanitizer = 2;
    test.shock = 2;
    test.oxidizer = 3;
    test.supplier = "Aqua Supplies Ltd\r\n4 Mill Lane";
    test.testNote = "after the storm";
    // Skipped before any form opens when no screenshot folder is set.
    if (test::ScreenshotFolder().isEmpty())
        GTEST_SKIP() << "set ZEL_SCREENSHOTS to a folder to keep the pictures";
    auto form = Open();
    EXPECT_TRUE(test::SaveScreenshot(*form, "TestFormParameters"));
    form->findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
    EXPECT_TRUE(test::SaveScreenshot(*form, "TestFormCharacteristics"));
    // With no test block the form opens body only, with tag 0.
    params.test = nullptr;
    auto bodyOnly = Open(0);
    EXPECT_TRUE(test::SaveScreenshot(*bodyOnly, "TestFormBodyOnly"));
}

} // namespace
