/*
 * Stands in for a real window in memory: calls that change the window add a text entry to a log
 * and, where the state has a field for it, update that field. Three of the getters also log their
 * question with a trailing '?', which lets the log be split into changes and questions. Frame
 * callbacks are queued until a test draws a frame. Of the state, only a change of the maximised
 * flag is signalled.
 */
#pragma once

#include "platform/window/WindowService.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace telvora::test {

// A window service that models the window's state and records every call
// ("show", "setFullScreen(false)", ...) in order, with the fake clock's time
// when one is given.
class FakeWindowService final : public platform::WindowService
{
    Q_OBJECT

public:
    struct State {
        bool maximized = false;
        bool minimized = false;
        bool fullScreen = false;
        bool alwaysOnTop = false;
        bool skipTaskbar = false;
        bool preventClose = false;
        bool resizable = true;
    };

    // Open to tests, which can preset a field without a log entry or a signal; use setMaximized()
    // where the signal matters.
    State state;
    QStringList calls;
    std::function<qint64()> now; // when set, calls are logged as "t=<ms> call"

    void setTitleBarHidden(bool hidden) override
    {
        log(QStringLiteral("setTitleBarHidden(%1)").arg(text(hidden)));
    }
    void setTitle(const QString &title) override { log(QStringLiteral("setTitle(%1)").arg(title)); }
    void setSize(const QSize &s) override
    {
        log(QStringLiteral("setSize(%1x%2)").arg(s.width()).arg(s.height()));
    }
    void center() override { log(QStringLiteral("center")); }
    void setMinimumSize(const QSize &s) override
    {
        log(QStringLiteral("setMinimumSize(%1x%2)").arg(s.width()).arg(s.height()));
    }
    void setBackgroundColor(const QColor &c) override
    {
        // The logged name puts alpha first: opaque black is written as #ff000000.
        log(QStringLiteral("setBackgroundColor(%1)").arg(c.name(QColor::HexArgb)));
    }
    void show() override
    {
        // Only the minimised flag is cleared; a maximised window stays maximised, here and in
        // restore().
        state.minimized = false;
        log(QStringLiteral("show"));
    }
    void focus() override { log(QStringLiteral("focus")); }
    void minimize() override
    {
        state.minimized = true;
        log(QStringLiteral("minimize"));
    }
    void maximize() override
    {
        // The signal goes out before the entry is logged, so calls made by a directly connected
        // slot stand ahead of "maximize" in the log.
        setMaximized(true);
        log(QStringLiteral("maximize"));
    }
    void unmaximize() override
    {
        setMaximized(false);
        log(QStringLiteral("unmaximize"));
    }
    // Changes the maximised state as the window would, with its signal.
    void setMaximized(bool on)
    {
        // Maximising twice logs two entries but signals once.
        const bool changed = state.maximized != on;
        state.maximized = on;
        if (changed)
            Q_EMIT maximizedChanged();
    }
    void restore() override
    {
        state.minimized = false;
        log(QStringLiteral("restore"));
    }
    // Records the request and nothing more; preventClose is not consulted.
    void close() override { log(QStringLiteral("close")); }
    void setFullScreen(bool on) override
    {
        state.fullScreen = on;
        log(QStringLiteral("setFullScreen(%1)").arg(text(on)));
    }
    void setAlwaysOnTop(bool on) override
    {
        state.alwaysOnTop = on;
        log(QStringLiteral("setAlwaysOnTop(%1)").arg(text(on)));
    }
    void setSkipTaskbar(bool on) override
    {
        state.skipTaskbar = on;
        log(QStringLiteral("setSkipTaskbar(%1)").arg(text(on)));
    }
    void setPreventClose(bool on) override
    {
        state.preventClose = on;
        log(QStringLiteral("setPreventClose(%1)").arg(text(on)));
    }
    void setResizable(bool on) override
    {
        state.resizable = on;
        log(QStringLiteral("setResizable(%1)").arg(text(on)));
    }
    // The comma operator logs first and then yields the result, so the caller is told the drag has
    // started.
    bool startSystemMove() override { return log(QStringLiteral("startSystemMove")), true; }
    bool startSystemResize(int edges) override
    {
        return log(QStringLiteral("startSystemResize(%1)").arg(edges)), true;
    }

    bool isMaximized() const override { return query(QStringLiteral("isMaximized")), state.maximized; }
    bool isMinimized() const override { return query(QStringLiteral("isMinimized")), state.minimized; }
    bool isFullScreen() const override { return query(QStringLiteral("isFullScreen")), state.fullScreen; }
    // A fixed answer; neither this nor the getters below leave a log entry.
    bool isActive() const override { return false; }
    bool isAlwaysOnTop() const override { return state.alwaysOnTop; }
    bool isSkipTaskbar() const override { return state.skipTaskbar; }
    bool isPreventClose() const override { return state.preventClose; }
    bool isResizable() const override { return state.resizable; }

    void callAfterNextFrame(std::function<void()> fn) override { m_afterFrame.append(std::move(fn)); }

    // Draws a frame: runs what waited for it.
    void drawFrame()
    {
        // The queue is emptied before the callbacks run, so one that asks for another frame waits
        // for the next draw and does not alter the list being walked.
        const auto pending = std::exchange(m_afterFrame, {});
        for (const auto &fn : pending)
            fn();
    }
    int waitingForFrame() const { return int(m_afterFrame.size()); }

    // Only the calls that change the window (no questions).
    QStringList actions() const
    {
        // A title that ends in '?' is kept, since its entry ends in ')'.
        QStringList out;
        for (const QString &c : calls)
            if (!c.endsWith(QLatin1Char('?')))
                out.append(c);
        return out;
    }

private:
    static QString text(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
    void log(const QString &call)
    {
        // With the clock at 250 ms, a call to show() is logged as "t=250 show".
        calls.append(now ? QStringLiteral("t=%1 %2").arg(now()).arg(call) : call);
    }
    void query(const QString &call) const
    {
        // The getters are const but must still append to the log; the cast is valid only while the
        // object itself is not declared const.
        const_cast<FakeWindowService *>(this)->log(call + QLatin1Char('?'));
    }

    QList<std::function<void()>> m_afterFrame;
};

} // namespace telvora::test
