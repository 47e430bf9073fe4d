// Requests and answer rules of the authentication service, against a scripted
// peer on loopback.

#include "support/AuthTestSupport.h"

#include "model/JsonReader.h"
#include "service/api/ApiException.h"
#include "service/auth/AuthService.h"
#include "service/session/DeviceIdentityService.h"
#include "support/ScriptedHttpPeer.h"

#include <QJsonArray>
#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// Checks what each authentication call sends and what it makes of the answer. An Operation value
// travels through the data tables so that one test body can drive several calls through run(). A
// test that talks to the backend points BackendAt at its own ScriptedHttpPeer and queues the
// answer before making the call. The session is shared state behind SessaoService::instance(), so
// a test that needs one saves it after building its AuthFixture. Accepted answers must show up
// alike in the returned session, the held one and the file, while refused ones must leave the last
// two as they were.
enum class Operation { login, registration, refresh, selectProfile };

// Callers pass a temporary AuthService and run the task in the same full expression, which keeps
// the temporary alive until runTask() returns. Splitting the two into separate statements would
// leave the task with a dangling reference.
QCoro::Task<AuthSessionModel> run(const AuthService &service, Operation op)
{
    switch (op) {
    // The spaces around the login and after the password are deliberate: requestShape() expects
    // them unchanged in the body, so trimming in the service would fail there.
    case Operation::login: return service.login(QStringLiteral(" maria "), QStringLiteral("s3nha "));
    case Operation::registration:
        // The confirmation differs from the password so that requestShape() can tell the two
        // fields apart and see that the service sends a mismatch on instead of refusing it itself.
        return service.registerAccount(QStringLiteral("m@example.com"), QStringLiteral("maria"),
                                       QStringLiteral("Maria"), QStringLiteral("s3nha"),
                                       QStringLiteral("s3nhaX"));
    // Needs a held session, since the optional is dereferenced unchecked; requestShape() saves one
    // first.
    case Operation::refresh: return service.refresh(*SessaoService::instance().session());
    case Operation::selectProfile: break;
    }
    // Only the ids are filled in. Whatever else the chosen profile holds afterwards, such as its
    // avatar, must therefore have come from the answer.
    ProfileModel p;
    p.id = 2;
    p.accountId = 7;
    return service.selectProfile(p);
}

} // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace. It lets
// the test tables carry an Operation in a column.
Q_DECLARE_METATYPE(Operation)

class AuthServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: requestShape_data() fills the table and requestShape()
    // runs once for each row. The two names must change together.
    void requestShape_data();
    void requestShape();
    void signInAnswer_data();
    void signInAnswer();
    void refreshAnswer_data();
    void refreshAnswer();
    void selectProfileAnswer_data();
    void selectProfileAnswer();
    void selectProfileWithoutSession();
    void deviceFileUnwritable();
    void logoutAndRestore();
};

void AuthServiceTest::requestShape_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("endpoint");
    // In the order they appear in the body, not just as a set.
    QTest::addColumn<QStringList>("keys");
    // Empty means that the header must be absent, not sent with an empty value.
    QTest::addColumn<QByteArray>("authorization");
    // Holds only what differs by row; the endpoint and the device fields are compared separately.
    QTest::addColumn<QJsonObject>("values");

    const QStringList device{"device_id", "device_label", "device_platform"};
    QTest::newRow("login") << Operation::login << QByteArray("player_auth_login")
                           << (QStringList{"endpoint", "login", "password"} + device) << QByteArray()
                           << QJsonObject{{"login", " maria "}, {"password", "s3nha "}};
    QTest::newRow("registration")
        << Operation::registration << QByteArray("player_auth_register")
        << (QStringList{"endpoint", "login", "password", "password_confirm", "owner_name", "email"} + device)
        << QByteArray()
        << QJsonObject{{"login", "maria"},
                       {"password", "s3nha"},
                       {"password_confirm", "s3nhaX"},
                       {"owner_name", "Maria"},
                       {"email", "m@example.com"}};
    // The refresh token travels in the body, and no bearer header is expected although the saved
    // session has an access token.
    QTest::newRow("refresh") << Operation::refresh << QByteArray("player_auth_refresh")
                             << (QStringList{"endpoint", "refresh_token"} + device) << QByteArray()
                             << QJsonObject{{"refresh_token", "refresh-old"}};
    // The one operation here that authenticates with the held session's access token. The
    // profile_id of 2 is the id set in run().
    QTest::newRow("profile choice") << Operation::selectProfile << QByteArray("player_perfil_selecionar")
                                    << (QStringList{"endpoint", "profile_id"} + device)
                                    << QByteArray("Bearer access-old") << QJsonObject{{"profile_id", 2}};
}

