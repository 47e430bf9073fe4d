/*
 * Wraps libsodium and Qt's SHA-256 for password hashes, random tokens and codes, and token
 * digests. initialize() has to succeed before the other libsodium calls are relied on. Both
 * password hashers share hashWith() and differ only in cost, which the hash text records, so
 * verifyPassword() handles either kind.
 */
#include "core/Crypto.h"

#include <QCryptographicHash>

#include <sodium.h>

namespace telvora::standin::crypto {

bool initialize()
{
    return sodium_init() >= 0;
}

namespace {
QString hashWith(const QString &password, unsigned long long ops, size_t mem)
{
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), ops, mem) != 0)
        return {};
    return QString::fromLatin1(out);
}
} // namespace

QString hashPassword(const QString &password)
{
    return hashWith(password, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
}

QString hashPasswordCheap(const QString &password)
{
    return hashWith(password, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
}

bool verifyPassword(const QString &hash, const QString &password)
{
    const QByteArray stored = hash.toLatin1();
    // An empty hash, as a failed hashing returns it, matches no password. The upper bound leaves
    // room for the terminating NUL within crypto_pwhash_STRBYTES.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

QString randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomDigits(int count)
{
    QString out;
    out.reserve(count);
    // randombytes_uniform(10) draws each digit without the bias that a random byte modulo 10 would
    // have.
    for (int i = 0; i < count; ++i)
        out.append(QLatin1Char(char('0' + randombytes_uniform(10))));
    return out;
}

QString tokenDigest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace telvora::standin::crypto
