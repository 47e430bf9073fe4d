#include "platform/DataFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtGlobal>

#include <optional>

namespace telvora::platform {

namespace {

#ifndef Q_OS_WIN
Q_LOGGING_CATEGORY(lcFolders, "telvora.session")
#endif

// The variable's value when it names a folder we may use.
std::optional<QString> folderVariable(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return std::nullopt;
    return value;
}

QString fallbackRoot()
{
#ifdef Q_OS_WIN
    return QDir::currentPath();
#else
    // The working folder is no place for a session on Linux: use the user's
    // data folder. The XDG rules also ignore a relative XDG_DATA_HOME.
    if (auto xdg = folderVariable("XDG_DATA_HOME"))
        return *xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
#endif
}

} // namespace

QString appDataRoot()
{
    if (auto appData = folderVariable("APPDATA"))
        return *appData;
    if (auto localAppData = folderVariable("LOCALAPPDATA"))
        return *localAppData;
    return fallbackRoot();
}

QString appDataFolder()
{
    return joinPath(appDataRoot(), QStringLiteral("Telvora 2.0"));
}

QString imageCacheRoot()
{
    if (auto appData = folderVariable("APPDATA"))
        return *appData;
#ifdef Q_OS_WIN
    return QDir::tempPath();
#else
    return fallbackRoot();
#endif
}

bool ensurePrivateFolder(const QString &folder)
{
#ifdef Q_OS_WIN
    return QDir().mkpath(folder);
#else
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileInfo info(folder);
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        // Created owner-only from the start, so it is never open to others.
        if (!QDir().mkpath(parent) || !QDir().mkdir(folder, ownerOnly))
            return QFileInfo(folder).isDir(); // another caller may have made it meanwhile
        return true;
    }
    if (!info.isDir())
        return false;
    if (info.permissions() & others) {
        if (QFile::setPermissions(folder, ownerOnly))
            qCWarning(lcFolders) << "data folder was open to other users; made owner-only:" << folder;
        else
            qCWarning(lcFolders) << "data folder is open to other users and could not be made owner-only:"
                                 << folder;
    }
    return true;
#endif
}

QString joinPath(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (a.endsWith(QLatin1Char('/')) || a.endsWith(QLatin1Char('\\')))
        return a + b;
    return a + QLatin1Char('/') + b;
}

} // namespace telvora::platform
