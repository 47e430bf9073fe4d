#pragma once

#include "core/Failure.h"
#include "model/update/VersionUpdateModels.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The update panel's state and actions: the texts it shows for its manifest,
// and the download it follows (the program's one VersionUpdateInstaller
// download, which outlives the panel). Progress and failures change the
// panel only while it exists. Created by VersionUpdatePanel.qml; UI thread.
class VersionUpdatePanelController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant manifest READ manifestValue WRITE setManifestValue NOTIFY manifestChanged)
    Q_PROPERTY(bool critical READ critical WRITE setCritical NOTIFY manifestChanged)
    Q_PROPERTY(QString title READ title NOTIFY manifestChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY manifestChanged)
    Q_PROPERTY(QString message READ message NOTIFY manifestChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)
    Q_PROPERTY(bool progressKnown READ progressKnown NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)

public:
    explicit VersionUpdatePanelController(QObject *parent = nullptr);

    QVariant manifestValue() const { return QVariant::fromValue(m_manifest); }
    void setManifestValue(const QVariant &value);
    const VersionUpdateManifest &manifest() const { return m_manifest; }
    void setManifest(const VersionUpdateManifest &manifest);
    bool critical() const { return m_critical; }
    void setCritical(bool critical);

    QString title() const;
    QString versionLine() const;
    QString message() const;

    bool downloading() const { return m_downloading; }
    // False while the total is unknown (the bar then runs without a value).
    bool progressKnown() const { return m_progress.has_value(); }
    // 0..1, whatever the server sends.
    double progress() const { return m_progress.value_or(0.0); }
    QString error() const { return m_error ? m_error->message() : QString(); }

    // "Atualizar agora": nothing while a download runs, else a new one.
    Q_INVOKABLE void downloadAndInstall();
    // "Sair" of the blocking panel: ends the program (exit code 0); nothing
    // while a download runs, as "Atualizar agora" and "Depois".
    Q_INVOKABLE void quit();

Q_SIGNALS:
    void manifestChanged();
    void stateChanged();

private:
    void _followProgress();

    VersionUpdateManifest m_manifest;
    bool m_critical = false;
    bool m_downloading = false;
    std::optional<double> m_progress = 0.0;
    std::optional<Failure> m_error;
};

} // namespace telvora
