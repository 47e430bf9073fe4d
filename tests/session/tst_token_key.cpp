// Where the token key comes from: the key file and how far it is trusted, and
// the desktop keyring with its bounded wait (on a fake keyring and clock).

#include "support/FakeKeyring.h"

#include "core/Outcome.h"
#include "model/AuthSessionModel.h"
#include "platform/TokenProtector.h"
#include "service/session/SessionStorageService.h"
#include "support/FakeClock.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace telvora;
using Answer = platform::TokenKeyring::Answer;
using Kind = Failure::Kind;

Q_DECLARE_METATYPE(telvora::Failure::Kind)

namespace {

AuthSessionModel session()
{
    AuthSessionModel s;
    s.accessToken = QStringLiteral("ACCESS-key-test");
    s.refreshToken = QStringLiteral("REFRESH-key-test");
    s.expiresIn = 60;
    s.account.id = 7;
    s.sessionKind = AuthSessionModel::subscriber;
    return s;
}

Outcome<std::optional<AuthSessionModel>> readBack()
{
    return test::runTask(attempt(SessionStorageService().read()));
}

mode_t modeOf(const QString &path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

} // namespace

class TokenKeyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void readWithKeyFile_data();
    void readWithKeyFile();
    void saveWithKeyFile_data();
    void saveWithKeyFile();
    void keyPathNotAFile();

