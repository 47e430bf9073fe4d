#include "service/window/PlayerSystemTrayService.h"

#include "platform/window/TrayIconService.h"
#include "platform/window/WindowService.h"

#include <QFileInfo>

namespace telvora {

namespace {

const QString trayTitle = QStringLiteral("Telvora 2.0");

void showAndFocusWindow()
{
    platform::WindowService *window = platform::WindowService::instance();
    window->show();
    window->focus();
}

// The click reaches the window through the process's window service, not
// through the player screen, so it keeps working after that screen is gone.
// One handler per tray icon however many screens set it up.
void handleLeftClicks(platform::TrayIconService *tray)
{
    static QPointer<platform::TrayIconService> handled;
    if (handled == tray)
        return;
    handled = tray;
    QObject::connect(tray, &platform::TrayIconService::leftClicked, tray, &showAndFocusWindow);
}

} // namespace

PlayerSystemTrayService::PlayerSystemTrayService(QObject *parent)
    : PlayerSystemTrayService(nullptr, defaultIconPath, parent)
{
}

PlayerSystemTrayService::PlayerSystemTrayService(platform::TrayIconService *tray, const QString &iconPath,
                                                 QObject *parent)
    : QObject(parent)
    , m_tray(tray)
    , m_fixedTray(tray != nullptr)
    , m_iconPath(iconPath)
{
}

platform::TrayIconService *PlayerSystemTrayService::tray() const
{
    if (m_fixedTray)
        return m_tray;
    return platform::TrayIconService::instance();
}

void PlayerSystemTrayService::initialize()
{
    if (m_initialized)
        return;
    if (!QFileInfo::exists(m_iconPath))
        return;
    platform::TrayIconService *icon = tray();
    if (!icon || !icon->setIcon(m_iconPath))
        return;
    icon->setTitle(trayTitle);
    icon->setToolTip(trayTitle);

    using platform::TrayMenuEntry;
    // The three playback entries are shown and enabled but do nothing yet.
    const QList<TrayMenuEntry> menu{
        {QStringLiteral("Abrir"), [] { platform::WindowService::instance()->show(); }},
        {QStringLiteral("Play/Pause"), {}},
        {QStringLiteral("Canal anterior"), {}},
        {QStringLiteral("Proximo canal"), {}},
        TrayMenuEntry::makeSeparator(),
        {QStringLiteral("Fechar"), [] { platform::WindowService::instance()->close(); }},
    };
    if (!icon->setContextMenu(menu))
        return;
    handleLeftClicks(icon);

    m_initialized = true;
    Q_EMIT initializedChanged();
}

} // namespace telvora