// Answers each operation with a business error, which ends the call after its request was
// recorded. One test body thus serves all the operations without a valid answer for each.
void AuthServiceTest::requestShape()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, endpoint);
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, authorization);
    QFETCH(QJsonObject, values);

    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    // Saved for every row: refresh and profile choice read it, while login and registration have
    // to show that they send no token even when one is held.
    test::runTask(SessaoService::instance().save(storedSession()));
    // The status is 200, so the failure has to be recognised from the body alone.
    peer.enqueue(ScriptedAnswer::json(200, businessError("recusado")));

    QVERIFY_THROWS_EXCEPTION(ApiBusinessException, test::runTask(run(AuthService(), operation)));
    // Shows that a business error is not retried, and makes sure first() below has an element.
    QCOMPARE(peer.requests().size(), 1);
    const RecordedRequest &request = peer.requests().first();
    // The operations share one URL; the "endpoint" value in the body tells them apart.
    QCOMPARE(request.target, QByteArray("/telvora_2_0/api/auth_service_v1.php"));
    QCOMPARE(request.header("authorization"), authorization);
    // The comparison above can't tell a missing header from an empty one, so presence is checked
    // on its own.
    QCOMPARE(request.hasHeader("authorization"), !authorization.isEmpty());
    // Read from the raw bytes, because a QJsonObject sorts its keys and would lose the order sent.
    QCOMPARE(keysInOrder(request.body), keys);

    const QJsonObject body = jsonObject(request.body);
    QCOMPARE(body.value("endpoint").toString().toUtf8(), endpoint);
    // Compares JSON values, not their text, so the type counts too: a profile_id sent as "2" would
    // not equal the number 2.
    for (auto it = values.begin(); it != values.end(); ++it)
        QCOMPARE(body.value(it.key()), it.value());
    // Asked for after the request, so it must return the identity the request already carried; one
    // made anew on each call would fail here.
    const DeviceIdentity device = DeviceIdentityService().getOrCreate();
    QCOMPARE(body.value("device_id").toString(), device.deviceId);
    QCOMPARE(body.value("device_label").toString(), device.deviceLabel);
    QCOMPARE(body.value("device_platform").toString(), QStringLiteral("windows"));
}

void AuthServiceTest::signInAnswer_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refreshToken");

    // The fraction in 900.8 is there to show that the lifetime is cut to 900, not rounded to 901.
    // The opening brace is left out so that a row can put a refresh token in front.
    const QByteArray tail = R"("access_token":"a1","expires_in":900.8,"account":)" + accountJson
        + R"(,"profiles":)" + profilesJson;
    // Both operations follow the same token rule: a missing, empty or null refresh token gives a
    // guest whose token is the empty string, and a non-empty one gives a subscriber.
    for (const Operation op : {Operation::login, Operation::registration}) {
        const char *name = op == Operation::login ? "sign-in" : "registration";
        QTest::addRow("%s with refresh token", name)
            << op << QByteArray("{\"refresh_token\":\"r1\"," + tail + "}") << true << "assinante"
            << "r1";
        QTest::addRow("%s without refresh token: guest", name)
            << op << QByteArray("{" + tail + "}") << true << "convidado"
            << "";
        QTest::addRow("%s with empty refresh token: guest", name)
            << op << QByteArray("{\"refresh_token\":\"\"," + tail + "}") << true << "convidado"
            << "";
        QTest::addRow("%s with null refresh token: guest", name)
            << op << QByteArray("{\"refresh_token\":null," + tail + "}") << true << "convidado"
            << "";
    }
    // Kept as separate pieces so that each failing row below leaves out or spoils a single field
    // and is otherwise complete.
    const QByteArray acc = R"("account":)" + accountJson;
    const QByteArray prof = R"("profiles":)" + profilesJson;
    QTest::newRow("access token missing")
        << Operation::login << QByteArray(R"({"expires_in":1,)" + acc + "," + prof + "}") << false << ""
        << "";
    QTest::newRow("expires_in missing")
        << Operation::login << QByteArray(R"({"access_token":"a",)" + acc + "," + prof + "}") << false << ""
        << "";
    // A number written as text is refused, not converted.
    QTest::newRow("expires_in as text")
        << Operation::login << QByteArray(R"({"access_token":"a","expires_in":"9",)" + acc + "," + prof + "}")
        << false << ""
        << "";
    QTest::newRow("profiles missing")
        << Operation::login << QByteArray(R"({"access_token":"a","expires_in":1,)" + acc + "}") << false << ""
        << "";
    // One bad element fails the whole answer; it is not skipped.
    QTest::newRow("profile not an object")
        << Operation::login << QByteArray(R"({"access_token":"a","expires_in":1,"profiles":[3],)" + acc + "}")
        << false << ""
        << "";
    QTest::newRow("account missing") << Operation::registration
                                     << QByteArray(R"({"access_token":"a","expires_in":1,)" + prof + "}")
                                     << false << ""
                                     << "";
    // A wrong type is not treated like null: null would make a guest, the number 5 is an error.
    QTest::newRow("refresh token a number")
        << Operation::login
        << QByteArray(R"({"refresh_token":5,"access_token":"a","expires_in":1,)" + acc + "," + prof + "}")
        << false << ""
        << "";
}

