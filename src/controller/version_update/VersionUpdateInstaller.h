#pragma once

#include "core/Failure.h"
#include "core/TaskScope.h"
#include "model/update/VersionUpdateModels.h"
#include "service/update/VersionUpdateService.h"

#include <QObject>

#include <memory>
#include <optional>

namespace telvora {

// The program's one installer download: downloads, verifies and starts the
// installer of a manifest, then ends the program. At most one runs at a
// time, whichever panel asked for it; it lives on when the panel that asked
// goes (the program still ends once the installer has started), and panels
// follow it through its signals. One for the process, made at first use;
// its download ends with it. UI thread only.
class VersionUpdateInstaller : public QObject
{
    Q_OBJECT

public:
    static VersionUpdateInstaller &instance();

    bool isRunning() const { return m_running; }
    qint64 received() const { return m_received; }
    std::optional<qint64> total() const { return m_total; }

    // Starts the download unless one is running; false when one is.
    bool start(const VersionUpdateManifest &manifest);
    // Ends a running download (its partial file is deleted); nothing is
    // started and no failure is reported for it.
    void cancel();

    // Limits and signer of later downloads. For tests.
    void setDownloadOptions(const VersionUpdateService::DownloadOptions &options) { m_options = options; }

Q_SIGNALS:
    void runningChanged();
    void progressChanged();
    // The download or the start failed; the download is over.
    void failed(const telvora::Failure &failure);
    // The installer has been started and the program asked to end.
    void installerStarted(const QString &file);

private:
    VersionUpdateInstaller() = default;
    ~VersionUpdateInstaller() override;

    QCoro::Task<> _run(VersionUpdateManifest manifest, std::shared_ptr<DownloadCancellation> cancellation);
    void _setProgress(qint64 received, std::optional<qint64> total);
    void _setRunning(bool running);
    void _finish(const std::optional<Failure> &failure);

    VersionUpdateService::DownloadOptions m_options;
    bool m_running = false;
    qint64 m_received = 0;
    std::optional<qint64> m_total;
    std::shared_ptr<DownloadCancellation> m_cancellation;
    TaskScope m_tasks;
};

} // namespace telvora
