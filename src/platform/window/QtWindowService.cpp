/*
 * Drives one QWindow and turns its state changes into signals. State requests go through
 * setStates(), and reportStates() runs both after them and on the window's own windowStateChanged,
 * emitting only what differs from the last report. While the window is minimised, the maximised
 * and full-screen answers come from the states remembered before it was minimised. An event filter
 * on the window can hold back close events and announce them instead.
 */
#include "platform/window/QtWindowService.h"

#include "platform/window/WindowLog.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

namespace telvora::platform {

namespace {
// QWindow's own default maximum (QWINDOWSIZE_MAX, private to Qt).
constexpr int noSizeLimit = (1 << 24) - 1;
} // namespace

QtWindowService::QtWindowService(QWindow *window, QObject *parent)
    : WindowService(parent)
    , m_window(window)
{
    Q_ASSERT(window);
    // Taken from the window, so that making it resizable again after a fixed size brings back the
    // limit it came with.
    m_minimumSize = window->minimumSize();
    window->installEventFilter(this);
    connect(window, &QWindow::windowStateChanged, this, &QtWindowService::reportStates);
    connect(window, &QWindow::activeChanged, this, &WindowService::activeChanged);
    // Records the states the window already has, so later reports are compared with them.
    reportStates();
}

QtWindowService::~QtWindowService()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

Qt::WindowStates QtWindowService::states() const
{
    return m_window ? m_window->windowStates() : Qt::WindowNoState;
}

void QtWindowService::setStates(Qt::WindowStates states)
{
    if (!m_window)
        return;
    m_window->setWindowStates(states);
    // Does not repeat a change that windowStateChanged has already reported, because
    // reportStates() compares with the last values it emitted.
    reportStates();
}

void QtWindowService::setWindowFlag(Qt::WindowType flag, bool on)
{
    if (!m_window || m_window->flags().testFlag(flag) == on)
        return;
    m_window->setFlag(flag, on);
}

void QtWindowService::setTitleBarHidden(bool hidden)
{
    setWindowFlag(Qt::FramelessWindowHint, hidden);
}

void QtWindowService::setTitle(const QString &title)
{
    if (m_window)
        m_window->setTitle(title);
}

void QtWindowService::setSize(const QSize &size)
{
    if (m_window)
        m_window->resize(size);
}

void QtWindowService::center()
{
    if (!m_window)
        return;
    // The screen under the cursor is preferred; screenAt() returns null when no screen contains
    // that point.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available area leaves out space reserved by taskbars and panels. With an area of
    // 1920x1040 at 0,0 and a window of 1280x720, the position becomes 320,160.
    const QRect area = screen->availableGeometry();
    const QSize size = m_window->size();
    // Qt picks the window's screen from this position (logical coordinates).
    m_window->setPosition(area.x() + (area.width() - size.width()) / 2,
                          area.y() + (area.height() - size.height()) / 2);
}

void QtWindowService::setMinimumSize(const QSize &size)
{
    // Remembered even while the size is fixed; applySizeLimits() hands it to the window only when
    // resizing is allowed.
    m_minimumSize = size;
    applySizeLimits();
}

void QtWindowService::setBackgroundColor(const QColor &color)
{
    if (auto *quick = qobject_cast<QQuickWindow *>(m_window.data()))
        quick->setColor(color);
}

void QtWindowService::show()
{
    if (!m_window)
        return;
    if (isMinimized())
        restore();
    // Not QWindow::show(): that one makes a maximised window normal.
    m_window->setVisible(true);
    m_window->requestActivate();
}

void QtWindowService::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->requestActivate();
}

void QtWindowService::minimize()
{
    // Keeps the other flags, so restoring brings a maximised window back.
    setStates(states() | Qt::WindowMinimized);
}

