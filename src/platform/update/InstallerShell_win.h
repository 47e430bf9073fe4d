#pragma once

// The Windows calls behind InstallerShell, without Qt (checked by the cross
// compiler and run under Wine by tests/windows).

#include <string>

namespace telvora::platform::win {

enum class SignatureVerdict {
    trusted,     // valid, trusted, and signed by the expected signer
    unsigned_,   // no signature at all
    untrusted,   // a signature that does not verify (tampered, expired, unknown root)
    wrongSigner, // valid, but another signer (or no signer was expected)
};

// WinVerifyTrust over the file, then the signer's certificate name
// (its simple display name) against `expectedSigner`.
SignatureVerdict verifyInstallerSignature(const std::wstring &path, const std::wstring &expectedSigner);

// True when the name ends in ".exe" (any letter case).
bool hasExeExtension(const std::wstring &path);

// ShellExecuteEx "open" of `path` without arguments; returns 0 once the
// process has been created, else a system error code. A name that does not
// end in ".exe" is never handed to the shell (ERROR_BAD_EXE_FORMAT).
unsigned long startDetached(const std::wstring &path);

} // namespace telvora::platform::win
