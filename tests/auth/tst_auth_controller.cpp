// The authentication controller: loading and error states, the time limits on
// the restore and the token refresh (on a fake clock), and late answers.

#include "AuthTestSupport.h"

#include "controller/AuthController.h"
#include "service/auth/AuthService.h"
#include "support/FakeClock.h"
#include "support/ScriptedHttpPeer.h"

#include <QSignalSpy>
#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// The access tokens differ from one another and from access-old in storedSession(), so a compare
// tells which answer reached a session.
const QByteArray refreshDados = R"({"access_token":"a-new","refresh_token":"r-new","expires_in":900})";
const QByteArray profileDados =
    R"({"profile":{"id":1,"account_id":7,"name":"Ana"},"access_token":"p-new","expires_in":900})";
// Joined at start-up from accountJson and profilesJson, which are initialized first because the
// header defines them earlier in this translation unit.
const QByteArray loginDados =
    R"({"access_token":"a-login","refresh_token":"r-login","expires_in":900,"account":)" + accountJson
    + R"(,"profiles":)" + profilesJson + "}";

// An answer that the peer sends only after `msec` on the program's clock.
ScriptedAnswer answerAfter(int msec, const QByteArray &body)
{
    // The closing step matters too: lateAnswerAfterSignOut() waits for the count of open
    // connections to fall to 0 before it checks anything.
    return ScriptedAnswer().wait(msec).write(ScriptedAnswer::response(200, body)).close();
}

} // namespace

// Qt Test runs each private slot as a test, except the _data slots, which supply the rows of the
// slot they are named after. SessaoService is one object for the whole process, so every test
// builds its own AuthFixture to start with no session and an empty folder.
class AuthControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginSucceeds();
    void loginFails_data();
    void loginFails();
    void refreshWithoutSession();
    void restoreLimit_data();
    void restoreLimit();
    void restoreUnreadable_data();
    void restoreUnreadable();
    void refreshLimit();
    void lateAnswerAfterSignOut_data();
    void lateAnswerAfterSignOut();
    void signOutWhileSaving();
    void validateSelectedProfile();
    void controllerGoneBeforeAnswer();
};

void AuthControllerTest::loginSucceeds()
{
    // Locals end in reverse order: the controller first, then BackendAt puts the previous
    // AppConfig back, then the peer closes, and last the fixture clears the session. BackendAt has
    // to follow the peer, whose address it needs.
    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    peer.enqueue(ScriptedAnswer::json(200, envelope(loginDados)));

    AuthController controller;
    QSignalSpy loading(&controller, &AuthController::isLoadingChanged);
    QSignalSpy changed(&controller, &AuthController::sessionChanged);
    auto task = controller.login(QStringLiteral("maria"), QStringLiteral("s3nha"));
    // The task runs at once up to its first wait, so loading is already on before the event loop
    // has turned.
    QVERIFY(controller.isLoading());
    test::runTask(std::move(task));
    QVERIFY(!controller.isLoading());
    // Two signals: one for loading on, one for loading off.
    QCOMPARE(loading.count(), 2);
    QCOMPARE(changed.count(), 1);
    QVERIFY(controller.hasSession());
    QCOMPARE(controller.session()->accessToken, QStringLiteral("a-login"));
    QCOMPARE(controller.errorMessage(), QString());
    QCOMPARE(SessaoService::instance().session(), controller.session());
}

void AuthControllerTest::loginFails_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    // The refusal comes with HTTP 200, so it shows only in the envelope's status field, and the
    // server's text must reach the user unchanged.
    QTest::newRow("server refuses") << 200 << businessError("Login ou senha invalidos.")
                                    << "Login ou senha invalidos.";
    // The body is empty here, so the expected text has to come from the client.
    QTest::newRow("server down") << 503 << QByteArray() << "Servidor indisponivel no momento.";
    // A success envelope whose dados carries no token and no account. "<parse>" is a marker of
    // this test, not a message: loginFails() then accepts any non-empty error.
    QTest::newRow("answer breaks the rules") << 200 << envelope(R"({"expires_in":1})") << "<parse>";
}

