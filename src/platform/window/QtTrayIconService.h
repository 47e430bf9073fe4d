#pragma once

#include "platform/window/TrayIconService.h"

#include <QMenu>
#include <QPointer>

class QSystemTrayIcon;

namespace telvora::platform {

// The tray icon over QSystemTrayIcon. Where the desktop has no notification
// area (no system tray, e.g. under a bare X server) it still keeps the icon,
// which Qt shows if a tray appears later, and says so once in the log.
class QtTrayIconService final : public TrayIconService
{
    Q_OBJECT

public:
    explicit QtTrayIconService(QObject *parent = nullptr);
    ~QtTrayIconService() override;

    bool setIcon(const QString &iconPath) override;
    void setTitle(const QString &title) override;
    void setToolTip(const QString &toolTip) override;
    bool setContextMenu(const QList<TrayMenuEntry> &entries) override;

    // The icon, or null before the first successful setIcon(). For tests.
    QSystemTrayIcon *trayIcon() const { return m_icon; }
    QMenu *contextMenu() const { return m_menu; }
    QString title() const { return m_title; }

private:
    QSystemTrayIcon *m_icon = nullptr; // child of this
    QPointer<QMenu> m_menu;            // owned
    QString m_title;
};

} // namespace telvora::platform
