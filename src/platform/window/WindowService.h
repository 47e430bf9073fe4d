#pragma once

#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace telvora::platform {

// What start-up applies to the window before it is first shown.
struct WindowOptions {
    bool titleBarHidden = true; // the screens that need one draw their own
    QSize size{1280, 720};
    QSize minimumSize{800, 450}; // logical pixels; the platform scales them
    QColor backgroundColor{0, 0, 0, 0};
    bool skipTaskbar = false;
    QString title = QStringLiteral("Telvora 2.0");
};

// The program's one window as screens and services see it: state, flags and
// the operations of a frameless window with custom title bars.
//
// One instance per process, installed by start-up with setInstance() and
// owned by it; instance() falls back to a harmless no-op window (which logs
// once) when nothing is installed, e.g. in tests that load screens without a
// window. QML reaches it as the singleton `WindowService` (import Telvora);
// install the instance before the first QML engine asks for it.
// Every operation is synchronous and runs on the UI thread.
class WindowService : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(WindowService)
    QML_SINGLETON
    Q_PROPERTY(bool maximized READ isMaximized NOTIFY maximizedChanged)
    Q_PROPERTY(bool minimized READ isMinimized NOTIFY minimizedChanged)
    Q_PROPERTY(bool fullScreen READ isFullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool alwaysOnTop READ isAlwaysOnTop NOTIFY alwaysOnTopChanged)
    Q_PROPERTY(bool skipTaskbar READ isSkipTaskbar NOTIFY skipTaskbarChanged)
    Q_PROPERTY(bool preventClose READ isPreventClose NOTIFY preventCloseChanged)
    Q_PROPERTY(bool resizable READ isResizable NOTIFY resizableChanged)

public:
    explicit WindowService(QObject *parent = nullptr);
    ~WindowService() override;

    // Set-up, mostly used by start-up's ready-to-show step.
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void setSize(const QSize &size) = 0;
    // Centres the window within the available area of the display under the
    // mouse pointer, or of the primary display when the pointer is on none.
    virtual void center() = 0;
    virtual void setMinimumSize(const QSize &size) = 0;
    virtual void setBackgroundColor(const QColor &color) = 0;

    // Shows the window (restoring it first when minimised) as the active one.
    Q_INVOKABLE virtual void show() = 0;
    // Raises the window and gives it the keyboard focus.
    Q_INVOKABLE virtual void focus() = 0;
    Q_INVOKABLE virtual void minimize() = 0;
    Q_INVOKABLE virtual void maximize() = 0;
    // Leaves the maximised state (the window gets its normal size back).
    Q_INVOKABLE virtual void unmaximize() = 0;
    // Leaves the minimised state.
    Q_INVOKABLE virtual void restore() = 0;
    // Closes the window, which ends the program. While prevent-close is on,
    // the window stays and closeRequested() is emitted instead.
    Q_INVOKABLE virtual void close() = 0;
    // Leaving full screen returns to the state the window had before it
    // (maximised or normal).
    Q_INVOKABLE virtual void setFullScreen(bool on) = 0;
    Q_INVOKABLE virtual void setAlwaysOnTop(bool on) = 0;
    Q_INVOKABLE virtual void setSkipTaskbar(bool on) = 0;
    Q_INVOKABLE virtual void setPreventClose(bool on) = 0;
    Q_INVOKABLE virtual void setResizable(bool on) = 0;
    // Moves the window with the pointer while the pressed button is held:
    // call it from a press or drag start in a custom title bar (see
    // WindowDragArea.qml). False when the platform cannot.
    Q_INVOKABLE virtual bool startSystemMove() = 0;
    // Resizes from the given edges (Qt.LeftEdge | Qt.TopEdge ...) while the
    // pressed button is held. False when not resizable or not supported.
    Q_INVOKABLE virtual bool startSystemResize(int edges) = 0;

    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual bool isActive() const = 0;
    virtual bool isAlwaysOnTop() const = 0;
    virtual bool isSkipTaskbar() const = 0;
    virtual bool isPreventClose() const = 0;
    virtual bool isResizable() const = 0;

    // Restores the window when maximised, else maximises it. Returns true when
    // the window is maximised now.
    Q_INVOKABLE bool toggleMaximize();

    // Start-up's ready-to-show step: hides the title bar; takes the window out
    // of full screen, maximised and minimised, in that order; applies size,
    // centred position, minimum size, background, taskbar flag and title; then
    // runs `then` (usually show and focus).
    void readyToShow(const WindowOptions &options, const std::function<void()> &then);

    // Runs `fn` once on the UI thread after the window has drawn its next
    // frame. Dropped when the service is destroyed first.
    virtual void callAfterNextFrame(std::function<void()> fn) = 0;

    static WindowService *instance();
    // Installs the process's window (not owned); nullptr restores the no-op.
    static void setInstance(WindowService *service);
    // QML singleton factory: the C++-owned instance().
    static WindowService *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

Q_SIGNALS:
    void maximizedChanged();
    void minimizedChanged();
    void fullScreenChanged();
    void activeChanged();
    void alwaysOnTopChanged();
    void skipTaskbarChanged();
    void preventCloseChanged();
    void resizableChanged();
    // The user or the program tried to close the window while prevent-close
    // is on.
    void closeRequested();
};

} // namespace telvora::platform