    void keyringKeepsKey();
    void keyringAnswers_data();
    void keyringAnswers();
    void keyringWaitBounded_data();
    void keyringWaitBounded();
    void lateKeyringAnswerServesNextCall();
    void firstSavesShareOneKey();

private:
    QString folder() const { return m_dir->path() + QStringLiteral("/Telvora 2.0"); }
    QString keyFile() const { return folder() + QStringLiteral("/token.key"); }
    QStringList asideFiles() const
    {
        return QDir(folder()).entryList({QStringLiteral("token.key.*")}, QDir::AllEntries | QDir::System);
    }
    QByteArray keyBytes() const
    {
        QFile f(keyFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void keyFileRows();
    // Puts the key file into the state a row names; false when this user
    // cannot make it.
    bool damageKeyFile(const QString &damage);
    void useKeyring(std::shared_ptr<test::FakeKeyring> keyring);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TokenKeyTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("APPDATA", m_dir->path().toLocal8Bit());
    platform::TokenProtector::setKeyringEnabled(false);
    platform::TokenProtector::setKeyring(nullptr);
}

void TokenKeyTest::cleanup()
{
    platform::TokenProtector::setKeyringEnabled(false);
    platform::TokenProtector::setKeyring(nullptr);
    qunsetenv("APPDATA");
    m_dir.reset();
}

void TokenKeyTest::useKeyring(std::shared_ptr<test::FakeKeyring> keyring)
{
    platform::TokenProtector::setKeyringEnabled(true);
    platform::TokenProtector::setKeyring(std::move(keyring));
}

void TokenKeyTest::keyFileRows()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("verdict"); // kept, refused, damaged

    QTest::newRow("owner-only key") << "none"
                                    << "kept";
    QTest::newRow("readable by the group") << "0640"
                                           << "refused";
    QTest::newRow("readable by others") << "0604"
                                        << "refused";
    QTest::newRow("writable by others") << "0602"
                                        << "refused";
    QTest::newRow("another user's file") << "foreign owner"
                                         << "refused";
    QTest::newRow("a symbolic link to a key") << "symlink"
                                              << "refused";
    QTest::newRow("one byte short") << "short"
                                    << "damaged";
    QTest::newRow("one byte too many") << "long"
                                       << "damaged";
    QTest::newRow("empty") << "empty"
                           << "damaged";
    QTest::newRow("a megabyte") << "huge"
                                << "damaged";
    QTest::newRow("unreadable by its owner") << "unreadable"
                                             << "damaged";
}

bool TokenKeyTest::damageKeyFile(const QString &damage)
{
    const QByteArray path = QFile::encodeName(keyFile());
    const QByteArray key = keyBytes();
    const auto rewrite = [&](const QByteArray &content) {
        QFile f(keyFile());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        f.close();
        ::chmod(path.constData(), 0600);
    };
    if (damage == QLatin1String("none"))
        return true;
    if (damage.startsWith(QLatin1Char('0')))
        return ::chmod(path.constData(), mode_t(damage.toUInt(nullptr, 8))) == 0;
    if (damage == QLatin1String("foreign owner"))
        return ::geteuid() == 0 && ::chown(path.constData(), 65534, 65534) == 0;
    if (damage == QLatin1String("symlink")) {
        const QString target = folder() + QStringLiteral("/elsewhere.key");
        return QFile::rename(keyFile(), target) && QFile::link(target, keyFile());
    }
    if (damage == QLatin1String("short"))
        rewrite(key.left(31));
    else if (damage == QLatin1String("long"))
        rewrite(key + 'x');
    else if (damage == QLatin1String("empty"))
        rewrite(QByteArray());
    else if (damage == QLatin1String("huge"))
        rewrite(QByteArray(1024 * 1024, 'k'));
    else if (damage == QLatin1String("unreadable"))
        return ::geteuid() != 0 && ::chmod(path.constData(), 0200) == 0;
    return true;
}

void TokenKeyTest::readWithKeyFile_data()
{
    keyFileRows();
}

// Tokens under a key file that others could read or replace, or that holds
// no key, are not read back: the file is moved aside with its reason and the
// next save makes a new key.
void TokenKeyTest::readWithKeyFile()
{
    QFETCH(QString, damage);
    QFETCH(QString, verdict);

    test::runTask(SessionStorageService().write(session()));
    const QByteArray oldKey = keyBytes();
    QCOMPARE(oldKey.size(), 32);
    if (!damageKeyFile(damage))
        QSKIP("this user cannot put the key file in that state");
    const qint64 damagedSize = QFileInfo(keyFile()).size();

    const auto read = readBack();
    if (verdict == QLatin1String("kept")) {
        QVERIFY(read.ok());
        QCOMPARE(*read, std::optional(session()));
        QCOMPARE(keyBytes(), oldKey);
        QVERIFY(asideFiles().isEmpty());
        return;
    }
    QVERIFY(!read.ok());
    QCOMPARE(read.failure().kind(), Kind::damagedSecret);
    QCOMPARE(read.failure().message(),
             verdict == QLatin1String("refused") ? QStringLiteral("Chave dos tokens recusada.")
                                                 : QStringLiteral("Chave dos tokens danificada."));
    QVERIFY(!QFileInfo(keyFile()).exists() && !QFileInfo(keyFile()).isSymLink());
    const QStringList aside = asideFiles();
    QCOMPARE(aside.size(), 1);
    QVERIFY2(aside.first().startsWith(QStringLiteral("token.key.") + verdict + QLatin1Char('-')),
             qPrintable(aside.first()));
    const QFileInfo moved(folder() + QLatin1Char('/') + aside.first());
    if (damage == QLatin1String("symlink"))
        QVERIFY(moved.isSymLink());
    else
        QCOMPARE(moved.size(), damagedSize);

    test::runTask(SessionStorageService().write(session()));
    QCOMPARE(keyBytes().size(), 32);
    QVERIFY(keyBytes() != oldKey);
    QCOMPARE(modeOf(keyFile()), mode_t(0600));
    QCOMPARE(*readBack(), std::optional(session()));
}

void TokenKeyTest::saveWithKeyFile_data()
{
    keyFileRows();
}

// A save never protects under such a key file: it moves it aside and makes a
// new key, owner-only.
void TokenKeyTest::saveWithKeyFile()
{
    QFETCH(QString, damage);
    QFETCH(QString, verdict);

    test::runTask(SessionStorageService().write(session()));
    const QByteArray oldKey = keyBytes();
    if (!damageKeyFile(damage))
        QSKIP("this user cannot put the key file in that state");

    test::runTask(SessionStorageService().write(session()));
    QCOMPARE(keyBytes().size(), 32);
    QCOMPARE(modeOf(keyFile()), mode_t(0600));
    QCOMPARE(keyBytes() == oldKey, verdict == QLatin1String("kept"));
    const QStringList aside = asideFiles();
    if (verdict == QLatin1String("kept")) {
        QVERIFY(aside.isEmpty());
    } else {
        QCOMPARE(aside.size(), 1);
        QVERIFY(aside.first().startsWith(QStringLiteral("token.key.") + verdict + QLatin1Char('-')));
    }
    QCOMPARE(*readBack(), std::optional(session()));
}

// Something other than a file where the key belongs is not ours to move: no
// save can protect, and the tokens read as damaged.
void TokenKeyTest::keyPathNotAFile()
{
    test::runTask(SessionStorageService().write(session()));
    QVERIFY(QFile::remove(keyFile()));
    QVERIFY(QDir().mkpath(keyFile()));

    const auto read = readBack();
    QVERIFY(!read.ok());
    QCOMPARE(read.failure().kind(), Kind::damagedSecret);
    QCOMPARE(read.failure().message(), QStringLiteral("Chave dos tokens danificada."));

    const auto saved = test::runTask(attempt(SessionStorageService().write(session())));
    QVERIFY(!saved.ok());
    QCOMPARE(saved.failure().kind(), Kind::storage);
    QVERIFY(QFileInfo(keyFile()).isDir());
    QVERIFY(asideFiles().isEmpty());
}

// With a keyring that answers, the key lives there and no key file is made.
void TokenKeyTest::keyringKeepsKey()
{
    auto keyring = std::make_shared<test::FakeKeyring>();
    useKeyring(keyring);
    test::runTask(SessionStorageService().write(session()));
    QCOMPARE(keyring->writes, 1);
    QCOMPARE(keyring->key.size(), 32);
    QVERIFY(!QFileInfo::exists(keyFile()));
    QCOMPARE(*readBack(), std::optional(session()));
    QCOMPARE(keyring->reads, 1); // the key is asked for once per run

    // Another run of the program asks the keyring again.
    auto nextRun = std::make_shared<test::FakeKeyring>(*keyring);
    platform::TokenProtector::setKeyring(nextRun);
    QCOMPARE(*readBack(), std::optional(session()));
    QCOMPARE(nextRun->reads, keyring->reads + 1);
}

void TokenKeyTest::keyringAnswers_data()
{
    QTest::addColumn<QString>("keyring");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("holds the key") << "same" << true << Kind::keyUnavailable << "";
    QTest::newRow("locked or away") << "unavailable" << false << Kind::keyUnavailable
                                    << "Chave dos tokens indisponivel.";
    QTest::newRow("turned off") << "off" << false << Kind::keyUnavailable << "Chave dos tokens indisponivel.";
    QTest::newRow("key gone") << "missing" << false << Kind::damagedSecret
                              << "Chave dos tokens nao encontrada.";
    QTest::newRow("entry of the wrong size")
        << "short" << false << Kind::damagedSecret << "Chave dos tokens nao encontrada.";
    QTest::newRow("another key") << "other" << false << Kind::damagedSecret
                                 << "Token protegido por outra chave ou danificado.";
}

// Tokens under the keyring's key, read back in a later run: a keyring that
// cannot give the key now says so (keyUnavailable), one that never will says
// the tokens are lost (damagedSecret).
void TokenKeyTest::keyringAnswers()
{
    QFETCH(QString, keyring);
    QFETCH(bool, restored);

    auto first = std::make_shared<test::FakeKeyring>();
    useKeyring(first);
    test::runTask(SessionStorageService().write(session()));

    auto later = std::make_shared<test::FakeKeyring>();
    later->answer = Answer::found;
    if (keyring == QLatin1String("same"))
        later->key = first->key;
    else if (keyring == QLatin1String("short"))
        later->key = first->key.left(16);
    else if (keyring == QLatin1String("other"))
        later->key = QByteArray(32, 'o');
    else if (keyring == QLatin1String("missing"))
        later->answer = Answer::missing;
    else
        later->answer = Answer::unavailable;
    platform::TokenProtector::setKeyring(later);
    if (keyring == QLatin1String("off"))
        platform::TokenProtector::setKeyringEnabled(false);

    const auto read = readBack();
    QCOMPARE(read.ok(), restored);
    if (restored) {
        QCOMPARE(*read, std::optional(session()));
        return;
    }
    QTEST(read.failure().kind(), "kind");
    QTEST(read.failure().message(), "message");
}

void TokenKeyTest::keyringWaitBounded_data()
{
    QTest::addColumn<bool>("answersInTime");
    QTest::newRow("answers just in time") << true;
    QTest::newRow("unlock prompt left open") << false;
}

// The keyring may sit behind an unlock prompt. Reading waits for it at most
// keyringWaitMs on the program's clock, then the key counts as unavailable
// (not lost); saving then falls back to the key file.
void TokenKeyTest::keyringWaitBounded()
{
    QFETCH(bool, answersInTime);

    auto first = std::make_shared<test::FakeKeyring>();
    useKeyring(first);
    test::runTask(SessionStorageService().write(session()));

    test::FakeClock clock;
    auto prompting = std::make_shared<test::FakeKeyring>(*first);
    prompting->reads = 0;
    prompting->holdAnswers = true;
    platform::TokenProtector::setKeyring(prompting);
    const test::HeldCallsAnswered answeredAtEnd(prompting);

    SessionStorageService store;
    auto reading = attempt(store.read());
    QVERIFY(platform::TokenProtector::isWaitingForKey());
    clock.advance(platform::TokenProtector::keyringWaitMs - 1);
    QVERIFY(!reading.isReady());
    if (answersInTime)
        prompting->answerHeldCalls();
    clock.advance(1);
    const auto read = test::runTask(std::move(reading));
    QVERIFY(!platform::TokenProtector::isWaitingForKey());
    QCOMPARE(prompting->reads, 1);
    if (answersInTime) {
        QCOMPARE(*read, std::optional(session()));
        return;
    }
    QVERIFY(!read.ok());
    QCOMPARE(read.failure().kind(), Kind::keyUnavailable);
    QCOMPARE(read.failure().message(), QStringLiteral("Chave dos tokens indisponivel."));

    // A save meanwhile waits as long, then keeps its key in the key file.
    auto saving = store.write(session());
    clock.advance(platform::TokenProtector::keyringWaitMs);
    QVERIFY(test::runTask(std::move(saving)));
    QCOMPARE(keyBytes().size(), 32);
    const QJsonObject stored = QJsonDocument::fromJson([this] {
                                   QFile f(folder() + QStringLiteral("/session.json"));
                                   return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                               }())
                                   .object();
    const QByteArray blob = QByteArray::fromBase64(
        stored.value(QStringLiteral("access_token")).toString().toLatin1());
    QCOMPARE(blob.at(0), 'F');
}

// The keyring answers after the wait gave up: the key it hands over serves
// the next read without asking again.
void TokenKeyTest::lateKeyringAnswerServesNextCall()
{
    auto first = std::make_shared<test::FakeKeyring>();
    useKeyring(first);
    test::runTask(SessionStorageService().write(session()));

    test::FakeClock clock;
    auto prompting = std::make_shared<test::FakeKeyring>(*first);
    prompting->reads = 0;
    prompting->holdAnswers = true;
    platform::TokenProtector::setKeyring(prompting);
    const test::HeldCallsAnswered answeredAtEnd(prompting);

    SessionStorageService store;
    auto reading = attempt(store.read());
    clock.advance(platform::TokenProtector::keyringWaitMs);
    QCOMPARE(test::runTask(std::move(reading)).failure().kind(), Kind::keyUnavailable);

    prompting->answerHeldCalls();
    clock.advance(0); // the late answer arrives
    const auto read = test::runTask(attempt(SessionStorageService().read()), 1000);
    QCOMPARE(*read, std::optional(session()));
    QCOMPARE(prompting->reads, 1);
}

// Two first saves at once talk to the keyring one after the other, so they
// share one new key instead of each storing its own.
void TokenKeyTest::firstSavesShareOneKey()
{
    test::FakeClock clock;
    auto keyring = std::make_shared<test::FakeKeyring>();
    keyring->holdAnswers = true;
    useKeyring(keyring);

    AuthSessionModel other = session();
    other.accessToken = QStringLiteral("ACCESS-second");
    SessionStorageService store;
    auto a = store.write(session());
    auto b = store.write(other);
    QCOMPARE(keyring->heldCalls(), 1); // the second waits its turn
    keyring->answerHeldCalls();
    QVERIFY(test::runTask(std::move(a)));
    QVERIFY(test::runTask(std::move(b)));
    QCOMPARE(keyring->reads, 1);
    QCOMPARE(keyring->writes, 1);
    const auto read = readBack(); // the file holds whichever save came last
    QVERIFY(read.ok());
    QVERIFY(*read == std::optional(session()) || *read == std::optional(other));
}

QTEST_GUILESS_MAIN(TokenKeyTest)
#include "tst_token_key.moc"