void AuthServiceTest::signInAnswer()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, dados);
    QFETCH(bool, succeeds);

    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    peer.enqueue(ScriptedAnswer::json(200, envelope(dados)));

    // No session was saved beforehand, so a refused answer must leave none held and no file. This
    // holds only if the answer is parsed in full before anything is stored.
    if (!succeeds) {
        QVERIFY_THROWS_EXCEPTION(ParseError, test::runTask(run(AuthService(), operation)));
        QVERIFY(!SessaoService::instance().session());
        QVERIFY(!QFile::exists(fixture.sessionFile()));
        return;
    }
    const AuthSessionModel s = test::runTask(run(AuthService(), operation));
    QTEST(s.sessionKind, "kind");
    QTEST(s.refreshToken, "refreshToken");
    QCOMPARE(s.accessToken, QStringLiteral("a1"));
    QCOMPARE(s.expiresIn, 900);
    QCOMPARE(s.account.login, QStringLiteral("maria"));
    QCOMPARE(s.profiles.size(), 2);
    // Signing in chooses no profile, even though the answer lists two; that takes a separate
    // selectProfile() call.
    QVERIFY(!s.selectedProfile);
    // session() returns an optional, and QCOMPARE wants the same type on both sides, hence the
    // wrapping.
    QCOMPARE(SessaoService::instance().session(), std::optional(s));
    QCOMPARE(fixture.onDisk(), std::optional(s));
}

void AuthServiceTest::refreshAnswer_data()
{
    QTest::addColumn<QString>("oldRefresh");
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<bool>("accountReplaced");
    QTest::addColumn<bool>("profilesReplaced");

    const QByteArray tokens = R"("access_token":"a2","refresh_token":"r2","expires_in":1200)";
    // Keeps account id 7 but changes the login, so the test can tell a replaced account from a
    // kept one.
    const QByteArray otherAccount = R"({"id":7,"login":"maria2","catalog_setup_status":"pending_m3u"})";
    const QByteArray otherProfiles = R"([{"id":5,"account_id":7,"name":"Nova"}])";
    QTest::newRow("account and profiles replaced")
        << "refresh-old"
        << QByteArray("{" + tokens + R"(,"account":)" + otherAccount + R"(,"profiles":)" + otherProfiles
                      + "}")
        << true << true << true;
    QTest::newRow("without account and profiles: both kept")
        << "refresh-old" << QByteArray("{" + tokens + "}") << true << false << false;
    // Null counts as absent: it must not clear what the session already holds.
    QTest::newRow("null account and profiles: both kept")
        << "refresh-old" << QByteArray("{" + tokens + R"(,"account":null,"profiles":null})") << true << false
        << false;
    // The kind follows the new token, not the old session. The empty old token is still sent, and
    // receiving "r2" gives "assinante".
    QTest::newRow("a guest's refresh makes a subscriber")
        << "" << QByteArray("{" + tokens + "}") << true << false << false;
    // Stricter than sign-in, where a missing or null refresh token gives a guest; here both fail.
    QTest::newRow("without refresh token fails")
        << "refresh-old" << QByteArray(R"({"access_token":"a2","expires_in":1200})") << false << false
        << false;
    QTest::newRow("null refresh token fails")
        << "refresh-old" << QByteArray(R"({"access_token":"a2","refresh_token":null,"expires_in":1200})")
        << false << false << false;
    QTest::newRow("without access token fails")
        << "refresh-old" << QByteArray(R"({"refresh_token":"r2","expires_in":1200})") << false << false
        << false;
    QTest::newRow("without expires_in fails")
        << "refresh-old" << QByteArray(R"({"access_token":"a2","refresh_token":"r2"})") << false << false
        << false;
    // Only null or absence keeps the old account; an empty list is a wrong type and fails.
    QTest::newRow("account a list fails")
        << "refresh-old" << QByteArray("{" + tokens + R"(,"account":[]})") << false << false << false;
    QTest::newRow("profile element not an object fails")
        << "refresh-old" << QByteArray("{" + tokens + R"(,"profiles":["x"]})") << false << false << false;
}

