#include "controller/import_m3u/ImportRecoveryWatch.h"

#include "core/Clock.h"

#include <utility>

namespace telvora {

ImportRecoveryWatch::ImportRecoveryWatch(std::shared_ptr<const ImportService> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_pendingCheck(Clock::instance().createTimer(this))
    , m_hiddenMonitor(Clock::instance().createTimer(this))
{
    m_pendingCheck->setSingleShot(true);
    connect(m_pendingCheck, &ClockTimer::timeout, this, [this] { m_tasks.start(_checkPending()); });
    // One read at a time: a tick while the watch's last read is still on its
    // way asks nothing.
    connect(m_hiddenMonitor, &ClockTimer::timeout, this, [this] {
        if (m_hiddenReading == m_hiddenWatch)
            return;
        m_tasks.start(_readHiddenJob());
    });
}

ImportRecoveryWatch::~ImportRecoveryWatch()
{
    dispose();
}

void ImportRecoveryWatch::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_pendingCheck->stop();
    m_hiddenMonitor->stop();
    m_tasks.end();
}

// --- the pending check ----------------------------------------------------------

void ImportRecoveryWatch::scheduleCheck()
{
    if (m_disposed)
        return;
    m_pendingCheck->stop();
    m_pendingCheck->start(checkDelayMs);
}

bool ImportRecoveryWatch::isCheckPending() const
{
    return m_pendingCheck->isActive();
}

QCoro::Task<> ImportRecoveryWatch::_checkPending()
{
    if (m_disposed || m_held)
        co_return;
    const std::shared_ptr<const ImportService> service = m_service;
    auto job = co_await m_tasks.attempt(service->pendingOnboardingRecovery(m_accessToken));
    // No job or a failure leaves the home as it is; there is no retry. A
    // hold that began meanwhile (the manual import opened) drops the answer:
    // the home schedules another check when it ends.
    if (job.ended() || m_disposed || m_held || !job || !job->has_value())
        co_return;
    Q_EMIT pendingJobFound(**job);
}

// --- the hidden job ---------------------------------------------------------------

void ImportRecoveryWatch::watchHiddenJob(qint64 jobId)
{
    if (m_disposed)
        return;
    _stopHiddenWatch();
    m_hiddenJobId = jobId;
    m_hiddenWatch = ++m_lastHiddenWatch;
    m_hiddenMonitor->start(hiddenPeriodMs);
}

bool ImportRecoveryWatch::isHiddenJobWatched() const
{
    return m_hiddenMonitor->isActive();
}

void ImportRecoveryWatch::_stopHiddenWatch()
{
    m_hiddenMonitor->stop();
    m_hiddenWatch = 0;
}

QCoro::Task<> ImportRecoveryWatch::_readHiddenJob()
{
    if (m_disposed || !m_hiddenJobId) {
        _stopHiddenWatch();
        co_return;
    }
    const std::shared_ptr<const ImportService> service = m_service;
    const qint64 jobId = *m_hiddenJobId;
    const quint64 watch = m_hiddenWatch;
    m_hiddenReading = watch;
    auto job = co_await m_tasks.attempt(service->status(m_accessToken, jobId));
    if (job.ended() || m_disposed)
        co_return;
    if (m_hiddenReading == watch)
        m_hiddenReading = 0;
    // A failed request is ignored: the next tick asks again. An answer that
    // comes after its watch ended (the job finished, another watch began) is
    // dropped.
    if (m_hiddenWatch != watch || m_hiddenJobId != jobId || !job || !job->has_value())
        co_return;
    const ImportJobModel seen = **job;
    if (seen.isFinished()) {
        _stopHiddenWatch();
        m_hiddenJobId.reset();
        Q_EMIT hiddenJobFinished(seen);
    } else if (seen.isFailed()) {
        _stopHiddenWatch();
        m_hiddenJobId.reset();
    }
}

} // namespace telvora
