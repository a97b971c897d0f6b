#pragma once

#include <QPoint>
#include <QString>

class QWidget;

// The left mouse button as a user works it: the pointer moved and the button pressed and released
// through the X server (its XTEST extension), so that the events reach the program the way real
// ones do, with the server's grab of a pressed button, Qt's choice of the widget under the
// pointer and its own double-click detection. Only on the xcb platform; a case that needs it
// skips elsewhere.
namespace test {

// True on the xcb platform when the server offers the extension.
bool ServerMouseAvailable();

// Each moves the pointer to `global` (screen coordinates) first, then returns once Qt has taken
// in the events the server sent for it; false when none came within two seconds (the pointer was
// over no window of the program, say).
bool ServerMouseMove(QPoint global);
bool ServerMousePress(QPoint global);
bool ServerMouseRelease(QPoint global);
bool ServerMouseClick(QPoint global);
// Two clicks at once, as Qt counts a double-click.
bool ServerMouseDoubleClick(QPoint global);

// A press and the release that ends it, perhaps elsewhere, named for a case's messages.
struct MouseSpot {
    QString name;
    QPoint press;
    QPoint release;
};
bool ServerMousePressAndRelease(const MouseSpot& spot);

// Where the centre of `widget` is on the screen.
QPoint GlobalCentre(const QWidget* widget);

} // namespace test