void AuthServiceTest::refreshAnswer()
{
    QFETCH(QString, oldRefresh);
    QFETCH(QByteArray, dados);
    QFETCH(bool, succeeds);

    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    const AuthSessionModel old = storedSession(oldRefresh);
    test::runTask(SessaoService::instance().save(old));
    // Compared byte for byte after a refused answer, which would also reveal a rewrite that
    // changed the bytes but not the session.
    const QByteArray storedBefore = fixture.sessionBytes();
    peer.enqueue(ScriptedAnswer::json(200, envelope(dados)));

    if (!succeeds) {
        // Calls refresh() directly instead of through run(), as the session to refresh is at hand.
        QVERIFY_THROWS_EXCEPTION(ParseError, test::runTask(AuthService().refresh(old)));
        QCOMPARE(SessaoService::instance().session(), std::optional(old));
        QCOMPARE(fixture.sessionBytes(), storedBefore);
        return;
    }
    const AuthSessionModel s = test::runTask(AuthService().refresh(old));
    QCOMPARE(jsonObject(peer.requests().first().body).value("refresh_token").toString(), oldRefresh);
    QCOMPARE(s.accessToken, QStringLiteral("a2"));
    QCOMPARE(s.refreshToken, QStringLiteral("r2"));
    QCOMPARE(s.expiresIn, 1200);
    QCOMPARE(s.sessionKind, QStringLiteral("assinante"));
    // The choice is carried over in every accepted row, even the one whose new list holds only
    // profile 5.
    QCOMPARE(s.selectedProfile, old.selectedProfile);
    // Fetched only now because these two columns have no meaning in the failing rows.
    QFETCH(bool, accountReplaced);
    QFETCH(bool, profilesReplaced);
    QCOMPARE(s.account.login, accountReplaced ? QStringLiteral("maria2") : old.account.login);
    // The conditional takes the type of size(), so both sides of the comparison match.
    QCOMPARE(s.profiles.size(), profilesReplaced ? 1 : old.profiles.size());
    if (!profilesReplaced)
        QCOMPARE(s.profiles, old.profiles);
    QCOMPARE(SessaoService::instance().session(), std::optional(s));
    QCOMPARE(fixture.onDisk(), std::optional(s));
}

// Missing and empty refresh tokens differ here, unlike at sign-in. Missing or null keeps the
// session's own token, so "refresh-old" stays and so does the subscriber; an empty string replaces
// it and turns the subscriber into a guest.
void AuthServiceTest::selectProfileAnswer_data()
{
    QTest::addColumn<QString>("oldRefresh");
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("refreshToken");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("login");

    const QByteArray profile = R"("profile":{"id":2,"account_id":7,"name":"Bruno","avatar_url":"/av/b.png"})";
    const QByteArray base = profile + R"(,"access_token":"p-token","expires_in":300)";
    QTest::newRow("without refresh token: subscriber keeps its own")
        << "refresh-old" << QByteArray("{" + base + "}") << true << "refresh-old"
        << "assinante"
        << "maria";
    QTest::newRow("null refresh token: kept")
        << "refresh-old" << QByteArray("{" + base + R"(,"refresh_token":null})") << true << "refresh-old"
        << "assinante"
        << "maria";
    QTest::newRow("guest without refresh token stays guest")
        << "" << QByteArray("{" + base + "}") << true << ""
        << "convidado"
        << "maria";
    QTest::newRow("guest given a refresh token becomes subscriber")
        << "" << QByteArray("{" + base + R"(,"refresh_token":"r9"})") << true << "r9"
        << "assinante"
        << "maria";
    QTest::newRow("subscriber given an empty refresh token becomes guest")
        << "refresh-old" << QByteArray("{" + base + R"(,"refresh_token":""})") << true << ""
        << "convidado"
        << "maria";
    // The account may change with the choice, while selectProfileAnswer() still expects the old
    // list of profiles.
    QTest::newRow("account replaced")
        << "refresh-old" << QByteArray("{" + base + R"(,"account":{"id":7,"login":"outra"}})") << true
        << "refresh-old"
        << "assinante"
        << "outra";
    // The profile passed to the call does not stand in for a missing one; the answer has to bring
    // a whole object, not just an id.
    QTest::newRow("profile missing fails")
        << "refresh-old" << QByteArray(R"({"access_token":"p-token","expires_in":300})") << false << ""
        << ""
        << "";
    QTest::newRow("profile a number fails")
        << "refresh-old" << QByteArray(R"({"profile":2,"access_token":"p-token","expires_in":300})") << false
        << ""
        << ""
        << "";
    QTest::newRow("access token missing fails")
        << "refresh-old" << QByteArray("{" + profile + R"(,"expires_in":300})") << false << ""
        << ""
        << "";
    QTest::newRow("expires_in missing fails")
        << "refresh-old" << QByteArray("{" + profile + R"(,"access_token":"p-token"})") << false << ""
        << ""
        << "";
}

