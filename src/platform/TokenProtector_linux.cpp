#include "platform/TokenProtector.h"

#include "core/Clock.h"
#include "core/Completion.h"
#include "platform/DataFolders.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QScopeGuard>

#include <sodium.h>

#ifdef TELVORA_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>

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

constexpr char keyUnavailableText[] = "Chave dos tokens indisponivel.";
constexpr char keyMissingText[] = "Chave dos tokens nao encontrada.";
constexpr char keyDamagedText[] = "Chave dos tokens danificada.";
constexpr char keyRefusedText[] = "Chave dos tokens recusada.";
constexpr char keyNotWrittenText[] = "Nao foi possivel gravar a chave dos tokens.";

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
    const QString folder = appDataFolder();
    ensurePrivateFolder(folder); // a failure shows when the key is written
    return joinPath(folder, QStringLiteral("token.key"));
}

struct KeyFile {
    enum class State {
        missing,
        usable,
        refused,  // others could read or replace it: its key is not ours alone
        damaged,  // cannot be read, or holds no key
        notAFile, // a folder or the like: not ours to move
    };
    State state = State::missing;
    QByteArray key;
    const char *why = "";
};

KeyFile refusedFile(const char *why)
{
    return KeyFile{KeyFile::State::refused, {}, why};
}

KeyFile damagedFile(const char *why)
{
    return KeyFile{KeyFile::State::damaged, {}, why};
}

// Judges the key file before any byte of it is trusted: it must be a plain
// file of this user that nobody else may read or write, holding exactly one
// key. Reads at most one byte more than a key.
KeyFile inspectKeyFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat seen { };
    if (::lstat(name.constData(), &seen) != 0)
        return errno == ENOENT ? KeyFile{} : damagedFile("cannot be examined");
    if (S_ISLNK(seen.st_mode))
        return refusedFile("is a symbolic link");
    if (!S_ISREG(seen.st_mode))
        return KeyFile{KeyFile::State::notAFile, {}, "is not a file"};
    if (seen.st_uid != ::geteuid())
        return refusedFile("belongs to another user");
    if (seen.st_mode & (S_IRWXG | S_IRWXO))
        return refusedFile("is open to other users");

    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyFile{} : damagedFile("cannot be read");
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat opened { };
    if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        return damagedFile("changed while it was read");

    QByteArray key(keySize + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, static_cast<size_t>(key.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            sodium_memzero(key.data(), static_cast<size_t>(key.size()));
            return damagedFile("cannot be read");
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got != keySize) {
        sodium_memzero(key.data(), static_cast<size_t>(key.size()));
        return damagedFile("does not hold one key");
    }
    key.truncate(keySize);
    return KeyFile{KeyFile::State::usable, key, ""};
}

// A refused or damaged key file is kept beside, never trusted and never
// silently destroyed: "token.key.refused-<time>" or "token.key.damaged-<time>".
bool moveAside(const QString &path, const KeyFile &file)
{
    const QString reason = file.state == KeyFile::State::refused ? QStringLiteral("refused")
                                                                 : QStringLiteral("damaged");
    const QString stamp = Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QLatin1Char('.') + reason + QLatin1Char('-') + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QLatin1Char('.') + reason + QLatin1Char('-') + stamp + QLatin1Char('-')
            + QString::number(n);
    if (!QFile::rename(path, aside)) {
        qCWarning(lcTokens).nospace() << "token key file " << file.why << " and could not be moved aside";
        return false;
    }
    qCWarning(lcTokens).nospace() << "token key file " << file.why << "; moved aside to " << aside
                                  << "; tokens protected by it can no longer be read";
    return true;
}

QByteArray writeNewKeyFile(const QString &path)
{
    if (!ensurePrivateFolder(appDataFolder()))
        throw TokenProtectionError(Failure::Kind::storage, "Nao foi possivel criar a pasta de dados.");
    const QByteArray key = freshKey();
    QSaveFile file(path);
    // Owner-only before the key is written, so it is never readable by others.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(key) != key.size() || !file.flush() || !file.commit()) {
        qCWarning(lcTokens) << "token key file not written:" << file.errorString();
        throw TokenProtectionError(Failure::Kind::storage, keyNotWrittenText);
    }
    qCInfo(lcTokens) << "new token key file made";
    return key;
}

// The key file's key for protecting: a missing file, or one moved aside, is
// replaced by a new key.
QByteArray keyFileForProtecting()
{
    const QString path = keyFilePath();
    const KeyFile file = inspectKeyFile(path);
    switch (file.state) {
    case KeyFile::State::usable: return file.key;
    case KeyFile::State::missing: break;
    case KeyFile::State::notAFile:
        qCWarning(lcTokens).nospace() << "token key file " << file.why;
        throw TokenProtectionError(Failure::Kind::storage, keyNotWrittenText);
    case KeyFile::State::refused:
    case KeyFile::State::damaged:
        if (!moveAside(path, file))
            throw TokenProtectionError(Failure::Kind::storage, keyNotWrittenText);
        break;
    }
    return writeNewKeyFile(path);
}

