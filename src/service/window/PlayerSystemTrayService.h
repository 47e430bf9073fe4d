#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace telvora::platform {
class TrayIconService;
}

namespace telvora {

// The program's icon in the notification area while a player screen has been
// opened: title, tool tip, a small menu, and a left click that brings the
// window back. Each player screen creates its own instance and calls
// initialize() once; all instances share the process's one tray icon, which
// stays (with its menu working) until the program ends.
class PlayerSystemTrayService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY initializedChanged)

public:
    // The program's icon, compiled into its resources.
    static inline const QString defaultIconPath = QStringLiteral(":/assets/app_icon.png");

    explicit PlayerSystemTrayService(QObject *parent = nullptr);
    // `tray` null: the process's tray icon service.
    PlayerSystemTrayService(platform::TrayIconService *tray, const QString &iconPath,
                            QObject *parent = nullptr);

    // Sets the icon up once for this instance; nothing happens when the icon
    // file is missing or the icon or menu cannot be created (no tray icon,
    // playback goes on).
    Q_INVOKABLE void initialize();
    bool isInitialized() const { return m_initialized; }

Q_SIGNALS:
    void initializedChanged();

private:
    platform::TrayIconService *tray() const;

    QPointer<platform::TrayIconService> m_tray;
    bool m_fixedTray = false;
    QString m_iconPath;
    bool m_initialized = false;
};

} // namespace telvora
