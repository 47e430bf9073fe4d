/*
 * Qt Test cases for how the login session and the device identity are kept on disk. Before each
 * data row init() makes an empty temp folder, points APPDATA at it and empties the shared
 * SessaoService, because that single instance outlives a test. A test then plants raw bytes or
 * saves through a service, and checks the result from several sides: the value returned, the
 * session held in memory, the bytes in the file and the file modes. The services' coroutine tasks
 * go through test::runTask, so each step has finished before the next one starts.
 */
#include "core/Outcome.h"
#include "model/AuthSessionModel.h"
#include "platform/TokenProtector.h"
#include "service/session/DeviceIdentityService.h"
#include "service/session/SessaoService.h"
#include "service/session/SessionStorageService.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <sys/stat.h>

#include <memory>

using namespace telvora;

namespace {

// The test searches the raw session file for these two values. They hold only plain ASCII that
// JSON does not escape, so a token written in clear would be found byte for byte.
const QByteArray accessToken = "ACCESS-7f3a9c-secret";
const QByteArray refreshToken = "REFRESH-55b0e1-secret";

// A session with both tokens, an account and a selected profile, so that a field lost between
// writing and reading shows up as an inequality. The profile's accountId repeats the account's id,
// 7.
AuthSessionModel subscriberSession()
{
    AuthSessionModel s;
    s.accessToken = QString::fromLatin1(accessToken);
    s.refreshToken = QString::fromLatin1(refreshToken);
    s.expiresIn = 3600;
    s.account.id = 7;
    s.account.login = QStringLiteral("maria");
    s.account.catalogSetupStatus = AccountModel::ready;
    ProfileModel p;
    p.id = 3;
    p.accountId = 7;
    p.name = QStringLiteral("Ana");
    s.profiles = {p};
    s.selectedProfile = p;
    s.sessionKind = AuthSessionModel::subscriber;
    return s;
}

// Leaves the refresh token, the profiles and the selected profile at their defaults. It carries
// the same access token as subscriberSession(), but account id 8 and the session kind keep the two
// unequal, which the tests use to tell which one is held or stored.
AuthSessionModel guestSession()
{
    AuthSessionModel s;
    s.accessToken = QString::fromLatin1(accessToken);
    s.account.id = 8;
    s.sessionKind = AuthSessionModel::guest;
    return s;
}

// The label expected when the service has to build one itself. It is worked out from the running
// machine so that the tests pass on every host: a host named "pc1" gives "windows - pc1", and a
// blank host name gives "windows" alone.
QString hostLabel()
{
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("windows") : QStringLiteral("windows - ") + host;
}

// Recognises a newly made id by its shape. The ids planted by these tests have at most 26
// characters, so one of them can't be taken for a fresh one.
bool isFreshId(const QString &id)
{
    static const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return urlSafe.match(id).hasMatch();
}

// Keeps the permission bits together with setuid, setgid and sticky, and drops the file type. A
// failed stat gives 0, which equals neither 0600 nor 0700, so a missing file fails the comparison
// instead of passing it.
mode_t modeOf(const QString &path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

} // namespace

// The test table stores this enum as a column value, which goes through Qt's metatype system. The
// macro has to stand at global scope, hence the full name and the place after the anonymous
// namespace.
Q_DECLARE_METATYPE(telvora::Failure::Kind)

class SessionStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase runs once, init and cleanup surround every
    // data row, and a slot ending in _data fills the table for the slot named without that ending.
    void initTestCase();
    void init();
    void cleanup();

    void restoreOutcome_data();
    void restoreOutcome();
    void savedFileProtectsTokens_data();
    void savedFileProtectsTokens();
    void legacyPlainTokens();
    void unreadableTokens_data();
    void unreadableTokens();
    void keyFileOwnerOnly();
    void ownerOnlyFiles_data();
    void ownerOnlyFiles();
    void failedWriteKeepsStoredSession();
    void clearDeletesFile();
    void dataFolder_data();
    void dataFolder();
    void storedIdentity_data();
    void storedIdentity();
    void freshIdentity();
    void identityOwnerOnly_data();
    void identityOwnerOnly();

private:
    // Where the services are expected to keep their files while APPDATA is the temp folder.
    // dataFolder() builds its own path, since there the parent folder changes from row to row.
    QString folder() const { return m_dir->path() + QStringLiteral("/Telvora 2.0"); }
    QString file(const QString &name) const { return folder() + QLatin1Char('/') + name; }
    void put(const QString &name, const QByteArray &content);
    QByteArray bytes(const QString &name) const;
    QJsonObject storedObject() const;