// The key file's key for reading tokens back. A refused or damaged file is
// moved aside (the next protect makes a new key); what it protected cannot be
// read, and says why.
QByteArray keyFileForUnprotecting()
{
    const QString path = keyFilePath();
    const KeyFile file = inspectKeyFile(path);
    switch (file.state) {
    case KeyFile::State::usable: return file.key;
    case KeyFile::State::missing:
        qCWarning(lcTokens) << "token key file missing; its tokens can no longer be read";
        throw TokenProtectionError(Failure::Kind::damagedSecret, keyMissingText);
    case KeyFile::State::notAFile:
        qCWarning(lcTokens).nospace() << "token key file " << file.why;
        throw TokenProtectionError(Failure::Kind::damagedSecret, keyDamagedText);
    case KeyFile::State::refused:
    case KeyFile::State::damaged: break;
    }
    moveAside(path, file);
    throw TokenProtectionError(Failure::Kind::damagedSecret,
                               file.state == KeyFile::State::refused ? keyRefusedText : keyDamagedText);
}

// ---- keyring ----------------------------------------------------------------

#ifdef TELVORA_HAVE_KEYCHAIN

const QString keyringService = QStringLiteral("Telvora 2.0");
const QString keyringEntry = QStringLiteral("session-token-key");

// The desktop's keyring through QtKeychain. A job deletes itself when it
// finishes, which may be long after the protector stopped waiting for it.
class DesktopKeyring final : public TokenKeyring
{
public:
    QCoro::Task<Read> readKey() override
    {
        auto *job = new QKeychain::ReadPasswordJob(keyringService);
        auto read = std::make_shared<Read>();
        Completion done;
        QObject::connect(job, &QKeychain::Job::finished, job, [read, done](QKeychain::Job *j) mutable {
            switch (j->error()) {
            case QKeychain::NoError:
                read->answer = Answer::found;
                read->key = static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData();
                break;
            case QKeychain::EntryNotFound: read->answer = Answer::missing; break;
            default: qCInfo(lcTokens) << "keyring unavailable:" << j->errorString(); break;
            }
            done.complete();
        });
        start(job);
        co_await done;
        co_return *read;
    }

    QCoro::Task<bool> writeKey(QByteArray key) override
    {
        auto *job = new QKeychain::WritePasswordJob(keyringService);
        job->setBinaryData(key);
        auto written = std::make_shared<bool>(false);
        Completion done;
        QObject::connect(job, &QKeychain::Job::finished, job, [written, done](QKeychain::Job *j) mutable {
            *written = j->error() == QKeychain::NoError;
            if (!*written)
                qCInfo(lcTokens) << "keyring refused the key:" << j->errorString();
            done.complete();
        });
        start(job);
        co_await done;
        co_return *written;
    }

private:
    static void start(QKeychain::Job *job)
    {
        job->setAutoDelete(true);
        job->setKey(keyringEntry);
        job->start();
    }
};

#else

class DesktopKeyring final : public TokenKeyring
{
public:
    QCoro::Task<Read> readKey() override { co_return Read{}; }
    QCoro::Task<bool> writeKey(QByteArray) override { co_return false; }
};

#endif

// One keyring and what was learnt from it. Replacing the keyring replaces the
// whole state, so lookups still running against the old one change nothing.
struct KeyringState {
    std::shared_ptr<TokenKeyring> keyring;
    std::optional<QByteArray> cachedKey;
    // One conversation with the keyring at a time: two first saves must not
    // each put a different key in it, nor ask twice for an unlock.
    bool busy = false;
    QList<Completion> waiting;
};

std::shared_ptr<KeyringState> &keyringState()
{
    static std::shared_ptr<KeyringState> state;
    if (!state) {
        state = std::make_shared<KeyringState>();
        state->keyring = std::make_shared<DesktopKeyring>();
    }
    return state;
}

int &keyWaits()
{
    static int count = 0;
    return count;
}

// Counts a protect or unprotect as waiting for the keyring while it lives.
class KeyWait
{
public:
    KeyWait() { ++keyWaits(); }
    ~KeyWait() { --keyWaits(); }
    KeyWait(const KeyWait &) = delete;
    KeyWait &operator=(const KeyWait &) = delete;
};