void AuthControllerTest::loginFails()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);

    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    peer.enqueue(ScriptedAnswer::json(status, body));

    // The session is handed to the controller only and never saved. A failed sign-in must
    // therefore keep it in the controller while SessaoService still holds none.
    const AuthSessionModel seeded = storedSession();
    AuthController controller(seeded);
    test::runTask(controller.login(QStringLiteral("maria"), QStringLiteral("errada")));
    QVERIFY(!controller.isLoading());
    if (message == QLatin1String("<parse>"))
        QVERIFY(!controller.errorMessage().isEmpty());
    else
        QCOMPARE(controller.errorMessage(), message);
    QCOMPARE(controller.session(), std::optional(seeded)); // left as it was
    QVERIFY(!SessaoService::instance().session());
}

void AuthControllerTest::refreshWithoutSession()
{
    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    AuthController controller;
    QSignalSpy loading(&controller, &AuthController::isLoadingChanged);
    QSignalSpy error(&controller, &AuthController::errorMessageChanged);
    test::runTask(controller.refreshSessionToken());
    QCOMPARE(controller.errorMessage(), QStringLiteral("Sessao expirada."));
    QCOMPARE(loading.count(), 0);
    QCOMPARE(error.count(), 1);
    // Runs the event loop for a moment, so that a connection opened by mistake would reach the
    // peer and be counted.
    QTest::qWait(50);
    QCOMPARE(peer.connectionCount(), 0);
}

// The rows lie 1 ms on either side of the 4000 ms limit on the restore.
void AuthControllerTest::restoreLimit_data()
{
    QTest::addColumn<int>("readTakesMs");
    QTest::addColumn<bool>("restored");
    QTest::newRow("read within the limit") << 3999 << true;
    QTest::newRow("read past the limit") << 4001 << false;
}

// The limit ends the wait only: the read goes on, but once the session was
// deleted for it, its late result must not sign the user back in.
void AuthControllerTest::restoreLimit()
{
    QFETCH(int, readTakesMs);
    QFETCH(bool, restored);

    AuthFixture fixture;
    const AuthSessionModel stored = storedSession();
    test::runTask(SessaoService::instance().save(stored));
    test::runTask(SessaoService::instance().clear());
    // Written through a separate storage object, past SessaoService, so the session is on disk
    // while the service was just cleared, as at a fresh start.
    test::runTask(SessionStorageService().write(stored));
    auto slow = std::make_shared<SlowReadStorage>();
    SessaoService::instance().setStorage(slow);

    FakeClock clock;
    AuthController controller;
    auto task = controller.restoreLocalSession();
    QVERIFY(controller.isLoading());
    // Stops just short of the event under test. For 3999 this advances 3998 ms, opens the gate,
    // then advances 1 ms more. For 4001 it advances 3999 ms with the gate shut, then 2 ms, which
    // crosses the limit at 4000 before the gate opens.
    clock.advance(qMin(readTakesMs, 4000) - 1);
    QVERIFY(controller.isLoading());
    if (readTakesMs < 4000)
        slow->readGate.open();
    clock.advance(readTakesMs - qMin(readTakesMs, 4000) + 1);
    slow->readGate.open(); // the late read ends now, if it has not yet

    QVERIFY(task.isReady());
    QVERIFY(!controller.isLoading());
    if (restored) {
        QCOMPARE(controller.session(), std::optional(stored));
        QCOMPARE(controller.errorMessage(), QString());
        QCOMPARE(SessaoService::instance().session(), std::optional(stored));
        QVERIFY(QFile::exists(fixture.sessionFile()));
    } else {
        QVERIFY(!controller.hasSession());
        QVERIFY2(controller.errorMessage().contains(QLatin1String("Timeout")),
                 qPrintable(controller.errorMessage()));
        QVERIFY(!QFile::exists(fixture.sessionFile()));
        QVERIFY(!SessaoService::instance().session());
    }
}