    // Replaced in init() for each row, so no file carries over. Destroying it deletes the folder
    // with all its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void SessionStoreTest::initTestCase()
{
    // The key lives in the key file: nothing here depends on a desktop keyring.
    platform::TokenProtector::setKeyringEnabled(false);
}

void SessionStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Has to come before clear() below, which deletes the stored session file: with the variable
    // set first, the deletion lands in the temp folder and not in the data folder of whoever runs
    // the tests.
    qputenv("APPDATA", m_dir->path().toLocal8Bit());
    qunsetenv("LOCALAPPDATA");
    SessaoService::instance().setStorage(nullptr);
    // Drops the session a previous row left in the shared instance, which would otherwise still be
    // held when this row starts.
    test::runTask(SessaoService::instance().clear());
}

// Qt Test calls this after a failed row too. The variable goes first, so that it does not name a
// folder that has been deleted.
void SessionStoreTest::cleanup()
{
    qunsetenv("APPDATA");
    m_dir.reset();
}

// Writes the exact bytes without going through the services, replacing what was there. The file is
// closed when f leaves scope, so the content is on disk before the caller lets a service read it.
void SessionStoreTest::put(const QString &name, const QByteArray &content)
{
    QDir().mkpath(folder());
    QFile f(file(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A missing file and an empty one both give an empty array. Tests that need the difference ask
// QFile::exists instead.
QByteArray SessionStoreTest::bytes(const QString &name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives an empty object when the file is missing or is not a JSON object, so later lookups yield
// undefined values. QJsonObject sorts its keys, so key order has to be checked on bytes().
QJsonObject SessionStoreTest::storedObject() const
{
    return QJsonDocument::fromJson(bytes(QStringLiteral("session.json"))).object();
}

void SessionStoreTest::restoreOutcome_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("outcome"); // none, session, fails

    // The model's own JSON, with both tokens in clear and no protection mark.
    const QByteArray plain = subscriberSession().toJson().toJson();
    QTest::newRow("missing file") << false << QByteArray() << "none";
    QTest::newRow("empty file") << true << QByteArray() << "none";
    QTest::newRow("blanks only") << true << QByteArray(" \n\t\r  ") << "none";
    QTest::newRow("a list") << true << QByteArray("[]") << "fails";
    QTest::newRow("object without account") << true << QByteArray(R"({"access_token":"a"})") << "fails";
    QTest::newRow("not JSON") << true << QByteArray("{\"account\":") << "fails";
    QTest::newRow("a number") << true << QByteArray("42") << "fails";
    QTest::newRow("session in clear") << true << plain << "session";
    // The limit is inclusive. The padding is the cap less the size of the JSON, so the second row
    // is exactly cap bytes long and still loads. The third has one more blank around the same
    // valid JSON, so only its size can make it fail.
    const qsizetype cap = SessionStorageService::maxFileBytes;
    QTest::newRow("blanks up to the cap") << true << QByteArray(cap, ' ') << "none";
    QTest::newRow("a session padded up to the cap")
        << true << (plain + QByteArray(cap - plain.size(), ' ')) << "session";
    QTest::newRow("one byte over the cap")
        << true << (plain + QByteArray(cap - plain.size() + 1, ' ')) << "fails";
}

// Through SessaoService: a read sets the held session (none included); a
// failed read is raised and keeps the held session.
void SessionStoreTest::restoreOutcome()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, outcome);

    SessaoService &holder = SessaoService::instance();
    // Gives the holder a session that none of the rows has on disk. Afterwards "none" must have
    // emptied it, "session" must have replaced it and "fails" must have left this guest in place.
    AuthSessionModel held = guestSession();
    test::runTask(holder.save(held));
    // save() has just written the guest to disk. Without this removal the "missing file" row would
    // read it back.
    QFile::remove(file(QStringLiteral("session.json")));
    if (present)
        put(QStringLiteral("session.json"), content);

    if (outcome == QLatin1String("fails")) {
        // attempt() hands the failure back as a value, so its kind can be compared and the held
        // session examined afterwards.
        const auto failed = test::runTask(attempt(holder.restore()));
        QVERIFY(!failed.ok());
        QCOMPARE(failed.failure().kind(), Failure::Kind::parse); // contents that cannot be decoded
        QCOMPARE(holder.session(), std::optional(held));
        return;
    }
    const auto restored = test::runTask(holder.restore());
    QCOMPARE(holder.session(), restored);
    if (outcome == QLatin1String("none"))
        QVERIFY(!restored);
    else
        QCOMPARE(restored, std::optional(subscriberSession()));
}

void SessionStoreTest::savedFileProtectsTokens_data()
{
    QTest::addColumn<AuthSessionModel>("session");
    QTest::newRow("subscriber") << subscriberSession();
    QTest::newRow("guest with empty refresh token") << guestSession();
}

void SessionStoreTest::savedFileProtectsTokens()
{
    QFETCH(AuthSessionModel, session);
    test::runTask(SessaoService::instance().save(session));
    QCOMPARE(SessaoService::instance().session(), std::optional(session));

    const QByteArray raw = bytes(QStringLiteral("session.json"));
    // Three forms of leak are looked for: each token as text, and the access token merely encoded
    // as Base64, which anyone could turn back.
    QVERIFY(!raw.contains(accessToken));
    QVERIFY(!raw.contains(refreshToken));
    QVERIFY(!raw.contains(accessToken.toBase64()));

    // The model's keys in order, then the protection mark.
    const OrderedJson ordered(QJsonDocument::fromJson(raw).object());
    // Checked on the raw bytes because parsing would lose the order. The pattern also fixes the
    // compact form, with no blanks after the brace or the colon.
    QVERIFY(raw.startsWith("{\"access_token\":"));
    QVERIFY(raw.endsWith(",\"tokens_protected\":true}"));
    // Shows that each key is present, not how these keys are ordered among themselves. The guest
    // row needs selected_profile in the file as well, although guestSession() never sets one.
    for (const char *key :
         {"refresh_token", "expires_in", "account", "profiles", "session_kind", "selected_profile"})
        QVERIFY2(raw.contains(QByteArray(",\"") + key + "\":"), key);
    QVERIFY(raw.indexOf("\"selected_profile\"") < raw.indexOf("\"tokens_protected\""));

    const QJsonObject o = storedObject();
    // Standard Base64 has no "-", so a token left in clear, such as "ACCESS-7f3a9c-secret", can't
    // match.
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
    QVERIFY(base64.match(o.value(QStringLiteral("access_token")).toString()).hasMatch());
    // An empty token stays an empty string instead of being encrypted. The pattern asks for at
    // least one character, so it could not be used for this case.
    if (session.refreshToken.isEmpty())
        QCOMPARE(o.value(QStringLiteral("refresh_token")), QJsonValue(QString()));
    else
        QVERIFY(base64.match(o.value(QStringLiteral("refresh_token")).toString()).hasMatch());

    // A separate storage object has no part in the session held by SessaoService, so this equality
    // shows that the file and the key are enough to rebuild it.
    QCOMPARE(test::runTask(SessionStorageService().read()), std::optional(session));
}

// A file without the tokens_protected mark is read with its tokens taken as plain text. The next
// save then writes them protected and adds the mark. The test asks for that change after save(),
// not after restore() alone.
void SessionStoreTest::legacyPlainTokens()
{
    const AuthSessionModel session = subscriberSession();
    put(QStringLiteral("session.json"), session.toJson().toJson());

    const auto restored = test::runTask(SessaoService::instance().restore());
    QCOMPARE(restored, std::optional(session));

    // QCOMPARE leaves the test when the values differ, so restored is known to hold a session
    // here.
    test::runTask(SessaoService::instance().save(*restored));
    const QByteArray raw = bytes(QStringLiteral("session.json"));
    QVERIFY(!raw.contains(accessToken));
    QVERIFY(!raw.contains(refreshToken));
    QCOMPARE(storedObject().value(QStringLiteral("tokens_protected")), QJsonValue(true));
    QCOMPARE(test::runTask(SessionStorageService().read()), std::optional(session));
}

void SessionStoreTest::unreadableTokens_data()
{
    // The stage that fails decides the kind: text that is not Base64 is a parse failure, while a
    // problem with the decoded bytes or with the key is damagedSecret. The messages are compared
    // word for word, so a change of wording in the services has to be made here too. A wrong key
    // and an altered byte share one message.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<Failure::Kind>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("tampered ciphertext")
        << "flip" << Failure::Kind::damagedSecret << "Token protegido por outra chave ou danificado.";
    QTest::newRow("another user's key")
        << "other key" << Failure::Kind::damagedSecret << "Token protegido por outra chave ou danificado.";
    QTest::newRow("key file gone") << "no key" << Failure::Kind::damagedSecret
                                   << "Chave dos tokens nao encontrada.";
    QTest::newRow("token not Base64")
        << "not base64" << Failure::Kind::parse << "Sessao salva ilegivel: token protegido invalido.";
    QTest::newRow("token cut short") << "short" << Failure::Kind::damagedSecret
                                     << "Token protegido danificado.";
    QTest::newRow("unknown key tag") << "tag" << Failure::Kind::damagedSecret
                                     << "Token protegido danificado.";
}

// Starts from a properly saved session and spoils one thing, either the stored access token or the
// key file. The refresh token is left as saved, so the failure comes from the damage the row
// names.
void SessionStoreTest::unreadableTokens()
{
    QFETCH(QString, damage);
    test::runTask(SessaoService::instance().save(subscriberSession()));
    QJsonObject o = storedObject();
    QByteArray blob = QByteArray::fromBase64(o.value(QStringLiteral("access_token")).toString().toLatin1());

    if (damage == QLatin1String("flip")) {
        // Flips a single bit, for example 0x41 to 0x40. The length and the leading tag stay as
        // they were, so only the check of the encrypted content can notice it.
        blob[blob.size() - 1] = char(blob[blob.size() - 1] ^ 0x01);
        o.insert(QStringLiteral("access_token"), QString::fromLatin1(blob.toBase64()));
    } else if (damage == QLatin1String("short")) {
        // Eight bytes encoded again are still valid Base64, so this row gets past the decoding
        // step and fails on the length of what was decoded.
        o.insert(QStringLiteral("access_token"), QString::fromLatin1(blob.left(8).toBase64()));
    } else if (damage == QLatin1String("not base64")) {
        o.insert(QStringLiteral("access_token"), QStringLiteral("%%not-base64%%"));
    } else if (damage == QLatin1String("tag")) {
        // The first byte of the decoded token is its key tag. The rest is left intact, so the tag
        // alone is the reason for refusal.
        blob[0] = 'Z';
        o.insert(QStringLiteral("access_token"), QString::fromLatin1(blob.toBase64()));
    } else if (damage == QLatin1String("other key")) {
        // As long as a real key file, which keyFileOwnerOnly() expects to be 32 bytes, so the key
        // is refused for its value and not for its size.
        put(QStringLiteral("token.key"), QByteArray(32, 'k'));
    } else {
        QVERIFY(QFile::remove(file(QStringLiteral("token.key"))));
    }
    // The object still holds tokens_protected, so restore() goes on treating the tokens as
    // encrypted and not as older plain text. This writes the keys sorted and indented, a layout
    // the reader has to accept as well.
    put(QStringLiteral("session.json"), QJsonDocument(o).toJson());

    const auto failed = test::runTask(attempt(SessaoService::instance().restore()));
    QVERIFY(!failed.ok());
    QTEST(failed.failure().kind(), "kind");
    QTEST(failed.failure().message(), "message");
}

// The first save in an empty folder creates the key, so this looks at a new file. The size matters
// to the "other key" row of unreadableTokens(), which plants a key of the same length.
void SessionStoreTest::keyFileOwnerOnly()
{
    test::runTask(SessaoService::instance().save(subscriberSession()));
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(file(QStringLiteral("token.key"))).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QCOMPARE(QFileInfo(file(QStringLiteral("token.key"))).size(), 32);
}

void SessionStoreTest::ownerOnlyFiles_data()
{
    QTest::addColumn<QString>("before"); // what the data folder held
    QTest::addColumn<QString>("operation");

    QTest::newRow("new data folder") << "nothing"
                                     << "save";
    QTest::newRow("open data folder, save") << "open folder"
                                            << "save";
    QTest::newRow("open data folder, restore") << "open folder"
                                               << "restore";
    QTest::newRow("session file readable by all") << "open files"
                                                  << "save";
}

// The data folder is the user's alone, and so are the session and the key:
// an older folder or session file that others could read is tightened.
void SessionStoreTest::ownerOnlyFiles()
{
    QFETCH(QString, before);
    QFETCH(QString, operation);

    if (before != QLatin1String("nothing")) {
        // Written through a separate storage object, so SessaoService holds nothing yet and the
        // restore row has to get its session from the file.
        test::runTask(SessionStorageService().write(subscriberSession()));
        QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
        // This is an expectation as well as a filter: Qt Test fails the row if no matching warning
        // arrives. It is therefore registered only where the folder was opened up.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("made owner-only")));
    }
    if (before == QLatin1String("open files"))
        QCOMPARE(::chmod(QFile::encodeName(file(QStringLiteral("session.json"))).constData(), 0644), 0);

    if (operation == QLatin1String("save"))
        test::runTask(SessaoService::instance().save(subscriberSession()));
    else
        QCOMPARE(test::runTask(SessaoService::instance().restore()), std::optional(subscriberSession()));

    // Checked after restore as well as after save, since reading alone must also tighten the
    // folder.
    QCOMPARE(modeOf(folder()), mode_t(0700));
    QCOMPARE(modeOf(file(QStringLiteral("session.json"))), mode_t(0600));
    QCOMPARE(modeOf(file(QStringLiteral("token.key"))), mode_t(0600));
}

// A save that fails must leave the stored session as it was, not truncated.
void SessionStoreTest::failedWriteKeepsStoredSession()
{
    test::runTask(SessaoService::instance().save(subscriberSession()));
    const QByteArray before = bytes(QStringLiteral("session.json"));
    // The key can neither be read nor written now, so protecting fails.
    QVERIFY(QFile::remove(file(QStringLiteral("token.key"))));
    // A directory under the key's name can't be opened as a file. Unlike a change of permissions,
    // this also stops a test run as root.
    QVERIFY(QDir().mkpath(file(QStringLiteral("token.key"))));

    // Saves a different session from the stored one, so anything written by the failed attempt
    // would show in the byte comparison below.
    QVERIFY_THROWS_EXCEPTION(std::exception, test::runTask(SessaoService::instance().save(guestSession())));
    QCOMPARE(bytes(QStringLiteral("session.json")), before);
}

// Clearing must empty both places, the file and the held session. The second call checks that a
// missing file does not count as a failure.
void SessionStoreTest::clearDeletesFile()
{
    test::runTask(SessaoService::instance().save(subscriberSession()));
    QVERIFY(QFile::exists(file(QStringLiteral("session.json"))));
    test::runTask(SessaoService::instance().clear());
    QVERIFY(!QFile::exists(file(QStringLiteral("session.json"))));
    QVERIFY(!SessaoService::instance().session());
    test::runTask(SessaoService::instance().clear()); // nothing left to delete
}

void SessionStoreTest::dataFolder_data()
{
    // "<unset>", "<empty>", "<relative>" (a folder name alone) or a
    // sub-folder of the temp dir.
    QTest::addColumn<QString>("appData");
    QTest::addColumn<QString>("localAppData");
    QTest::addColumn<QString>("xdgData");
    QTest::addColumn<QString>("expected");

    // The rows fix the order of choice: APPDATA, then LOCALAPPDATA, then the user data folder. A
    // value that is empty or relative counts as unset. With "roaming" the files are expected in
    // <temp>/roaming/Telvora 2.0.
    QTest::newRow("APPDATA") << "roaming"
                             << "local"
                             << "xdg"
                             << "roaming";
    QTest::newRow("APPDATA unset, LOCALAPPDATA set") << "<unset>"
                                                     << "local"
                                                     << "xdg"
                                                     << "local";
    QTest::newRow("neither set: user data folder") << "<unset>"
                                                   << "<unset>"
                                                   << "xdg"
                                                   << "xdg";
    QTest::newRow("missing parents created") << "a/b/c"
                                             << "<unset>"
                                             << "xdg"
                                             << "a/b/c";
    QTest::newRow("APPDATA empty: LOCALAPPDATA") << "<empty>"
                                                 << "local"
                                                 << "xdg"
                                                 << "local";
    QTest::newRow("APPDATA relative: LOCALAPPDATA") << "<relative>"
                                                    << "local"
                                                    << "xdg"
                                                    << "local";
    QTest::newRow("both empty: user data folder") << "<empty>"
                                                  << "<empty>"
                                                  << "xdg"
                                                  << "xdg";
    QTest::newRow("both relative: user data folder") << "<relative>"
                                                     << "<relative>"
                                                     << "xdg"
                                                     << "xdg";
}

void SessionStoreTest::dataFolder()
{
    QFETCH(QString, appData);
    QFETCH(QString, localAppData);
    QFETCH(QString, xdgData);
    QFETCH(QString, expected);

    // qgetenv gives a null array for an unset variable, which is how the end of the test knows
    // whether to unset it or to put a value back.
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    const QString oldWorkingFolder = QDir::currentPath();
    // A relative value would resolve here.
    const QString working = m_dir->path() + QStringLiteral("/working");
    QVERIFY(QDir().mkpath(working));
    QVERIFY(QDir::setCurrent(working));
    // On Unix an empty variable is not the same as an unset one, so the two markers take different
    // calls. Any other word becomes an absolute path inside the temp folder.
    const auto setOrUnset = [this](const char *name, const QString &sub) {
        if (sub == QLatin1String("<unset>"))
            qunsetenv(name);
        else if (sub == QLatin1String("<empty>"))
            qputenv(name, QByteArray());
        else if (sub == QLatin1String("<relative>"))
            qputenv(name, "relative");
        else
            qputenv(name, (m_dir->path() + QLatin1Char('/') + sub).toLocal8Bit());
    };
    setOrUnset("APPDATA", appData);
    setOrUnset("LOCALAPPDATA", localAppData);
    setOrUnset("XDG_DATA_HOME", xdgData);

    test::runTask(SessaoService::instance().save(subscriberSession()));
    DeviceIdentityService().getOrCreate();

    const QString where = m_dir->path() + QLatin1Char('/') + expected + QStringLiteral("/Telvora 2.0/");
    // The results are gathered first and checked only after the environment is restored. A failing
    // check returns at once and would otherwise leave XDG_DATA_HOME and the working folder changed
    // for the rows that follow.
    const bool sessionThere = QFile::exists(where + QStringLiteral("session.json"));
    const bool deviceThere = QFile::exists(where + QStringLiteral("device.json"));
    const QStringList inWorkingFolder = QDir(working).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Runs while the variables still name this row's folder, so the session file deleted is the
    // one saved above.
    test::runTask(SessaoService::instance().clear());
    qunsetenv("LOCALAPPDATA");
    if (oldXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldXdg);
    // The working folder lies inside the temp folder, so it has to be left before cleanup()
    // deletes that.
    QDir::setCurrent(oldWorkingFolder);
    QVERIFY(sessionThere);
    QVERIFY(deviceThere);
    // An entry here would mean that a relative value had been resolved against the working folder
    // instead of being skipped.
    QCOMPARE(inWorkingFolder, QStringList());
}

void SessionStoreTest::storedIdentity_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("id");       // when kept
    QTest::addColumn<QString>("label");    // when kept; "<host>" for the host's label
    QTest::addColumn<QString>("platform"); // when kept

    // This row and the next mark the limit for a stored id: 15 characters are refused and 16 are
    // enough.
    QTest::newRow("id of 15 characters replaced")
        << QByteArray(R"({"device_id":"abcdefghijklmno","device_label":"pc","device_platform":"windows"})")
        << false << ""
        << ""
        << "";
    QTest::newRow("id of 16 characters kept")
        << QByteArray(R"({"device_id":"abcdefghijklmnop","device_label":"pc","device_platform":"windows"})")
        << true << "abcdefghijklmnop"
        << "pc"
        << "windows";
    // Only the length of a stored id counts, not its characters. The blanks inside this one are
    // part of the id and stay.
    QTest::newRow("any alphabet kept")
        << QByteArray(R"({"device_id":"!! ## $$ %% && **","device_label":"pc","device_platform":"linux"})")
        << true << "!! ## $$ %% && **"
        << "pc"
        << "linux";
    // 21 characters as stored but 15 once trimmed, so measuring before trimming would wrongly keep
    // it.
    QTest::newRow("blanks trimmed before the length check")
        << QByteArray(R"({"device_id":"   abcdefghijklmno   ","device_label":"pc"})") << false << ""
        << ""
        << "";
    QTest::newRow("values trimmed") << QByteArray(
        R"({"device_id":" abcdefghijklmnop ","device_label":" pc ","device_platform":" windows "})")
                                    << true << "abcdefghijklmnop"
                                    << "pc"
                                    << "windows";
    QTest::newRow("blank label rebuilt from host") << QByteArray(
        R"({"device_id":"abcdefghijklmnopqrstuvwxyz","device_label":"  ","device_platform":"windows"})")
                                                   << true << "abcdefghijklmnopqrstuvwxyz"
                                                   << "<host>"
                                                   << "windows";
    QTest::newRow("absent label and platform")
        << QByteArray(R"({"device_id":"abcdefghijklmnopqrstuvwxyz"})") << true << "abcdefghijklmnopqrstuvwxyz"
        << "<host>"
        << "windows";
    // Nineteen digits would be long enough as text, so it is the JSON type that gets this id
    // refused.
    QTest::newRow("id a number") << QByteArray(R"({"device_id":1234567890123456789})") << false << ""
                                 << ""
                                 << "";
    // Null is not the same as absent: a missing label is rebuilt from the host, while a null one
    // makes the whole identity invalid.
    QTest::newRow("label null") << QByteArray(R"({"device_id":"abcdefghijklmnop","device_label":null})")
                                << false << ""
                                << ""
                                << "";
    QTest::newRow("not JSON") << QByteArray("{\"device_id\":") << false << ""
                              << ""
                              << "";
    QTest::newRow("a list") << QByteArray(R"(["abcdefghijklmnop"])") << false << ""
                            << ""
                            << "";
    QTest::newRow("empty file") << QByteArray() << false << ""
                                << ""
                                << "";
    // This text is 80 bytes long. Padding it with 65456 blanks gives exactly 65536 bytes, which is
    // kept, and one blank more gives 65537, which is replaced although the JSON is still valid.
    const QByteArray valid =
        R"({"device_id":"abcdefghijklmnop","device_label":"pc","device_platform":"windows"})";
    QTest::newRow("padded up to 64 KiB")
        << (valid + QByteArray(64 * 1024 - valid.size(), ' ')) << true << "abcdefghijklmnop"
        << "pc"
        << "windows";
    QTest::newRow("one byte over 64 KiB")
        << (valid + QByteArray(64 * 1024 - valid.size() + 1, ' ')) << false << ""
        << ""
        << "";
}

void SessionStoreTest::storedIdentity()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, kept);
    put(QStringLiteral("device.json"), content);

    const DeviceIdentity identity = DeviceIdentityService().getOrCreate();
    // Trimming and filling in a label or platform affect only the returned identity. The file has
    // to keep its bytes even in those rows.
    if (kept) {
        QFETCH(QString, label);
        QTEST(identity.deviceId, "id");
        QCOMPARE(identity.deviceLabel, label == QLatin1String("<host>") ? hostLabel() : label);
        QTEST(identity.devicePlatform, "platform");
        QCOMPARE(bytes(QStringLiteral("device.json")), content); // never rewritten
    } else {
        // Nothing from a refused file may survive: where it held the label "pc", the new identity
        // still has to carry the host's label. The last check shows that the replacement was also
        // written to disk.
        QVERIFY2(isFreshId(identity.deviceId), qPrintable(identity.deviceId));
        QCOMPARE(identity.deviceLabel, hostLabel());
        QCOMPARE(identity.devicePlatform, QStringLiteral("windows"));
        QCOMPARE(bytes(QStringLiteral("device.json")), identity.toAuthPayload().toJson());
    }
}

