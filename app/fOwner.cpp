/*
 * Edits the owner block of six text lines and two settings in a fixed-size modal dialog.
 * LoadParameters fills the fields from the stored Windows-1252 text when the dialog is built. The
 * first button writes them back through OwnerText, which produces exactly six CR LF lines.
 * ownerLines_ lives from loading until done, and saving happens only while it exists. A key filter
 * on the dialog and its children sends F1 to help and turns Enter in the line edits and the
 * save-position box into Tab; Enter on the buttons goes to PressedByEnter.
 */
#include "app/fOwner.h"

#include "app/BrinovaAPI.h"
#include "app/ButtonKeys.h"
#include "app/FormPlacement.h"
#include "app/StorableInput.h"
#include "platform/Cp1252.h"
#include "ui_fOwner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QShowEvent>

namespace {

constexpr int kOwnerLineCount = 6;
constexpr std::uint8_t kSetupHelpTopic = 4;

} // namespace

QStringList OwnerLines(const QString& text) {
    // Accepts CR LF, CR or LF. A final break leaves an empty last piece, which is dropped below,
    // so "A\r\nB\r\n" gives two lines, not three.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString OwnerText(const QStringList& lines) {
    QString text;
    // Exactly six lines: missing ones are written empty and any past the sixth are dropped, so two
    // lines give "A\r\nB\r\n" followed by four bare CR LFs.
    for (int i = 0; i < kOwnerLineCount; ++i) {
        QString line = i < lines.size() ? lines[i] : QString();
        // A break inside a line would split it in two on the next load, so it becomes a space.
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

TfmOwner::TfmOwner(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TfmOwner>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // The owner block is stored as Windows-1252: each line takes only what it can hold.
    for (QLineEdit* edit : OwnerEdits())
        edit->setValidator(new TStorableTextValidator(edit));
    // Enter moves on in the owner block instead of pressing a button.
    for (QPushButton* button : {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TfmOwner::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TfmOwner::BitBtn3Click);
    // Key preview: the form sees every key of its controls first.
    installEventFilter(this);
    // Only children that exist at this point get the filter; a widget added later is not
    // previewed.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    FormCreate();
}

TfmOwner::~TfmOwner() = default;

QList<QLineEdit*> TfmOwner::OwnerEdits() const {
    return {ui->eName, ui->eAddr, ui->eAddr2, ui->eCity, ui->eState, ui->eCountry};
}

void TfmOwner::FormCreate() {
    LoadParameters();
}

void TfmOwner::FormClose() {
    ownerLines_.reset();
}

// accept and reject both end here, so the loaded lines are released whichever way the dialog
// closes.
void TfmOwner::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TfmOwner::LoadParameters() {
    ownerLines_ = std::make_unique<QStringList>(OwnerLines(platform::FromCp1252(ReadOwnerText())));
    const QList<QLineEdit*> edits = OwnerEdits();
    // OwnerEdits returns six edits, matching kOwnerLineCount, so the index stays in range; stored
    // lines past the sixth are not shown.
    for (int i = 0; i < kOwnerLineCount; ++i)
        edits[i]->setText(i < ownerLines_->size() ? (*ownerLines_)[i] : QString());
    ui->eSavePos->setChecked(ReadSavePosition());
    const bool useViewer = ReadUseViewer();
    ui->eInternal->setChecked(useViewer);
    ui->eDefault->setChecked(!useViewer);
    for (QLineEdit* edit : edits) {
        edit->setEnabled(true);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        edit->setPalette(palette);
    }
}

// Dereferences ownerLines_, which exists only between LoadParameters and done; BitBtn1Click checks
// it before calling.
void TfmOwner::SaveParameters() {
    ownerLines_->clear();
    for (const QLineEdit* edit : OwnerEdits())
        ownerLines_->append(edit->text());
    WriteOwnerText(platform::ToCp1252(OwnerText(*ownerLines_)));
    WriteSavePosition(ui->eSavePos->isChecked());
    WriteUseViewer(ui->eInternal->isChecked());
}

void TfmOwner::BitBtn1Click() {
    if (ownerLines_) SaveParameters();
    accept();
}

void TfmOwner::BitBtn3Click() {
    ShowHelpTopic(kSetupHelpTopic);
}

bool TfmOwner::FormKeyDown(QKeyEvent& key) {
    if (key.key() != Qt::Key_F1) return false;
    ShowHelpTopic(kSetupHelpTopic);
    return true;
}

bool TfmOwner::EnterNext(QKeyEvent& key) {
    if (!IsEnterKey(key)) return false;
    // A Tab of the form's own: the focus moves as Tab moves it, and the control it lands on
    // shows the focus mark as after Tab.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &tab);
    return true;
}

bool TfmOwner::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto& key = static_cast<QKeyEvent&>(*event);
    if (FormKeyDown(key)) return true;
    const bool movesOnWithEnter =
        watched == ui->eSavePos || OwnerEdits().contains(qobject_cast<QLineEdit*>(watched));
    if (movesOnWithEnter && EnterNext(key)) return true;
    if (PressedByEnter(watched, key, {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3})) return true;
    return QDialog::eventFilter(watched, event);
}

void TfmOwner::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) CentreOnOwnerWindow(*this);
}

void ShowParameters(QWidget* owner) {
    // Without an owner the active window parents the form; WA_DeleteOnClose deletes it once it
    // closes, so it must not be used after exec returns.
    auto* form = new TfmOwner(owner ? owner : QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->exec();
}
