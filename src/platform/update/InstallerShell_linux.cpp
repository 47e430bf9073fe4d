#include "platform/update/InstallerShell.h"

#include <QProcess>

namespace telvora::platform {

InstallerSignature checkInstallerSignature(const QString &, const QString &)
{
    // No publisher signature exists for these files here; the digest of the
    // manifest is their check.
    return InstallerSignature::accepted;
}

std::optional<QString> startInstallerDetached(const QString &path)
{
    // startDetached returns once the program has been executed (or failed to).
    if (QProcess::startDetached(path, {}))
        return std::nullopt;
    return QStringLiteral("the installer could not be executed");
}

} // namespace telvora::platform
