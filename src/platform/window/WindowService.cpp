/*
 * Keeps track of the process's window service and carries out the steps that are built from the
 * abstract window operations. instance() hands out the installed service or, when there is none or
 * it has been destroyed, one shared no-op object, so its callers need no null check.
 * toggleMaximize() and readyToShow() use virtual calls alone and therefore work with whichever
 * service is installed.
 */
#include "platform/window/WindowService.h"

#include "platform/window/WindowLog.h"

#include <QJSEngine>
#include <QPointer>

namespace telvora::platform {

namespace {

// Stands in when no window is installed: every operation does nothing and
// the first one says so once.
class NoWindowService final : public WindowService
{
public:
    void setTitleBarHidden(bool) override { note(); }
    void setTitle(const QString &) override { note(); }
    void setSize(const QSize &) override { note(); }
    void center() override { note(); }
    void setMinimumSize(const QSize &) override { note(); }
    void setBackgroundColor(const QColor &) override { note(); }
    void show() override { note(); }
    void focus() override { note(); }
    void minimize() override { note(); }
    void maximize() override { note(); }
    void unmaximize() override { note(); }
    void restore() override { note(); }
    void close() override { note(); }
    void setFullScreen(bool) override { note(); }
    void setAlwaysOnTop(bool) override { note(); }
    void setSkipTaskbar(bool) override { note(); }
    void setPreventClose(bool) override { note(); }
    void setResizable(bool) override { note(); }
    // The comma operator logs first and then yields false, the answer for a platform that cannot
    // move the window.
    bool startSystemMove() override { return note(), false; }
    bool startSystemResize(int) override { return note(), false; }
    bool isMaximized() const override { return false; }
    bool isMinimized() const override { return false; }
    bool isFullScreen() const override { return false; }
    bool isActive() const override { return false; }
    bool isAlwaysOnTop() const override { return false; }
    bool isSkipTaskbar() const override { return false; }
    bool isPreventClose() const override { return false; }
    // True like the initial value in QtWindowService, so screens see an ordinary resizable window.
    bool isResizable() const override { return true; }
    // The function is dropped, not run: work that waits for a frame does not happen without a
    // window.
    void callAfterNextFrame(std::function<void()>) override { note(); }

private:
    // Not const, so the const state queries cannot call it; a screen that just reads properties
    // logs nothing.
    void note()
    {
        if (m_noted)
            return;
        m_noted = true;
        qCInfo(lcWindow) << "no window is installed; window operations are ignored";
    }
    bool m_noted = false;
};

// A QPointer turns null when the service is destroyed, so a forgotten setInstance(nullptr) leaves
// no dangling pointer.
QPointer<WindowService> &installed()
{
    static QPointer<WindowService> service;
    return service;
}

} // namespace

WindowService::WindowService(QObject *parent)
    : QObject(parent)
{
}

WindowService::~WindowService() = default;

bool WindowService::toggleMaximize()
{
    if (isMaximized()) {
        unmaximize();
        return false;
    }
    maximize();
    return true;
}

void WindowService::readyToShow(const WindowOptions &options, const std::function<void()> &then)
{
    setTitleBarHidden(options.titleBarHidden);
    // A window that the platform left in a special state gets its normal
    // geometry back first, so the size and position below apply to it.
    if (isFullScreen())
        setFullScreen(false);
    if (isMaximized())
        unmaximize();
    if (isMinimized())
        restore();
    // Size comes before centring because the centred position depends on the size.
    setSize(options.size);
    center();
    setMinimumSize(options.minimumSize);
    setBackgroundColor(options.backgroundColor);
    setSkipTaskbar(options.skipTaskbar);
    setTitle(options.title);
    if (then)
        then();
}

WindowService *WindowService::instance()
{
    if (WindowService *s = installed())
        return s;
    // Never deleted, so pointers to it stay valid until exit and its notice appears at most once
    // per process.
    static auto *fallback = new NoWindowService;
    return fallback;
}

void WindowService::setInstance(WindowService *service)
{
    installed() = service;
}

WindowService *WindowService::create(QQmlEngine *, QJSEngine *)
{
    WindowService *s = instance();
    // Without this the QML engine would take ownership of the singleton and delete an object that
    // belongs to C++.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

} // namespace telvora::platform
