#include "StorableInput.h"

#include "platform/Beep.h"
#include "platform/Cp1252.h"

QString StorableInput(const QString& offered) {
    QString taken = platform::Cp1252Only(offered);
    if (taken.size() != offered.size()) platform::MessageBeep();
    return taken;
}

QValidator::State TStorableTextValidator::validate(QString& input, int& position) const {
    const QString taken = platform::Cp1252Only(input);
    if (taken.size() == input.size()) return Acceptable;
    position = static_cast<int>(platform::Cp1252Only(input.left(position)).size());
    input = taken;
    // The line edit shows the input as returned here: the refused letter never appears.
    platform::MessageBeep();
    return Acceptable;
}
