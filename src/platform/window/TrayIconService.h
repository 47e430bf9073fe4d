#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace telvora::platform {

// One entry of the tray icon's context menu.
struct TrayMenuEntry {
    QString text;
    std::function<void()> action; // may be empty: the entry then does nothing
    bool enabled = true;
    bool separator = false;

    static TrayMenuEntry makeSeparator() { return {{}, {}, true, true}; }
};

// The program's icon in the notification area. There is one per process
// however often it is set up: every call acts on the same icon. The icon and
// its menu stay until the program ends. A right click opens the attached menu
// (the platform does it); a left click is reported as leftClicked().
class TrayIconService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~TrayIconService() override;

    // Shows the icon from an image file (a path or a ":/" resource). False,
    // and nothing shown, when the file cannot be read as an image.
    virtual bool setIcon(const QString &iconPath) = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    // Replaces the context menu. False when it could not be built.
    virtual bool setContextMenu(const QList<TrayMenuEntry> &entries) = 0;

    // The process's tray icon: the installed one, else the Qt one (created on
    // first use, owned by the application object).
    static TrayIconService *instance();
    // Installs another service (not owned), e.g. a fake; nullptr restores.
    static void setInstance(TrayIconService *service);

Q_SIGNALS:
    void leftClicked();
};

} // namespace telvora::platform
