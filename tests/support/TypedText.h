#pragma once

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>
#include <vector>

// The ways a user's text reaches an entry field, for tests of what the field takes.
namespace test {

// One key per character, each carrying its character as the key's text, as a keyboard layout
// with that letter sends it. (QTest::keyClicks passes only Latin-1: it drops every other letter
// before the widget sees it.)
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

// Ctrl+V with the text on the clipboard.
inline void PasteText(QWidget* widget, const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}

// The whole text committed at once by an input method (a compose sequence, an IME).
inline void CommitText(QWidget* widget, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(widget, &commit);
}

struct TextEntryWay {
    const char* name;
    std::function<void(QWidget*, const QString&)> enter;
    bool keyByKey; // each refused letter is a refusal of its own
};

inline const std::vector<TextEntryWay>& TextEntryWays() {
    static const std::vector<TextEntryWay> ways = {{"typed", TypeText, true},
                                                   {"pasted", PasteText, false},
                                                   {"committed by an input method", CommitText, false}};
    return ways;
}

} // namespace test