void QtWindowService::maximize()
{
    // Minimised and full screen are cleared together, so a minimised full-screen window comes back
    // maximised.
    setStates((states() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized);
}

void QtWindowService::unmaximize()
{
    if (isMinimized())
        m_statesBeforeMinimize &= ~Qt::WindowMaximized; // stays minimised, comes back normal
    // Also runs while minimised: the window stays that way, but reportStates() sees the edited
    // memory and emits maximizedChanged() if the window had been maximised.
    setStates(states() & ~Qt::WindowMaximized);
}

void QtWindowService::restore()
{
    // Undoes only a minimise; a window that is merely maximised or full screen is left alone.
    if (isMinimized())
        setStates(m_statesBeforeMinimize);
}

void QtWindowService::close()
{
    if (m_window)
        m_window->close();
}

void QtWindowService::setFullScreen(bool on)
{
    if (on == isFullScreen())
        return;
    if (on) {
        // Must be read before setStates(), which replaces the flags: afterwards isMaximized()
        // would be false and leaving full screen could not bring the maximised window back.
        m_maximizedBeforeFullScreen = isMaximized();
        setStates(Qt::WindowFullScreen);
    } else {
        setStates(m_maximizedBeforeFullScreen ? Qt::WindowMaximized : Qt::WindowNoState);
    }
}

void QtWindowService::setAlwaysOnTop(bool on)
{
    if (on == isAlwaysOnTop())
        return;
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    Q_EMIT alwaysOnTopChanged();
}

void QtWindowService::setSkipTaskbar(bool on)
{
    if (!m_window || on == isSkipTaskbar())
        return;
    // Tool windows are the ones that Qt keeps out of the taskbar.
    const Qt::WindowFlags hints = m_window->flags() & ~Qt::WindowType_Mask;
    // The type bits were cleared above so that only the type is swapped; hints such as stay-on-top
    // and frameless survive.
    m_window->setFlags(hints | (on ? Qt::Tool : Qt::Window));
    Q_EMIT skipTaskbarChanged();
}

void QtWindowService::setPreventClose(bool on)
{
    if (on == m_preventClose)
        return;
    m_preventClose = on;
    Q_EMIT preventCloseChanged();
}

void QtWindowService::setResizable(bool on)
{
    if (on == m_resizable)
        return;
    m_resizable = on;
    applySizeLimits();
    Q_EMIT resizableChanged();
}

void QtWindowService::applySizeLimits()
{
    if (!m_window)
        return;
    if (m_resizable) {
        m_window->setMinimumSize(m_minimumSize);
        m_window->setMaximumSize(QSize(noSizeLimit, noSizeLimit));
    } else {
        // Equal minimum and maximum pin the window at its present size: at 800x600, both limits
        // become 800x600.
        m_window->setMinimumSize(m_window->size());
        m_window->setMaximumSize(m_window->size());
    }
}

bool QtWindowService::startSystemMove()
{
    return m_window && m_window->startSystemMove();
}

bool QtWindowService::startSystemResize(int edges)
{
    // A fixed, maximised or full-screen window is not resized by dragging. `edges` holds Qt::Edge
    // bits, for example 12 for the bottom right corner (RightEdge 4 plus BottomEdge 8).
    if (!m_window || !m_resizable || isMaximized() || isFullScreen())
        return false;
    return m_window->startSystemResize(Qt::Edges(edges));
}

bool QtWindowService::isMaximized() const
{
    // Because the memory answers here, minimising a maximised window emits minimizedChanged() but
    // not maximizedChanged().
    if (isMinimized())
        return m_statesBeforeMinimize.testFlag(Qt::WindowMaximized);
    return states().testFlag(Qt::WindowMaximized);
}

bool QtWindowService::isMinimized() const
{
    return states().testFlag(Qt::WindowMinimized);
}

bool QtWindowService::isFullScreen() const
{
    if (isMinimized())
        return m_statesBeforeMinimize.testFlag(Qt::WindowFullScreen);
    return states().testFlag(Qt::WindowFullScreen);
}

bool QtWindowService::isActive() const
{
    return m_window && m_window->isActive();
}

bool QtWindowService::isAlwaysOnTop() const
{
    return m_window && m_window->flags().testFlag(Qt::WindowStaysOnTopHint);
}

bool QtWindowService::isSkipTaskbar() const
{
    return m_window && m_window->type() == Qt::Tool;
}

void QtWindowService::callAfterNextFrame(std::function<void()> fn)
{
    if (auto *quick = qobject_cast<QQuickWindow *>(m_window.data())) {
        // frameSwapped comes from the render thread; the queued connection
        // brings it to the UI thread.
        connect(quick, &QQuickWindow::frameSwapped, this, std::move(fn),
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    // Without a Quick window there is no frame signal to wait for, so `fn` runs from the event
    // loop, not inside this call. With `this` as context, it is dropped if the service is
    // destroyed first.
    QTimer::singleShot(0, this, std::move(fn));
}

bool QtWindowService::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the event from the window, and ignoring it marks the close as refused.
    // The service's own close() is held back too, so a listener that wants the window closed has
    // to call setPreventClose(false) first.
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return WindowService::eventFilter(watched, event);
}

void QtWindowService::reportStates()
{
    // While minimised, the memory must stay as it was, or restore() would lose the maximised or
    // full-screen flag.
    if (!isMinimized())
        m_statesBeforeMinimize = states();
    const bool maximized = isMaximized();
    const bool minimized = isMinimized();
    const bool fullScreen = isFullScreen();
    if (maximized != m_reportedMaximized) {
        // Stored before the signal, so a slot that changes the state and re-enters this method
        // does not emit the same change again.
        m_reportedMaximized = maximized;
        Q_EMIT maximizedChanged();
    }
    if (minimized != m_reportedMinimized) {
        m_reportedMinimized = minimized;
        Q_EMIT minimizedChanged();
    }
    if (fullScreen != m_reportedFullScreen) {
        m_reportedFullScreen = fullScreen;
        Q_EMIT fullScreenChanged();
    }
}

} // namespace telvora::platform
