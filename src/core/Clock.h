#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace telvora {

// A timer created through the Clock. Owned by its QObject parent; stopping or
// deleting it cancels it. Tests get fake timers that fire when the fake clock
// is advanced, so nothing waits through a real delay.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockTimer() override;

    virtual void start(int msec) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

Q_SIGNALS:
    void timeout();

private:
    bool m_singleShot = false;
};

// Time source for every delay, time-out and period in the program.
// The default is the real clock; tests install a FakeClock (tests/support).
class Clock
{
public:
    virtual ~Clock();

    virtual QDateTime now() const = 0;
    // Milliseconds on a monotonic scale.
    virtual qint64 elapsedMs() const = 0;
    virtual ClockTimer *createTimer(QObject *parent) = 0;

    static Clock &instance();
    // Installs another clock (not owned); nullptr restores the real one.
    static void setInstance(Clock *clock);
};

// Waits msec on the current clock. Completes with false, without waiting out
// the delay, when `owner` is destroyed first; the timer belongs to `owner`.
QCoro::Task<bool> delay(QObject *owner, int msec);

} // namespace telvora
