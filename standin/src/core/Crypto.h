#pragma once

#include <QByteArray>
#include <QString>

namespace telvora::standin::crypto {

// Initialises libsodium; false when it cannot be used.
bool initialize();

// A password hash in libsodium's crypto_pwhash_str format (Argon2id, the
// interactive limits). Empty when hashing fails (out of memory).
QString hashPassword(const QString &password);
// The same format with the smallest limits libsodium allows: only for the
// seeded sample accounts, whose passwords are public anyway, so that a fresh
// data folder is ready at once.
QString hashPasswordCheap(const QString &password);
bool verifyPassword(const QString &hash, const QString &password);

// 32 random bytes as unpadded URL-safe Base64 (43 characters).
QString randomToken();
// `count` decimal digits from libsodium's random source (leading zeros
// included): e-mail validation codes.
QString randomDigits(int count);
// Lower-case hex SHA-256 of a token: the only form in which tokens are kept.
QString tokenDigest(const QString &token);

} // namespace telvora::standin::crypto