void AuthServiceTest::selectProfileAnswer()
{
    QFETCH(QString, oldRefresh);
    QFETCH(QByteArray, dados);
    QFETCH(bool, succeeds);

    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    AuthSessionModel old = storedSession(oldRefresh);
    // Starts with no choice made, so a selected profile found afterwards can only come from this
    // call.
    old.selectedProfile.reset();
    // Must come before the call: selectProfile() is given only the profile and takes the session
    // from SessaoService.
    test::runTask(SessaoService::instance().save(old));
    const QByteArray storedBefore = fixture.sessionBytes();
    peer.enqueue(ScriptedAnswer::json(200, envelope(dados)));

    if (!succeeds) {
        QVERIFY_THROWS_EXCEPTION(ParseError, test::runTask(run(AuthService(), Operation::selectProfile)));
        QCOMPARE(SessaoService::instance().session(), std::optional(old));
        QCOMPARE(fixture.sessionBytes(), storedBefore);
        return;
    }
    const AuthSessionModel s = test::runTask(run(AuthService(), Operation::selectProfile));
    QVERIFY(s.selectedProfile);
    QCOMPARE(s.selectedProfile->id, 2);
    // The profile built in run() has no avatar, so this value proves that the answer's profile was
    // stored and not the one passed in.
    QCOMPARE(s.selectedProfile->avatarUrl, std::optional(QStringLiteral("/av/b.png")));
    QCOMPARE(s.accessToken, QStringLiteral("p-token"));
    QCOMPARE(s.expiresIn, 300);
    QTEST(s.refreshToken, "refreshToken");
    QTEST(s.sessionKind, "kind");
    QTEST(s.account.login, "login");
    QCOMPARE(s.profiles, old.profiles);
    QCOMPARE(SessaoService::instance().session(), std::optional(s));
    QCOMPARE(fixture.onDisk(), std::optional(s));
}

// Nothing is saved after the fixture is built. The call must then fail by itself before it sends a
// request.
void AuthServiceTest::selectProfileWithoutSession()
{
    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    // Caught by hand because the message is checked as well as the type.
    try {
        test::runTask(run(AuthService(), Operation::selectProfile));
        QFAIL("no failure");
    } catch (const ApiException &e) {
        QCOMPARE(e.message(), QStringLiteral("Sessao expirada."));
    }
    QCOMPARE(requestsBeforeProbe(peer), 0);
}

// A new device identity that cannot be written fails the request before
// anything is sent.
void AuthServiceTest::deviceFileUnwritable()
{
    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    // The device identity is stored next to the session file.
    const QString deviceFile = QFileInfo(fixture.sessionFile()).path() + QStringLiteral("/device.json");
    // Puts a directory where the file belongs. The child directory keeps it from being empty, so
    // it can't simply be removed or replaced by a file.
    QVERIFY(QDir().mkpath(deviceFile + QStringLiteral("/blocked")));
    // Any standard exception will do: the test fixes that the call fails, not with which type.
    QVERIFY_THROWS_EXCEPTION(std::exception, test::runTask(run(AuthService(), Operation::login)));
    QCOMPARE(requestsBeforeProbe(peer), 0);
    QVERIFY(!SessaoService::instance().session());
}

// Needs no peer, as no answer is scripted for restoring or signing out. After logout() a restore
// must yield nullopt and not throw: having nothing stored is an ordinary state.
void AuthServiceTest::logoutAndRestore()
{
    AuthFixture fixture;
    const AuthSessionModel s = storedSession();
    test::runTask(SessaoService::instance().save(s));
    QCOMPARE(test::runTask(AuthService().restoreLocalSession()), std::optional(s));
    test::runTask(AuthService().logout());
    QVERIFY(!SessaoService::instance().session());
    QVERIFY(!QFile::exists(fixture.sessionFile()));
    QCOMPARE(test::runTask(AuthService().restoreLocalSession()), std::nullopt);
}

// A QCoreApplication is enough for this test, which shows no window. The include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AuthServiceTest)
#include "tst_auth_service.moc"
