#pragma once

#include <QString>
#include <QValidator>

// What an entry field of a stored text takes: the stored texts are Windows-1252, so a letter the
// code page has no byte for is refused where it is typed or pasted, with a beep, and what the
// field shows is what is stored.

// The part of `offered` that the field takes; beeps when anything was refused.
QString StorableInput(const QString& offered);

// For a line edit of a stored text: every way text comes in (keys, paste, drop, an input
// method) passes here; a refused letter is taken out and the rest stays, the cursor after it.
class TStorableTextValidator final : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
};
