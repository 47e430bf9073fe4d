#include "platform/TokenProtector.h"

#include "platform/DataFolders.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>

#include <QCoroSignal>

#include <sodium.h>

#ifdef TELVORA_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

#include <chrono>
#include <memory>
#include <optional>

namespace telvora::platform {

namespace {

Q_LOGGING_CATEGORY(lcTokens, "telvora.session")

constexpr qsizetype keySize = crypto_secretbox_KEYBYTES;
constexpr qsizetype nonceSize = crypto_secretbox_NONCEBYTES;
constexpr qsizetype macSize = crypto_secretbox_MACBYTES;

// First byte of every blob: where its key lives, so that a blob written while
// the keyring was away still opens once the keyring is back, and the reverse.
constexpr char keyInKeyring = 'K';
constexpr char keyInFile = 'F';

bool &keyringEnabled()
{
    static bool enabled = true;
    return enabled;
}

void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw TokenProtectionError(Failure::Kind::unexpected, "libsodium indisponivel.");
}

QByteArray freshKey()
{
    QByteArray key(keySize, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    return key;
}

// ---- key file ---------------------------------------------------------------

QString keyFilePath()
{
    return joinPath(appDataFolder(), QStringLiteral("token.key"));
}

std::optional<QByteArray> readKeyFile()
{
    QFile file(keyFilePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = file.readAll();
    if (key.size() != keySize)
        return std::nullopt;
    return key;
}

// The key file's key; a missing or damaged file is replaced by a new key.
QByteArray keyFromFileCreatingIt()
{
    if (auto key = readKeyFile())
        return *key;
    if (!QDir().mkpath(appDataFolder()))
        throw TokenProtectionError(Failure::Kind::storage, "Nao foi possivel criar a pasta de dados.");
    const QByteArray key = freshKey();
    QSaveFile file(keyFilePath());
    // Owner-only before the key is written, so it is never readable by others.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(key) != key.size() || !file.flush() || !file.commit()) {
        qCWarning(lcTokens) << "token key file not written:" << file.errorString();
        throw TokenProtectionError(Failure::Kind::storage, "Nao foi possivel gravar a chave dos tokens.");
    }
    return key;
}

// ---- keyring ----------------------------------------------------------------

#ifdef TELVORA_HAVE_KEYCHAIN

const QString keyringService = QStringLiteral("Telvora 2.0");
const QString keyringEntry = QStringLiteral("session-token-key");
// A desktop without a keyring must not hold up the session: past this bound
// the key file is used. A real timer on purpose: it bounds an answer of the
// desktop, and tests running on a fake clock must not wait on it.
constexpr std::chrono::milliseconds keyringBound{2000};

enum class KeyringAnswer { found, missing, unavailable };

struct KeyringRead {
    KeyringAnswer answer = KeyringAnswer::unavailable;
    QByteArray key;
};

std::optional<QByteArray> &cachedKeyringKey()
{
    static std::optional<QByteArray> key;
    return key;
}

// Present while one lookup talks to the keyring; others wait for it to go, so
// that two first saves cannot each put a different key in the keyring.
QPointer<QObject> &lookupInFlight()
{
    static QPointer<QObject> marker;
    return marker;
}

// Runs one keyring job and waits for it at most keyringBound. The job deletes
// itself when it finishes, even after the bound.
template<typename Job, typename OnFinished>
QCoro::Task<bool> runJob(Job *job, OnFinished onFinished)
{
    job->setAutoDelete(true);
    job->setKey(keyringEntry);
    auto finished = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [finished, onFinished](QKeychain::Job *j) {
        *finished = true;
        onFinished(static_cast<Job *>(j));
    });
    QPointer<QKeychain::Job> guard(job);
    job->start();
    if (!*finished && guard)
        co_await qCoro(static_cast<QKeychain::Job *>(job), &QKeychain::Job::finished, keyringBound);
    if (!*finished)
        qCInfo(lcTokens) << "keyring did not answer in time; using the key file";
    co_return *finished;
}

QCoro::Task<KeyringRead> readKeyring()
{
    auto read = std::make_shared<KeyringRead>();
    // Named, not passed as a temporary inside the co_await: g++ 12 destroys
    // such a lambda's captures once too often.
    const auto onFinished = [read](QKeychain::ReadPasswordJob *job) {
        switch (job->error()) {
        case QKeychain::NoError:
            read->answer = KeyringAnswer::found;
            read->key = job->binaryData();
            break;
        case QKeychain::EntryNotFound: read->answer = KeyringAnswer::missing; break;
        default: qCInfo(lcTokens) << "keyring unavailable:" << job->errorString(); break;
        }
    };
    co_await runJob(new QKeychain::ReadPasswordJob(keyringService), onFinished);
    co_return *read;
}

QCoro::Task<bool> writeKeyring(QByteArray key)
{
    auto *job = new QKeychain::WritePasswordJob(keyringService);
    job->setBinaryData(key);
    auto written = std::make_shared<bool>(false);
    const auto onFinished = [written](QKeychain::WritePasswordJob *j) {
        *written = j->error() == QKeychain::NoError;
        if (!*written)
            qCInfo(lcTokens) << "keyring refused the key:" << j->errorString();
    };
    co_await runJob(job, onFinished);
    co_return *written;
}

// The keyring's key, or none when the keyring does not answer (or, unless
// `create`, holds no key). With `create`, a missing key is made and stored.
QCoro::Task<std::optional<QByteArray>> keyringKey(bool create)
{
    while (lookupInFlight())
        co_await qCoro(lookupInFlight().data(), &QObject::destroyed);
    if (cachedKeyringKey())
        co_return cachedKeyringKey();

    auto *marker = new QObject;
    lookupInFlight() = marker;
    const auto release = qScopeGuard([marker] { delete marker; });

    const KeyringRead read = co_await readKeyring();
    if (read.answer == KeyringAnswer::found && read.key.size() == keySize) {
        cachedKeyringKey() = read.key;
        co_return read.key;
    }
    if (!create || read.answer == KeyringAnswer::unavailable)
        co_return std::nullopt;
    // Missing, or an entry of the wrong size that opens nothing: a new key.
    const QByteArray key = freshKey();
    // Awaited outside the condition: g++ 12 never frees a task awaited inside one.
    const bool written = co_await writeKeyring(key);
    if (!written)
        co_return std::nullopt;
    cachedKeyringKey() = key;
    co_return key;
}

#else

QCoro::Task<std::optional<QByteArray>> keyringKey(bool)
{
    co_return std::nullopt;
}

#endif

} // namespace

