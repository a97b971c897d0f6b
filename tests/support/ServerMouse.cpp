#include "ServerMouse.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace test {

namespace {

Display* ServerDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    // Qt's own connection keeps the fake events in order with Qt's requests; a connection of
    // our own stands in where Qt was built without Xlib.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->display()) return x11->display();
    static Display* own = XOpenDisplay(nullptr);
    return own;
}

// Counts the mouse events of one kind that come from the window system while it lives.
class MouseEventCounter : public QObject {
public:
    MouseEventCounter(QEvent::Type type, QPoint global) : type_(type), global_(global) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~MouseEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Runs the event loop until one came, for at most two seconds.
    bool Wait() {
        const QDeadlineTimer deadline(2000);
        while (!seen_ && !deadline.hasExpired())
            QTest::qWait(5);
        // What the same input still queued (a double-click after its press) is handled too.
        QCoreApplication::processEvents();
        return seen_;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_ && event->spontaneous()) {
            // A move counts only once it reaches the target; the server may send steps on the way.
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            if (type_ != QEvent::MouseMove || mouse->globalPosition().toPoint() == global_) seen_ = true;
        }
        return false;
    }

private:
    QEvent::Type type_;
    QPoint global_;
    bool seen_ = false;
};

bool Send(QEvent::Type type, QPoint global, bool press) {
    Display* display = ServerDisplay();
    if (!display) return false;
    MouseEventCounter counter(type, global);
    XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
    if (type != QEvent::MouseMove) XTestFakeButtonEvent(display, Button1, press ? True : False, CurrentTime);
    XSync(display, False);
    return counter.Wait();
}

} // namespace

bool ServerMouseAvailable() {
    Display* display = ServerDisplay();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return display && XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
}

bool ServerMouseMove(QPoint global) {
    return Send(QEvent::MouseMove, global, false);
}

bool ServerMousePress(QPoint global) {
    return Send(QEvent::MouseButtonPress, global, true);
}

bool ServerMouseRelease(QPoint global) {
    return Send(QEvent::MouseButtonRelease, global, false);
}

bool ServerMouseClick(QPoint global) {
    return ServerMousePressAndRelease({{}, global, global});
}

bool ServerMouseDoubleClick(QPoint global) {
    return ServerMouseClick(global) && ServerMouseClick(global);
}

bool ServerMousePressAndRelease(const MouseSpot& spot) {
    const bool pressed = ServerMousePress(spot.press);
    return ServerMouseRelease(spot.release) && pressed;
}

QPoint GlobalCentre(const QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace test