void SessionStoreTest::freshIdentity()
{
    const DeviceIdentity first = DeviceIdentityService().getOrCreate();
    QVERIFY2(isFreshId(first.deviceId), qPrintable(first.deviceId));
    // Put together by hand, so that the key order and the compact form of device.json are checked
    // without the model's own JSON code.
    const QByteArray expected = "{\"device_id\":\"" + first.deviceId.toLatin1() + "\",\"device_label\":\""
        + hostLabel().toUtf8() + "\",\"device_platform\":\"windows\"}";
    QCOMPARE(bytes(QStringLiteral("device.json")), expected);
    // A new service object is used, so the equal identity comes from the file and not from a
    // member of the first one.
    QCOMPARE(DeviceIdentityService().getOrCreate(), first); // read back, not made again

    QVERIFY(QFile::remove(file(QStringLiteral("device.json"))));
    const DeviceIdentity second = DeviceIdentityService().getOrCreate();
    QVERIFY(isFreshId(second.deviceId));
    // With the file gone the id must change, which shows that it is not worked out from something
    // constant such as the host name.
    QVERIFY(second.deviceId != first.deviceId);
}

void SessionStoreTest::identityOwnerOnly_data()
{
    QTest::addColumn<QByteArray>("before"); // device.json as found, open to others; empty: none

    QTest::newRow("new identity") << QByteArray();
    QTest::newRow("stored identity open to others") << QByteArray(
        R"({"device_id":"abcdefghijklmnopqrstuvwxyz","device_label":"pc","device_platform":"windows"})");
    // The id has 5 characters, below the limit of 16, so this file is opened, refused and written
    // anew. The replacement must not inherit the open mode.
    QTest::newRow("invalid identity open to others, replaced") << QByteArray(R"({"device_id":"short"})");
}

// The device identity is the user's alone, like the session: a new file is
// 0600 whatever the mask, and one that others could read is tightened.
void SessionStoreTest::identityOwnerOnly()
{
    QFETCH(QByteArray, before);
    // Under this mask a file created in the usual way gets 0666 & ~0022 = 0644, so a result of
    // 0600 has to come from the service itself.
    const mode_t mask = ::umask(0022);
    // The mask belongs to the whole process. The guard puts it back even when a failed check
    // leaves the function early.
    const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
    if (!before.isEmpty()) {
        put(QStringLiteral("device.json"), before);
        QCOMPARE(::chmod(QFile::encodeName(file(QStringLiteral("device.json"))).constData(), 0644), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("data folder .*made owner-only")));
        // Both warnings have to appear for each planted file, including the one whose content is
        // then refused.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("device identity was open .*made owner-only")));
    }

    const DeviceIdentity identity = DeviceIdentityService().getOrCreate();
    QVERIFY(!identity.deviceId.isEmpty());
    QCOMPARE(modeOf(folder()), mode_t(0700));
    QCOMPARE(modeOf(file(QStringLiteral("device.json"))), mode_t(0600));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(SessionStoreTest)
#include "tst_session_store.moc"
