#pragma once

#include "platform/window/WindowService.h"

#include <QPointer>
#include <QWindow>

namespace telvora::platform {

// The window service over a Qt window (the program's QQuickWindow). Does not
// own the window; it must outlive neither the window nor the application.
// Flags that Qt has no direct notion of are mapped: skip-taskbar makes the
// window a tool window, a window that is not resizable gets its current size
// as minimum and maximum, prevent-close refuses the close event.
class QtWindowService final : public WindowService
{
    Q_OBJECT

public:
    explicit QtWindowService(QWindow *window, QObject *parent = nullptr);
    ~QtWindowService() override;

    QWindow *window() const { return m_window; }

    void setTitleBarHidden(bool hidden) override;
    void setTitle(const QString &title) override;
    void setSize(const QSize &size) override;
    void center() override;
    void setMinimumSize(const QSize &size) override;
    void setBackgroundColor(const QColor &color) override;

    void show() override;
    void focus() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    void restore() override;
    void close() override;
    void setFullScreen(bool on) override;
    void setAlwaysOnTop(bool on) override;
    void setSkipTaskbar(bool on) override;
    void setPreventClose(bool on) override;
    void setResizable(bool on) override;
    bool startSystemMove() override;
    bool startSystemResize(int edges) override;

    bool isMaximized() const override;
    bool isMinimized() const override;
    bool isFullScreen() const override;
    bool isActive() const override;
    bool isAlwaysOnTop() const override;
    bool isSkipTaskbar() const override;
    bool isPreventClose() const override { return m_preventClose; }
    bool isResizable() const override { return m_resizable; }

    void callAfterNextFrame(std::function<void()> fn) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Qt::WindowStates states() const;
    void setStates(Qt::WindowStates states);
    void setWindowFlag(Qt::WindowType flag, bool on);
    void applySizeLimits();
    // Emits the change signals for what differs from the last report.
    void reportStates();

    QPointer<QWindow> m_window;
    QSize m_minimumSize;
    bool m_resizable = true;
    bool m_preventClose = false;
    // Qt returns from full screen to a normal window; this brings a window
    // that was maximised before back to maximised.
    bool m_maximizedBeforeFullScreen = false;
    // Some platforms report a minimised window as only minimised; this is
    // the state to come back to.
    Qt::WindowStates m_statesBeforeMinimize = Qt::WindowNoState;

    bool m_reportedMaximized = false;
    bool m_reportedMinimized = false;
    bool m_reportedFullScreen = false;
};

} // namespace telvora::platform