// The keyring's key, however long the keyring takes. With `create`, a
// missing key (or an entry of the wrong size, which opens nothing) is
// replaced by a new one stored there; unavailable when the keyring refuses it.
QCoro::Task<TokenKeyring::Read> lookUp(std::shared_ptr<KeyringState> state, bool create)
{
    using Answer = TokenKeyring::Answer;
    while (state->busy) {
        Completion turn;
        state->waiting.append(turn);
        co_await turn;
    }
    if (state->cachedKey)
        co_return TokenKeyring::Read{Answer::found, *state->cachedKey};

    state->busy = true;
    const auto release = qScopeGuard([state] {
        state->busy = false;
        for (Completion turn : std::exchange(state->waiting, {}))
            turn.complete();
    });
    const std::shared_ptr<TokenKeyring> keyring = state->keyring;
    TokenKeyring::Read read = co_await keyring->readKey();
    if (read.answer == Answer::found && read.key.size() == keySize) {
        state->cachedKey = read.key;
        co_return read;
    }
    if (read.answer == Answer::found) {
        qCWarning(lcTokens) << "keyring holds a token key of the wrong size";
        read = TokenKeyring::Read{Answer::missing, {}};
    }
    if (!create || read.answer == Answer::unavailable)
        co_return read;
    const QByteArray key = freshKey();
    // Awaited outside the condition: g++ 12 never frees a task awaited inside one.
    const bool written = co_await keyring->writeKey(key);
    if (!written)
        co_return TokenKeyring::Read{};
    state->cachedKey = key;
    co_return TokenKeyring::Read{Answer::found, key};
}

struct PendingRead {
    TokenKeyring::Read read;
    Completion done;
};

QCoro::Task<> forward(QCoro::Task<TokenKeyring::Read> lookup, std::shared_ptr<PendingRead> pending)
{
    pending->read = co_await std::move(lookup);
    pending->done.complete(true);
}

// The keyring's key, or unavailable when the keyring has not answered within
// keyringWaitMs on the program's clock (an unlock prompt nobody answers). The
// lookup goes on past that; a key it finds later serves the next caller.
QCoro::Task<TokenKeyring::Read> keyringKey(bool create)
{
    const KeyWait waiting;
    auto pending = std::make_shared<PendingRead>();
    forward(lookUp(keyringState(), create), pending); // detached: lives until the keyring answers
    if (!pending->done.isDone()) {
        QObject timerOwner;
        ClockTimer *timer = Clock::instance().createTimer(&timerOwner);
        timer->setSingleShot(true);
        QObject::connect(timer, &ClockTimer::timeout, timer,
                         [done = pending->done]() mutable { done.complete(false); });
        timer->start(TokenProtector::keyringWaitMs);
        Completion done = pending->done;
        co_await done;
    }
    if (!pending->done.ok()) {
        qCInfo(lcTokens) << "keyring did not answer in time";
        co_return TokenKeyring::Read{};
    }
    co_return pending->read;
}

} // namespace

QCoro::Task<QList<QByteArray>> TokenProtector::protect(QList<QByteArray> secrets)
{
    ensureSodium();
    char tag = keyInFile;
    QByteArray key;
    if (keyringEnabled()) {
        const TokenKeyring::Read fromKeyring = co_await keyringKey(true);
        if (fromKeyring.answer == TokenKeyring::Answer::found) {
            tag = keyInKeyring;
            key = fromKeyring.key;
        } else {
            qCInfo(lcTokens) << "no key from the keyring; using the key file";
        }
    }
    if (key.isEmpty())
        key = keyFileForProtecting();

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
    std::optional<TokenKeyring::Read> ringKey;
    QList<QByteArray> out;
    out.reserve(blobs.size());
    for (const QByteArray &blob : blobs) {
        if (blob.size() < 1 + nonceSize + macSize)
            throw TokenProtectionError(Failure::Kind::damagedSecret, "Token protegido danificado.");
        const QByteArray *key = nullptr;
        if (blob[0] == keyInFile) {
            if (!fileKey)
                fileKey = keyFileForUnprotecting();
            key = &*fileKey;
        } else if (blob[0] == keyInKeyring) {
            if (!keyringEnabled())
                throw TokenProtectionError(Failure::Kind::keyUnavailable, keyUnavailableText);
            if (!ringKey)
                ringKey = co_await keyringKey(false);
            if (ringKey->answer == TokenKeyring::Answer::unavailable)
                throw TokenProtectionError(Failure::Kind::keyUnavailable, keyUnavailableText);
            if (ringKey->answer == TokenKeyring::Answer::missing) {
                qCWarning(lcTokens)
                    << "keyring answered without the token key; its tokens can no longer be read";
                throw TokenProtectionError(Failure::Kind::damagedSecret, keyMissingText);
            }
            key = &ringKey->key;
        } else {
            throw TokenProtectionError(Failure::Kind::damagedSecret, "Token protegido danificado.");
        }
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

bool TokenProtector::isWaitingForKey()
{
    return keyWaits() > 0;
}

void TokenProtector::setKeyringEnabled(bool enabled)
{
    keyringEnabled() = enabled;
}

void TokenProtector::setKeyring(std::shared_ptr<TokenKeyring> keyring)
{
    auto state = std::make_shared<KeyringState>();
    state->keyring = keyring ? std::move(keyring) : std::make_shared<DesktopKeyring>();
    keyringState() = std::move(state);
}

} // namespace telvora::platform
