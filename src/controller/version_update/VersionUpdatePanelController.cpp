/*
 * Turns the shared installer's signals into the state of one panel. Every panel receives those
 * signals, so m_downloading marks whether this one is following the download, and the handlers
 * ignore them otherwise. downloadAndInstall() joins a running download or starts one, and
 * _followProgress() copies its figures.
 */
#include "controller/version_update/VersionUpdatePanelController.h"

#include "controller/version_update/VersionUpdateInstaller.h"
#include "service/update/AppRelease.h"
#include "service/update/VersionUpdateService.h"

#include <algorithm>

namespace telvora {

VersionUpdatePanelController::VersionUpdatePanelController(QObject *parent)
    : QObject(parent)
{
    VersionUpdateInstaller &installer = VersionUpdateInstaller::instance();
    connect(&installer, &VersionUpdateInstaller::progressChanged, this, [this] {
        if (m_downloading)
            _followProgress();
    });
    // The installer emits failed before runningChanged. Clearing m_downloading here makes the
    // handler below skip that second signal, so the error is kept and the state is announced once.
    connect(&installer, &VersionUpdateInstaller::failed, this, [this](const Failure &failure) {
        if (!m_downloading)
            return;
        m_downloading = false;
        m_error = failure;
        Q_EMIT stateChanged();
    });
    connect(&installer, &VersionUpdateInstaller::runningChanged, this, [this] {
        // Ended without a failure: cancelled, or the installer started.
        if (m_downloading && !VersionUpdateInstaller::instance().isRunning()) {
            m_downloading = false;
            Q_EMIT stateChanged();
        }
    });
    // A panel that comes while a download runs shows it.
    if (installer.isRunning()) {
        m_downloading = true;
        _followProgress();
    }
}

void VersionUpdatePanelController::setManifestValue(const QVariant &value)
{
    // A variant that cannot be converted yields a default-constructed manifest.
    setManifest(value.value<VersionUpdateManifest>());
}

void VersionUpdatePanelController::setManifest(const VersionUpdateManifest &manifest)
{
    if (m_manifest == manifest)
        return;
    m_manifest = manifest;
    Q_EMIT manifestChanged();
}

void VersionUpdatePanelController::setCritical(bool critical)
{
    if (m_critical == critical)
        return;
    m_critical = critical;
    // The title depends on this flag as well, so it shares the manifest's signal.
    Q_EMIT manifestChanged();
}

QString VersionUpdatePanelController::title() const
{
    return m_critical ? QStringLiteral("Atualizacao obrigatoria") : m_manifest.title;
}

QString VersionUpdatePanelController::versionLine() const
{
    // With version 1.2.0, channel beta and latest version 1.3.0 the line reads "1.2.0 beta ->
    // 1.3.0".
    const AppRelease release = AppRelease::builtIn();
    return release.version + QLatin1Char(' ') + release.channel + QStringLiteral(" -> ")
        + m_manifest.latestVersion;
}

QString VersionUpdatePanelController::message() const
{
    if (m_manifest.message.isEmpty())
        return QStringLiteral("Uma nova versao do Telvora esta disponivel.");
    return m_manifest.message;
}

void VersionUpdatePanelController::downloadAndInstall()
{
    if (m_downloading)
        return;
    VersionUpdateInstaller &installer = VersionUpdateInstaller::instance();
    // Set before start(), so that a signal raised from within that call would pass the handlers'
    // guards.
    m_downloading = true;
    m_error.reset();
    m_progress = 0.0;
    // One download for the program: while another panel's runs, this one
    // follows it.
    if (installer.isRunning())
        _followProgress();
    else
        installer.start(m_manifest);
    Q_EMIT stateChanged();
}

void VersionUpdatePanelController::quit()
{
    if (m_downloading)
        return;
    VersionUpdateService::exitProgram(0);
}

void VersionUpdatePanelController::_followProgress()
{
    const VersionUpdateInstaller &installer = VersionUpdateInstaller::instance();
    const std::optional<qint64> total = installer.total();
    // 25 of 100 bytes gives 0.25, and 120 of 100 is clamped to 1.0. A missing or zero total leaves
    // the progress empty, which also avoids dividing by zero.
    if (total && *total > 0)
        m_progress = std::clamp(double(installer.received()) / double(*total), 0.0, 1.0);
    else
        m_progress.reset();
    Q_EMIT stateChanged();
}

} // namespace telvora
