/*
 * Keys, pasted text and committed input-method text pass through StorableInput, which drops
 * letters the code page lacks, and then through WithinRoom, which trims the rest to what Room says
 * still fits. Room counts the memo's text as stored, less the selection that the insertion will
 * replace. With maxLength_ at 0 only the letter filter applies.
 */
#include "LimitedMemo.h"

#include "StorableInput.h"
#include "TestFieldText.h"

#include <QKeyEvent>
#include <QMimeData>

TLimitedMemo::TLimitedMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
}

qsizetype TLimitedMemo::Room() const {
    // QTextCursor gives breaks in a selection as U+2029; turned into LF they count as two stored
    // characters, like the rest of the text.
    const QString selected = textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
    return maxLength_ - (StoredLength(toPlainText()) - StoredLength(selected));
}

QString TLimitedMemo::WithinRoom(const QString& text) const {
    if (maxLength_ == 0) return text;
    qsizetype room = Room();
    qsizetype kept = 0;
    // Keeps a prefix and stops at the first character that does not fit: with room 2, "x\ny" keeps
    // only "x", since the LF needs 2 even though the "y" would fit.
    while (kept < text.size()) {
        const qsizetype width = text[kept] == u'\n' ? 2 : 1;
        if (width > room) break;
        room -= width;
        ++kept;
    }
    return text.left(kept);
}

void TLimitedMemo::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = event->text();
    const bool inserts =
        lineBreak || (!typed.isEmpty() && typed[0].unicode() >= u' ' && typed[0] != QChar(0x7F));
    if (inserts && !lineBreak) {
        const QString taken = StorableInput(typed);
        if (taken != typed) {
            event->accept();
            insertPlainText(WithinRoom(taken));
            return;
        }
    }
    // Control chords are shortcuts and pass through; any other inserting key is swallowed when it
    // would overrun the limit.
    if (maxLength_ > 0 && inserts && !(event->modifiers() & Qt::ControlModifier) &&
        Room() < (lineBreak ? 2 : typed.size())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TLimitedMemo::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString pasted = source->text();
    pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    insertPlainText(WithinRoom(StorableInput(pasted)));
}

void TLimitedMemo::inputMethodEvent(QInputMethodEvent* event) {
    const QString committed = event->commitString();
    const QString taken = isReadOnly() ? committed : WithinRoom(StorableInput(committed));
    if (taken == committed) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // The preedit, attributes and replacement range are copied, so the only change is the trimmed
    // commit string.
    QInputMethodEvent storable(event->preeditString(), event->attributes());
    storable.setCommitString(taken, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&storable);
    event->setAccepted(storable.isAccepted());
}
