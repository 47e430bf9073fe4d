#pragma once

#include "core/Failure.h"

#include <QByteArray>
#include <QList>

#include <QCoroTask>

#include <memory>

namespace telvora::platform {

// A secret could not be protected or read back. The kind tells what follows:
// keyUnavailable when the key cannot be had now but may be later (a keyring
// that does not answer in time or refuses for now), damagedSecret when the
// protected data can never be read back (damaged, or protected under a key
// that is gone or was refused), storage when the key file cannot be written.
class TokenProtectionError : public TypedError
{
public:
    TokenProtectionError(Failure::Kind kind, const char *message)
        : TypedError(kind, QString::fromUtf8(message))
    {
    }
};

// The desktop keyring as the protector uses it: one entry that holds the key.
// Its tasks end whenever the keyring answers, however late (an unlock prompt
// may keep it waiting for minutes); the protector itself stops waiting after
// TokenProtector::keyringWaitMs on the program's clock. Not used on Windows.
class TokenKeyring
{
public:
    enum class Answer { found, missing, unavailable };
    struct Read {
        Answer answer = Answer::unavailable;
        QByteArray key;
    };

    virtual ~TokenKeyring() = default;
    virtual QCoro::Task<Read> readKey() = 0;
    // True when the keyring kept the key.
    virtual QCoro::Task<bool> writeKey(QByteArray key) = 0;
};

// Protects small secrets (the session's tokens) so that only the current user
// of this computer can read them back.
// - Windows: the per-user data protection of the system (no extra entropy).
// - Elsewhere: libsodium secretbox under a random 32-byte key of this user,
//   kept in the desktop keyring when one answers within keyringWaitMs, else
//   in a file that only the user can read, in the program's data folder. A
//   key file that others could read or replace, or that is damaged, is moved
//   aside and replaced by a new key (what it protected is then unreadable).
// Asynchronous because the keyring answers over the session bus; runs on the
// UI thread like everything else. Throws TokenProtectionError.
class TokenProtector
{
public:
    // How long one protect or unprotect waits for the keyring.
    static constexpr int keyringWaitMs = 2000;

    // One protected blob per secret, in the same order. Blobs are binary.
    static QCoro::Task<QList<QByteArray>> protect(QList<QByteArray> secrets);
    static QCoro::Task<QList<QByteArray>> unprotect(QList<QByteArray> blobs);

    // True while some protect or unprotect is waiting for the keyring.
    static bool isWaitingForKey();

    // false: never ask the desktop keyring, keep the key in the key file.
    // Tests turn it off so that nothing depends on a keyring. No effect on
    // Windows.
    static void setKeyringEnabled(bool enabled);
    // The keyring to ask; nullptr puts back the desktop's. Forgets the key
    // read from the previous one. For tests; no effect on Windows.
    static void setKeyring(std::shared_ptr<TokenKeyring> keyring);
};

} // namespace telvora::platform
