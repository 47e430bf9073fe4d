#include "platform/window/QtTrayIconService.h"

#include "platform/window/WindowLog.h"

#include <QAction>
#include <QIcon>
#include <QImageReader>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace telvora::platform {

QtTrayIconService::QtTrayIconService(QObject *parent)
    : TrayIconService(parent)
{
}

QtTrayIconService::~QtTrayIconService()
{
    // The menu has no QObject parent (a widget parent would tie it to a
    // window); the icon, a child, is gone after this.
    delete m_menu;
}

namespace {

// The tray's menu is a widget: without a widgets application (a Qt Quick
// program on its own, such as a test) there is no tray icon.
bool widgetsAvailable()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    static bool logged = false;
    if (!logged)
        qCInfo(lcWindow) << "no widgets application; no tray icon";
    logged = true;
    return false;
}

} // namespace

bool QtTrayIconService::setIcon(const QString &iconPath)
{
    if (!widgetsAvailable())
        return false;
    QImageReader reader(iconPath);
    const QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(lcWindow) << "tray icon image unreadable:" << iconPath << reader.errorString();
        return false;
    }
    if (!m_icon) {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            qCInfo(lcWindow) << "no system tray on this desktop; the tray icon shows if one appears";
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                Q_EMIT leftClicked();
        });
    }
    m_icon->setIcon(QIcon(QPixmap::fromImage(image)));
    m_icon->show();
    return true;
}

void QtTrayIconService::setTitle(const QString &title)
{
    // Notification areas show no title next to the icon; kept for the record.
    m_title = title;
}

void QtTrayIconService::setToolTip(const QString &toolTip)
{
    if (m_icon)
        m_icon->setToolTip(toolTip);
}

bool QtTrayIconService::setContextMenu(const QList<TrayMenuEntry> &entries)
{
    if (!m_icon || !widgetsAvailable())
        return false;
    auto *menu = new QMenu;
    for (const TrayMenuEntry &entry : entries) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(entry.text);
        action->setEnabled(entry.enabled);
        if (entry.action)
            connect(action, &QAction::triggered, this, entry.action);
    }
    m_icon->setContextMenu(menu);
    // The old menu may be open right now; let it finish first.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = menu;
    return true;
}

} // namespace telvora::platform
