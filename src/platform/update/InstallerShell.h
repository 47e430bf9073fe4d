#pragma once

#include <QString>

#include <optional>

namespace telvora::platform {

// The operating system's part of starting a downloaded installer: the
// publisher check and the detached start. UI thread; both answer at once.

enum class InstallerSignature { accepted, refused };

// Windows: the file's Authenticode signature must be valid and trusted
// (WinVerifyTrust) and its signer's certificate name must equal
// `expectedSigner` exactly; an empty `expectedSigner` accepts nothing.
// Elsewhere installers carry no such signature: accepted.
InstallerSignature checkInstallerSignature(const QString &path, const QString &expectedSigner);

// Starts `path` as a new process detached from the program, without
// arguments, and returns once the system has started it. Windows: the
// shell's open (an installer that asks for elevation gets its prompt), and
// only for a file whose name ends in ".exe". Elsewhere: the file itself is
// executed. None on success, else the reason for the log.
std::optional<QString> startInstallerDetached(const QString &path);

} // namespace telvora::platform
