#pragma once

#include "core/Failure.h"

#include <QByteArray>
#include <QList>

#include <QCoroTask>

#include <stdexcept>

namespace telvora::platform {

// A secret could not be protected or read back: no key, damaged data, or data
// protected for another user or machine.
class TokenProtectionError : public TypedError
{
public:
    TokenProtectionError(Failure::Kind kind, const char *message)
        : TypedError(kind, QString::fromUtf8(message))
    {
    }
};

// Protects small secrets (the session's tokens) so that only the current user
// of this computer can read them back.
// - Windows: the per-user data protection of the system (no extra entropy).
// - Elsewhere: libsodium secretbox under a random 32-byte key of this user,
//   kept in the desktop keyring when one answers within a short bound, else in
//   a file that only the user can read, in the program's data folder.
// Asynchronous because the keyring answers over the session bus; runs on the
// UI thread like everything else. Throws TokenProtectionError.
class TokenProtector
{
public:
    // One protected blob per secret, in the same order. Blobs are binary.
    static QCoro::Task<QList<QByteArray>> protect(QList<QByteArray> secrets);
    static QCoro::Task<QList<QByteArray>> unprotect(QList<QByteArray> blobs);

    // false: never ask the desktop keyring, keep the key in the key file.
    // Tests turn it off so that nothing depends on a keyring. No effect on
    // Windows.
    static void setKeyringEnabled(bool enabled);
};

} // namespace telvora::platform
