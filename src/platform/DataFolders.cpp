#include "platform/DataFolders.h"

#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

namespace telvora::platform {

namespace {
QString fallbackRoot()
{
#ifdef Q_OS_WIN
    return QDir::currentPath();
#else
    // The working folder is no place for a session on Linux: use the user's
    // data folder (XDG_DATA_HOME, else ~/.local/share).
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return xdg;
#endif
}
} // namespace

QString appDataRoot()
{
    if (qEnvironmentVariableIsSet("APPDATA"))
        return qEnvironmentVariable("APPDATA");
    if (qEnvironmentVariableIsSet("LOCALAPPDATA"))
        return qEnvironmentVariable("LOCALAPPDATA");
    return fallbackRoot();
}

QString appDataFolder()
{
    return joinPath(appDataRoot(), QStringLiteral("Telvora 2.0"));
}

QString imageCacheRoot()
{
    // Unlike appDataRoot(), an empty APPDATA counts as unset here.
    if (!qEnvironmentVariableIsEmpty("APPDATA"))
        return qEnvironmentVariable("APPDATA");
#ifdef Q_OS_WIN
    return QDir::tempPath();
#else
    return fallbackRoot();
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