void AuthControllerTest::restoreUnreadable_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("a list") << QByteArray("[]");
    QTest::newRow("object without account") << QByteArray(R"({"access_token":"a"})");
    QTest::newRow("tokens that do not unprotect") << QByteArray(
        R"({"access_token":"AAAA","refresh_token":"","account":{"id":1},"tokens_protected":true})");
}

void AuthControllerTest::restoreUnreadable()
{
    QFETCH(QByteArray, content);
    AuthFixture fixture;
    // The temporary folder starts empty, so the parent folder of session.json has to exist before
    // the file can be opened for writing.
    QDir().mkpath(QFileInfo(fixture.sessionFile()).path());
    QFile f(fixture.sessionFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    // Starts with a session, so the later check shows that a failed restore drops what the
    // controller held, along with the file.
    AuthController controller(storedSession());
    test::runTask(controller.restoreLocalSession());
    QVERIFY(!controller.isLoading());
    QVERIFY(!controller.hasSession());
    QVERIFY(!controller.errorMessage().isEmpty());
    QVERIFY(!QFile::exists(fixture.sessionFile()));
}

// Checks both sides of the 12000 ms limit on a refresh. The controller gives up at 11999 + 1 ms
// and keeps the old session; the answer, due at 15000, arrives after 3000 ms more and changes only
// SessaoService and the file.
void AuthControllerTest::refreshLimit()
{
    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    const AuthSessionModel old = storedSession();
    test::runTask(SessaoService::instance().save(old));

    FakeClock clock;
    peer.enqueue(answerAfter(15000, envelope(refreshDados)));
    AuthController controller(old);
    auto task = controller.refreshSessionToken();
    // Fake time moves only once the peer holds the request, so the limit runs out on a request
    // that is really under way.
    QVERIFY(peer.waitForRequests(1));
    clock.advance(11999);
    QVERIFY(controller.isLoading());
    clock.advance(1);
    QVERIFY(task.isReady());
    QVERIFY(!controller.isLoading());
    QVERIFY2(controller.errorMessage().contains(QLatin1String("Timeout")),
             qPrintable(controller.errorMessage()));
    QCOMPARE(controller.session(), std::optional(old));

    // The refresh went on: its late answer still reaches the stored session.
    clock.advance(3000);
    // Advancing the clock only releases the answer; its bytes still cross a real socket, so the
    // check has to be repeated while events run.
    QTRY_COMPARE(SessaoService::instance().session()->accessToken, QStringLiteral("a-new"));
    QCOMPARE(fixture.onDisk()->refreshToken, QStringLiteral("r-new"));
    QCOMPARE(controller.session(), std::optional(old));
}

void AuthControllerTest::lateAnswerAfterSignOut_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("dados");
    // At 12000 ms this row's task has already ended with a timeout, so the sign-out meets a
    // refresh that goes on with nobody waiting. The other two rows are signed out while their task
    // still waits for the answer at 13000.
    QTest::newRow("refresh past its limit") << "refresh" << refreshDados;
    QTest::newRow("profile choice") << "select" << profileDados;
    QTest::newRow("sign-in") << "login" << loginDados;
}