QCoro::Task<QList<QByteArray>> TokenProtector::protect(QList<QByteArray> secrets)
{
    ensureSodium();
    char tag = keyInFile;
    QByteArray key;
    if (keyringEnabled()) {
        const std::optional<QByteArray> fromKeyring = co_await keyringKey(true);
        if (fromKeyring) {
            tag = keyInKeyring;
            key = *fromKeyring;
        }
    }
    if (key.isEmpty())
        key = keyFromFileCreatingIt();

    QList<QByteArray> out;
    out.reserve(secrets.size());
    for (const QByteArray &secret : secrets) {
        QByteArray blob(1 + nonceSize + macSize + secret.size(), Qt::Uninitialized);
        blob[0] = tag;
        auto *nonce = reinterpret_cast<unsigned char *>(blob.data() + 1);
        randombytes_buf(nonce, nonceSize);
        crypto_secretbox_easy(nonce + nonceSize, reinterpret_cast<const unsigned char *>(secret.constData()),
                              static_cast<unsigned long long>(secret.size()), nonce,
                              reinterpret_cast<const unsigned char *>(key.constData()));
        out.append(blob);
    }
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    co_return out;
}

QCoro::Task<QList<QByteArray>> TokenProtector::unprotect(QList<QByteArray> blobs)
{
    ensureSodium();
    std::optional<QByteArray> fileKey;
    std::optional<QByteArray> ringKey;
    QList<QByteArray> out;
    out.reserve(blobs.size());
    for (const QByteArray &blob : blobs) {
        if (blob.size() < 1 + nonceSize + macSize)
            throw TokenProtectionError(Failure::Kind::damagedSecret, "Token protegido danificado.");
        const QByteArray *key = nullptr;
        if (blob[0] == keyInFile) {
            if (!fileKey)
                fileKey = readKeyFile();
            key = fileKey ? &*fileKey : nullptr;
        } else if (blob[0] == keyInKeyring && keyringEnabled()) {
            if (!ringKey)
                ringKey = co_await keyringKey(false);
            key = ringKey ? &*ringKey : nullptr;
        }
        if (!key)
            throw TokenProtectionError(Failure::Kind::keyUnavailable, "Chave dos tokens indisponivel.");
        const auto *nonce = reinterpret_cast<const unsigned char *>(blob.constData() + 1);
        const qsizetype cipherSize = blob.size() - 1 - nonceSize;
        QByteArray plain(cipherSize - macSize, Qt::Uninitialized);
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + nonceSize,
                                       static_cast<unsigned long long>(cipherSize), nonce,
                                       reinterpret_cast<const unsigned char *>(key->constData()))
            != 0)
            throw TokenProtectionError(Failure::Kind::damagedSecret,
                                       "Token protegido por outra chave ou danificado.");
        out.append(plain);
    }
    co_return out;
}

void TokenProtector::setKeyringEnabled(bool enabled)
{
    keyringEnabled() = enabled;
}

} // namespace telvora::platform
