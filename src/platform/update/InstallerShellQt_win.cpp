// The Qt face of the Windows installer calls in InstallerShell_win.cpp.
#include "platform/update/InstallerShell.h"
#include "platform/update/InstallerShell_win.h"

#include <QDir>

namespace telvora::platform {

InstallerSignature checkInstallerSignature(const QString &path, const QString &expectedSigner)
{
    // Windows gets the path with backslashes: C:/a/setup.exe is passed on as C:\a\setup.exe.
    const win::SignatureVerdict verdict = win::verifyInstallerSignature(
        QDir::toNativeSeparators(path).toStdWString(), expectedSigner.toStdWString());
    // Unsigned, untrusted and wrong-signer verdicts all become `refused`; the caller learns no
    // reason.
    return verdict == win::SignatureVerdict::trusted ? InstallerSignature::accepted
                                                     : InstallerSignature::refused;
}

std::optional<QString> startInstallerDetached(const QString &path)
{
    const unsigned long code = win::startDetached(QDir::toNativeSeparators(path).toStdWString());
    // Zero alone means started; any other value is a system error code, kept as a number in the
    // log text.
    if (code == 0)
        return std::nullopt;
    return QStringLiteral("the shell did not start the installer (error %1)").arg(code);
}

} // namespace telvora::platform