// A sign-out while a request runs: its answer must neither sign the user
// back in nor write session.json.
void AuthControllerTest::lateAnswerAfterSignOut()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, dados);

    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    const AuthSessionModel old = storedSession();
    test::runTask(SessaoService::instance().save(old));

    FakeClock clock;
    peer.enqueue(answerAfter(13000, envelope(dados)));
    AuthController controller(old);
    QCoro::Task<> task = operation == QLatin1String("refresh") ? controller.refreshSessionToken()
        : operation == QLatin1String("select")                 ? controller.selectProfile(old.profiles[0])
                                                               : controller.login("maria", "s3nha");
    QVERIFY(peer.waitForRequests(1));
    clock.advance(12000);

    // The temporary AuthService lives until the end of this statement, and runTask() finishes the
    // sign-out within it.
    test::runTask(AuthService().logout());
    QVERIFY(!QFile::exists(fixture.sessionFile()));

    clock.advance(1000);
    QTRY_VERIFY(peer.openConnections() == 0);
    QTRY_VERIFY(task.isReady());
    // The task may be ready long before the work behind it ends, as in the refresh row, so a late
    // save gets time to show itself.
    QTest::qWait(50);
    QVERIFY(!SessaoService::instance().session());
    QVERIFY(!QFile::exists(fixture.sessionFile()));
    QVERIFY(!controller.isLoading());
    QVERIFY(!controller.errorMessage().isEmpty());
}

// A sign-out that comes while a save is still protecting its tokens: the
// save must not write session.json afterwards.
void AuthControllerTest::signOutWhileSaving()
{
    AuthFixture fixture;
    // Kept here as well as in the service, so that the test can still reach the gate.
    auto slow = std::make_shared<SlowWriteStorage>();
    SessaoService::instance().setStorage(slow);

    auto saving = SessaoService::instance().save(storedSession());
    QVERIFY(SessaoService::instance().session()); // set before the file is written
    test::runTask(AuthService().logout());
    // The held write resumes only now, after the sign-out. A file found below could not be a
    // leftover that the sign-out missed; this write would have made it.
    slow->writeGate.open();
    test::runTask(std::move(saving));

    QVERIFY(!SessaoService::instance().session());
    QVERIFY(!QFile::exists(fixture.sessionFile()));
}

// Without a selected profile the call must end with no request and no loading signal. With one, it
// sends that profile's id and takes over the token from the answer.
void AuthControllerTest::validateSelectedProfile()
{
    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    AuthSessionModel withProfile = storedSession();
    test::runTask(SessaoService::instance().save(withProfile));

    AuthSessionModel without = withProfile;
    without.selectedProfile.reset();
    AuthController idle(without);
    QSignalSpy idleLoading(&idle, &AuthController::isLoadingChanged);
    test::runTask(idle.validateSelectedProfile());
    QTest::qWait(50);
    QCOMPARE(peer.connectionCount(), 0);
    QCOMPARE(idleLoading.count(), 0);

    peer.enqueue(ScriptedAnswer::json(
        200,
        envelope(
            R"({"profile":{"id":2,"account_id":7,"name":"Bruno"},"access_token":"p2","expires_in":60})")));
    AuthController controller(withProfile);
    test::runTask(controller.validateSelectedProfile());
    // One request in total, so the idle controller sent none.
    QCOMPARE(peer.requests().size(), 1);
    // storedSession() selects the second profile, Bruno, whose id is 2.
    QCOMPARE(jsonObject(peer.requests().first().body).value("profile_id").toInt(), 2);
    QCOMPARE(controller.session()->accessToken, QStringLiteral("p2"));
    QCOMPARE(controller.errorMessage(), QString());
}

// The owner may go while a request runs; the answer then ends quietly.
void AuthControllerTest::controllerGoneBeforeAnswer()
{
    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    FakeClock clock;
    peer.enqueue(answerAfter(1000, envelope(loginDados)));
    auto *controller = new AuthController;
    auto task = controller->login("maria", "s3nha");
    QVERIFY(peer.waitForRequests(1));
    // The task is held by the test, not by the controller, so the coroutine outlives its owner and
    // must not touch it when the answer comes.
    delete controller;
    clock.advance(1000);
    QTRY_VERIFY(task.isReady());
    // The sign-in itself completed and was stored.
    QCOMPARE(SessaoService::instance().session()->accessToken, QStringLiteral("a-login"));
}

QTEST_GUILESS_MAIN(AuthControllerTest)
#include "tst_auth_controller.moc"
