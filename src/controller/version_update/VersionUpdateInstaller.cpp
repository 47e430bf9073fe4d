#include "controller/version_update/VersionUpdateInstaller.h"

#include <QPointer>

namespace telvora {

VersionUpdateInstaller &VersionUpdateInstaller::instance()
{
    // Never destroyed: the program ends while it may still hold a download.
    static VersionUpdateInstaller *installer = new VersionUpdateInstaller();
    return *installer;
}

VersionUpdateInstaller::~VersionUpdateInstaller()
{
    m_tasks.end();
}

bool VersionUpdateInstaller::start(const VersionUpdateManifest &manifest)
{
    if (m_running)
        return false;
    m_received = 0;
    m_total.reset();
    m_cancellation = std::make_shared<DownloadCancellation>();
    _setRunning(true);
    m_tasks.start(_run(manifest, m_cancellation));
    return true;
}

void VersionUpdateInstaller::cancel()
{
    if (m_cancellation)
        m_cancellation->cancel();
}

QCoro::Task<> VersionUpdateInstaller::_run(VersionUpdateManifest manifest,
                                           std::shared_ptr<DownloadCancellation> cancellation)
{
    QPointer<VersionUpdateInstaller> self(this);
    const VersionUpdateService::ProgressAction progress = [self](qint64 received,
                                                                 std::optional<qint64> total) {
        if (self)
            self->_setProgress(received, total);
    };
    VersionUpdateService::DownloadOptions options = m_options;
    options.cancellation = cancellation;

    const auto file = co_await m_tasks.attempt(
        VersionUpdateService::downloadInstaller(manifest, progress, options));
    if (file.ended() || !self)
        co_return;
    if (cancellation->isCancelled()) {
        _finish(std::nullopt);
        co_return;
    }
    if (!file) {
        _finish(file.failure());
        co_return;
    }
    std::optional<Failure> startFailure;
    try {
        VersionUpdateService::runInstallerAndExit(*file);
    } catch (...) {
        startFailure = Failure::of(std::current_exception());
    }
    if (!startFailure)
        Q_EMIT installerStarted(*file);
    _finish(startFailure);
}

// Not running any more before anyone hears of it, so a panel may start
// again from the failure; the failure comes before the end of running, so
// a panel that follows tells a failure from a plain end.
void VersionUpdateInstaller::_finish(const std::optional<Failure> &failure)
{
    m_running = false;
    if (failure)
        Q_EMIT failed(*failure);
    Q_EMIT runningChanged();
}

void VersionUpdateInstaller::_setProgress(qint64 received, std::optional<qint64> total)
{
    m_received = received;
    m_total = total;
    Q_EMIT progressChanged();
}

void VersionUpdateInstaller::_setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

} // namespace telvora
