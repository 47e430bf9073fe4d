// The authentication controller: loading and error states, the time limits on
// the restore and the token refresh (on a fake clock), and late answers.

#include "support/AuthTestSupport.h"

#include "controller/gate/AuthController.h"
#include "core/TextLimits.h"
#include "service/auth/AuthService.h"
#include "support/FakeKeyring.h"
#include "support/FakeClock.h"
#include "support/ScriptedHttpPeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// Runs AuthController against a scripted HTTP peer and compares three places where a session can
// live: the controller, the shared SessaoService and the session file on disk. Tests first prepare
// the fixture and, as needed, the backend address, a saved session, a storage or keyring double
// and the fake clock, and only then create the controller and start an operation. The session
// service's storage and TokenProtector's keyring are shared state, so the order of these steps
// matters. Time limits are tested by stepping the clock to one millisecond before the limit and
// then onto it.
const QByteArray refreshDados = R"({"access_token":"a-new","refresh_token":"r-new","expires_in":900})";
// A profile choice brings a new access token but no refresh token, unlike the sign-in and refresh
// answers.
const QByteArray profileDados =
    R"({"profile":{"id":1,"account_id":7,"name":"Ana"},"access_token":"p-new","expires_in":900})";
const QByteArray loginDados =
    R"({"access_token":"a-login","refresh_token":"r-login","expires_in":900,"account":)" + accountJson
    + R"(,"profiles":)" + profilesJson + "}";

// An answer that the peer sends only after `msec` on the program's clock.
ScriptedAnswer answerAfter(int msec, const QByteArray &body)
{
    // The wait comes before the write, so not even the status line goes out until the time has
    // passed.
    return ScriptedAnswer().wait(msec).write(ScriptedAnswer::response(200, body)).close();
}

using Kind = Failure::Kind;

// Keyring use for one test, on a keyring of the test's own.
class KeyringInUse
{
public:
    explicit KeyringInUse(std::shared_ptr<FakeKeyring> keyring)
    {
        platform::TokenProtector::setKeyringEnabled(true);
        platform::TokenProtector::setKeyring(std::move(keyring));
    }
    // TokenProtector's settings belong to no object, so without this reset the tests that run
    // later would go on using this test's keyring.
    ~KeyringInUse()
    {
        platform::TokenProtector::setKeyring(nullptr);
        platform::TokenProtector::setKeyringEnabled(false);
    }
};

// A keyring that already holds `key` and answers as told.
std::shared_ptr<FakeKeyring> keyringWith(const QByteArray &key, platform::TokenKeyring::Answer answer,
                                         bool holdAnswers = false)
{
    auto keyring = std::make_shared<FakeKeyring>();
    keyring->key = key;
    keyring->answer = answer;
    // When set, calls to the keyring stay open until answerHeldCalls, which is how the tests play
    // an unlock prompt that nobody has answered.
    keyring->holdAnswers = holdAnswers;
    return keyring;
}

} // namespace

// Lets the kind be used as a column type in the test tables. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(telvora::Failure::Kind)

class AuthControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginSucceeds();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row, so the two must keep matching names and column types.
    void loginFails_data();
    void loginFails();
    void textsAreBounded_data();
    void textsAreBounded();
    void failureKinds_data();
    void failureKinds();
    void refreshWithoutSession();
    void restoreLimit_data();
    void restoreLimit();
    void restoreLimitWhileWaitingForKey();
    void restoreWithKeyringAway_data();
    void restoreWithKeyringAway();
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
    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    peer.enqueue(ScriptedAnswer::json(200, envelope(loginDados)));

    AuthController controller;
    QSignalSpy loading(&controller, &AuthController::isLoadingChanged);
    QSignalSpy changed(&controller, &AuthController::sessionChanged);
    auto task = controller.login(QStringLiteral("maria"), QStringLiteral("s3nha"));
    // The operation is already under way when login returns its task, so loading is seen before
    // anything waits for it.
    QVERIFY(controller.isLoading());
    test::runTask(std::move(task));
    QVERIFY(!controller.isLoading());
    // One change when loading starts and one when it ends; a third would mean that the state
    // flickered.
    QCOMPARE(loading.count(), 2);
    QCOMPARE(changed.count(), 1);
    QVERIFY(controller.hasSession());
    QCOMPARE(controller.session()->accessToken, QStringLiteral("a-login"));
    QCOMPARE(controller.errorMessage(), QString());
    // The sign-in has to reach the shared service too, not only the controller that ran it.
    QCOMPARE(SessaoService::instance().session(), controller.session());
}

void AuthControllerTest::loginFails_data()
{
    QTest::addColumn<int>("status"); // 0: nothing listens
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");

    // A refused sign-in arrives with status 200; the refusal is inside the body, and its text is
    // shown to the user as it is.
    QTest::newRow("server refuses") << 200 << businessError("Login ou senha invalidos.") << Kind::business
                                    << "Login ou senha invalidos.";
    QTest::newRow("server down") << 503 << QByteArray() << Kind::server
                                 << "Servidor indisponivel no momento.";
    QTest::newRow("access refused") << 401 << QByteArray() << Kind::sessionExpired << "Sessao expirada.";
    QTest::newRow("service missing") << 404 << QByteArray() << Kind::notFound
                                     << "Servico nao encontrado no servidor.";
    QTest::newRow("empty answer") << 200 << QByteArray() << Kind::contract
                                  << "O servidor retornou uma resposta vazia.";
    // A status without a text of its own is named by its number, here 418 in the message.
    QTest::newRow("unexpected status")
        << 418 << QByteArray("{}") << Kind::request << "Falha na requisicao. Codigo 418.";
    QTest::newRow("no connection") << 0 << QByteArray() << Kind::connection << "Sem conexao com o servidor.";
    // The body is well formed but lacks required fields. The last column is a marker, not a text:
    // loginFails then only asks that some message is shown.
    QTest::newRow("answer breaks the rules")
        << 200 << envelope(R"({"expires_in":1})") << Kind::parse << "<parse>";
}

void AuthControllerTest::loginFails()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(Kind, kind);
    QFETCH(QString, message);

    AuthFixture fixture;
    ScriptedHttpPeer peer;
    // Status 0 sends the controller to a port that refuses connections instead of to the peer.
    BackendAt backend(status ? peer.baseUrl()
                             : QStringLiteral("http://127.0.0.1:%1").arg(ScriptedHttpPeer::refusedPort()));
    // Also queued for the row with status 0, where it stays unused because no request reaches the
    // peer.
    peer.enqueue(ScriptedAnswer::json(status, body));

    // Handed to the controller only and never saved, so the shared service has no session before
    // the attempt and must have none after it.
    const AuthSessionModel seeded = storedSession();
    AuthController controller(seeded);
    test::runTask(controller.login(QStringLiteral("maria"), QStringLiteral("errada")));
    QVERIFY(!controller.isLoading());
    QVERIFY(controller.error());
    QCOMPARE(controller.error()->kind(), kind);
    if (message == QLatin1String("<parse>"))
        QVERIFY(!controller.errorMessage().isEmpty());
    else
        QCOMPARE(controller.errorMessage(), message);
    QCOMPARE(controller.session(), std::optional(seeded)); // left as it was
    QVERIFY(!SessaoService::instance().session());
}

void AuthControllerTest::textsAreBounded_data()
{
    QTest::addColumn<QString>("operation"); // "login" or "register"
    QTest::addColumn<QString>("key");       // the request key of the field
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");

    // The pieces used here are single ASCII characters, so the number of repeats is also the
    // length of the text.
    const auto repeat = [](const char *piece, qsizetype times) {
        return QString::fromUtf8(piece).repeated(times);
    };
    // A pasted text past its field's limit goes out cut to the limit.
    QTest::newRow("login") << "login"
                           << "login" << repeat("l", 1000) << repeat("l", text_limits::login);
    // The typed length has to stay above the field's limit, here and in the rows like it;
    // otherwise the row would pass without any cut being made.
    QTest::newRow("password") << "login"
                              << "password" << repeat("p", 1000) << repeat("p", text_limits::password);
    // A text of exactly the allowed length must go out whole, which catches a limit applied one
    // character too early.
    QTest::newRow("login at its limit")
        << "login"
        << "login" << repeat("l", text_limits::login) << repeat("l", text_limits::login);
    QTest::newRow("e-mail") << "register"
                            << "email" << repeat("e", 300) << repeat("e", text_limits::email);
    QTest::newRow("registration login") << "register"
                                        << "login" << repeat("l", 300) << repeat("l", text_limits::login);
    QTest::newRow("owner name") << "register"
                                << "owner_name" << repeat("n", 300) << repeat("n", text_limits::name);
    QTest::newRow("registration password")
        << "register"
        << "password" << repeat("p", 300) << repeat("p", text_limits::password);
    QTest::newRow("password confirmation")
        << "register"
        << "password_confirm" << repeat("p", 300) << repeat("p", text_limits::password);
    // A cut never leaves half of a character outside the basic plane.
    QTest::newRow("owner name cut before a split pair")
        << "register"
        << "owner_name" << (repeat("n", text_limits::name - 1) + QString::fromUcs4(U"\U0001F600"))
        << repeat("n", text_limits::name - 1);
}

void AuthControllerTest::textsAreBounded()
{
    QFETCH(QString, operation);
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(QString, sent);

    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    // The server refuses every attempt, since only the request that was sent matters and no
    // session is wanted.
    peer.enqueue(ScriptedAnswer::json(200, businessError("Recusado.")));

    const QString plain = QStringLiteral("ok");
    QMap<QString, QString> fields{{QStringLiteral("email"), plain},
                                  {QStringLiteral("login"), plain},
                                  {QStringLiteral("owner_name"), plain},
                                  {QStringLiteral("password"), plain},
                                  {QStringLiteral("password_confirm"), plain}};
    // Only the field under test gets the long text; the others keep a short one, so no other cut
    // can play a part.
    fields[key] = typed;
    AuthController controller;
    // startLogin and startRegister hand back no task to wait for, so the end is learned from this
    // signal. The spy has to exist before the request starts.
    QSignalSpy finished(&controller, &AuthController::requestFinished);
    if (operation == QLatin1String("login"))
        controller.startLogin(fields[QStringLiteral("login")], fields[QStringLiteral("password")]);
    else
        controller.startRegister(fields[QStringLiteral("email")], fields[QStringLiteral("login")],
                                 fields[QStringLiteral("owner_name")], fields[QStringLiteral("password")],
                                 fields[QStringLiteral("password_confirm")]);
    QVERIFY(finished.wait());

    // A long text must be cut and sent, not refused on the spot; a local refusal would leave no
    // request here.
    QCOMPARE(peer.requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(peer.requests().first().body).object();
    QCOMPARE(body.value(key).toString(), sent);
}

void AuthControllerTest::failureKinds_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("restoreDeletes");

    // For these rows the text shown is the failure's own message, so it fills both columns.
    const auto row = [](const char *name, Kind kind, const QString &message, bool deletes) {
        QTest::newRow(name) << kind << message << message << deletes;
    };
    row("connection", Kind::connection, "Sem conexao com o servidor.", false);
    row("contract", Kind::contract, "Resposta inesperada do servidor.", true);
    row("session expired", Kind::sessionExpired, "Sessao expirada.", false);
    row("not found", Kind::notFound, "Servico nao encontrado no servidor.", false);
    row("server", Kind::server, "Servidor indisponivel no momento.", false);
    row("business", Kind::business, "Conta bloqueada pelo administrador.", false);
    row("plain gateway failure", Kind::request, "Falha na requisicao. Codigo 418.", false);
    row("parse", Kind::parse, "Sessao salva ilegivel: fim inesperado.", true);
    row("storage", Kind::storage, "Nao foi possivel ler a sessao salva: Permission denied", false);
    row("key unavailable", Kind::keyUnavailable, "Chave dos tokens indisponivel.", false);
    row("damaged secret", Kind::damagedSecret, "Chave dos tokens danificada.", true);
    // Here the read itself fails with a time limit and no key is being waited for, so the file
    // goes. restoreLimitWhileWaitingForKey covers the case where it stays.
    row("time limit", Kind::timeLimit, "Timeout: a leitura excedeu o limite.", true);
    // The inner detail must not reach the screen, so this is the one row where the message and the
    // shown text differ.
    QTest::newRow("unexpected") << Kind::unexpected << "detalhe interno com dados"
                                << QString::fromLatin1(unexpectedFailureText) << false;
}

// Whatever an operation fails with reaches the controller's error as it was:
// its kind, and its message unchanged (only an unknown failure is replaced by
// the generic text). A restore deletes session.json only for contents that
// cannot be decoded (or a plain time-out).
void AuthControllerTest::failureKinds()
{
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(bool, restoreDeletes);

    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    const AuthSessionModel old = storedSession();
    // Has to run before the failing storage is put in place: it leaves the session file that the
    // restore at the end either deletes or keeps.
    test::runTask(SessaoService::instance().save(old));
    auto failing = std::make_shared<FailingStorage>();
    // Only writing fails for now. The read failure is set after the loop, just before the restore
    // that needs it.
    failing->writeFailure = Failure(kind, message);
    SessaoService::instance().setStorage(failing);

    // The server accepts; storing the answer fails.
    for (const char *operation : {"login", "refresh", "select"}) {
        peer.enqueue(ScriptedAnswer::json(200,
                                          envelope(operation == QByteArray("login")         ? loginDados
                                                       : operation == QByteArray("refresh") ? refreshDados
                                                                                            : profileDados)));
        // A new controller for each operation starts without an error, so one change of the error
        // message can be expected each time.
        AuthController controller(old);
        QSignalSpy errorChanged(&controller, &AuthController::errorMessageChanged);
        QCoro::Task<> task = operation == QByteArray("login") ? controller.login("maria", "s3nha")
            : operation == QByteArray("refresh")              ? controller.refreshSessionToken()
                                                              : controller.selectProfile(old.profiles[0]);
        test::runTask(std::move(task));
        QVERIFY2(controller.error(), operation);
        QCOMPARE(controller.error()->kind(), kind);
        QCOMPARE(controller.errorMessage(), shown);
        QCOMPARE(errorChanged.count(), 1);
        // The server had already accepted, yet the new session could not be stored, so the
        // controller must stay with the old one.
        QCOMPARE(controller.session(), std::optional(old));
        QVERIFY(!controller.isLoading());
    }

    failing->readFailure = Failure(kind, message);
    // Starts out signed in, so the check on hasSession below shows that a failed restore drops the
    // session from the controller even for kinds that keep the file.
    AuthController restoring(old);
    test::runTask(restoring.restoreLocalSession());
    QVERIFY(restoring.error());
    QCOMPARE(restoring.error()->kind(), kind);
    QCOMPARE(restoring.errorMessage(), shown);
    QVERIFY(!restoring.hasSession());
    QVERIFY(!restoring.isLoading());
    QCOMPARE(QFile::exists(fixture.sessionFile()), !restoreDeletes);
    if (!restoreDeletes) {
        // Goes back to the regular storage, since the failing one would refuse to read the file.
        SessaoService::instance().setStorage(nullptr);
        QCOMPARE(fixture.onDisk(), std::optional(old)); // the next start reads it again
    }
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
    // The missing session is noticed before loading begins, so the indicator must not even flash.
    QCOMPARE(loading.count(), 0);
    QCOMPARE(error.count(), 1);
    // The helper sends a request of its own and counts what came before it, so a refresh request
    // still on its way would be noticed.
    QCOMPARE(requestsBeforeProbe(peer), 0);
}

void AuthControllerTest::restoreLimit_data()
{
    QTest::addColumn<int>("readTakesMs");
    QTest::addColumn<bool>("restored");
    // The limit is 4000 ms, and the two rows lie one millisecond on either side of it.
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
    // Written past the service after the clear, so the file exists while the service holds no
    // session, as when the program has just started.
    test::runTask(SessionStorageService().write(stored));
    auto slow = std::make_shared<SlowReadStorage>();
    SessaoService::instance().setStorage(slow);

    // Made before the controller so that the limit of the restore runs on this clock and not on
    // real time.
    FakeClock clock;
    AuthController controller;
    auto task = controller.restoreLocalSession();
    QVERIFY(controller.isLoading());
    // For 3999 this advances 3998, for 4001 it advances 3999; in both cases the restore must still
    // be waiting.
    clock.advance(qMin(readTakesMs, 4000) - 1);
    QVERIFY(controller.isLoading());
    if (readTakesMs < 4000)
        slow->readGate.open();
    // Brings the total to readTakesMs: 3998 + 1 = 3999 for the first row, and 3999 + 2 = 4001 for
    // the second, which passes the limit at 4000 on the way.
    clock.advance(readTakesMs - qMin(readTakesMs, 4000) + 1);
    slow->readGate.open(); // the late read ends now, if it has not yet

    // The task has to be finished by the clock steps alone; nothing here waits for it any further.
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
        // The gate was opened after the limit had passed, so a session here would be the late
        // result being taken over.
        QVERIFY(!SessaoService::instance().session());
    }
}

// The time limit passes while the store waits for the token key (a keyring
// showing an unlock prompt, after a slow disk): the same slow keyring as when
// the key wait itself gives up, so session.json stays for the next start.
void AuthControllerTest::restoreLimitWhileWaitingForKey()
{
    using Answer = platform::TokenKeyring::Answer;
    AuthFixture fixture;
    const AuthSessionModel stored = storedSession();
    auto firstStart = keyringWith(QByteArray(), Answer::missing);
    KeyringInUse keyringOn(firstStart);
    fixture.storeOnDisk(stored);
    // The keyring had no key, so one was made and written to it. That key now protects the file,
    // and the later keyrings are given a copy of it.
    QCOMPARE(firstStart->writes, 1);
    const QByteArray before = fixture.sessionBytes();

    auto promptOpen = keyringWith(firstStart->key, Answer::found, true);
    platform::TokenProtector::setKeyring(promptOpen);
    // Reading takes 2500 ms of the 4000 ms limit, so the request for the key begins late and has
    // only 1500 ms left.
    SessaoService::instance().setStorage(std::make_shared<DelayedReadStorage>(2500));
    FakeClock clock;
    AuthController controller;
    auto task = controller.restoreLocalSession();
    clock.advance(2500);
    QCOMPARE(promptOpen->heldCalls(), 1);
    QVERIFY(SessaoService::instance().isWaitingForKey());
    // 2500 + 1499 = 3999, one millisecond short of the limit; the next step reaches 4000.
    clock.advance(1499);
    QVERIFY(controller.isLoading());
    clock.advance(1);

    QVERIFY(task.isReady());
    QVERIFY(!controller.isLoading());
    QVERIFY(!controller.hasSession());
    // The kind is timeLimit and not keyUnavailable, which shows that the limit on the whole
    // restore ended it and not the wait for the key.
    QCOMPARE(controller.error()->kind(), Kind::timeLimit);
    QVERIFY2(controller.errorMessage().contains(QLatin1String("Timeout")),
             qPrintable(controller.errorMessage()));
    // Comparing the bytes shows that the file was neither deleted nor written anew with the same
    // session.
    QCOMPARE(fixture.sessionBytes(), before);

    // The keyring answers after all: the late read signs nobody in behind
    // the screens' back, and leaves the file alone.
    LogWatch dropped(QStringLiteral("stored session read after it was given up; dropped"));
    promptOpen->answerHeldCalls();
    // No time passes here: the held answer must be dealt with as it comes, not through some later
    // timer.
    clock.advance(0);
    QVERIFY(dropped.seen());
    QVERIFY(!SessaoService::instance().isWaitingForKey());
    QVERIFY(!SessaoService::instance().session());
    QCOMPARE(fixture.sessionBytes(), before);

    // The next start, with the keyring unlocked, is signed in again.
    SessaoService::instance().setStorage(nullptr);
    // The same key as on the first start, this time from a keyring that answers at once.
    platform::TokenProtector::setKeyring(keyringWith(firstStart->key, Answer::found));
    AuthController nextStart;
    auto restoring = nextStart.restoreLocalSession();
    QVERIFY(test::spinUntil([&] { return restoring.isReady(); }));
    QCOMPARE(nextStart.session(), std::optional(stored));
}

void AuthControllerTest::restoreWithKeyringAway_data()
{
    QTest::addColumn<QString>("keyring"); // how the keyring of this start answers
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("kept");
    // Either way the log says what happened to the stored session, and why.

    QTest::newRow("unlock prompt unanswered")
        << "slow" << Kind::keyUnavailable << "Chave dos tokens indisponivel." << true;
    // Unlike the slow keyring, this one answers straight away that it cannot help; the outcome for
    // the user must be the same.
    QTest::newRow("keyring locked or away")
        << "unavailable" << Kind::keyUnavailable << "Chave dos tokens indisponivel." << true;
    // A keyring that answers but has no such key counts as final, so waiting for another start
    // would not help and the file goes.
    QTest::newRow("keyring lost the key")
        << "missing" << Kind::damagedSecret << "Chave dos tokens nao encontrada." << false;
    QTest::newRow("keyring holds another key")
        << "other" << Kind::damagedSecret << "Token protegido por outra chave ou danificado." << false;
}

// A keyring that cannot hand out the key now must not sign the user out for
// good: sign-in shows, but session.json stays and the next start reads it.
// Only tokens that no key will ever open delete it.
void AuthControllerTest::restoreWithKeyringAway()
{
    using Answer = platform::TokenKeyring::Answer;
    QFETCH(QString, keyring);
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    QFETCH(bool, kept);

    AuthFixture fixture;
    const AuthSessionModel stored = storedSession();
    auto firstStart = keyringWith(QByteArray(), Answer::missing);
    KeyringInUse keyringOn(firstStart);
    fixture.storeOnDisk(stored);
    // Taken before any restore, both to prove later that the file is untouched and to learn the
    // protected form of the tokens.
    const QByteArray before = fixture.sessionBytes();

    std::shared_ptr<FakeKeyring> now;
    // The slow keyring does hold the right key, so only the delay can make the restore fail. In
    // the last case the key is 32 bytes of 'x', which does not open the tokens.
    if (keyring == QLatin1String("slow"))
        now = keyringWith(firstStart->key, Answer::found, true);
    else if (keyring == QLatin1String("unavailable"))
        now = keyringWith(QByteArray(), Answer::unavailable);
    else if (keyring == QLatin1String("missing"))
        now = keyringWith(QByteArray(), Answer::missing);
    else
        now = keyringWith(QByteArray(32, 'x'), Answer::found);
    platform::TokenProtector::setKeyring(now);
    // Declared before the clock, the controller and the task, so it is destroyed after them, also
    // when a failed check leaves the test early.
    const test::HeldCallsAnswered answeredAtEnd(now);

    // The name of the enum value as text, because the log line is expected to name the kind of
    // failure.
    const QString kindName = QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(int(kind)));
    const QString outcome = kept ? QStringLiteral("stored session kept for the next start after")
                                 : QStringLiteral("stored session cannot be read and is deleted:");
    LogWatch log(outcome);
    FakeClock clock;
    AuthController controller;
    auto task = controller.restoreLocalSession();
    // Only the slow keyring is sure to be still waiting at this point; the others may already have
    // ended the restore.
    clock.advance(platform::TokenProtector::keyringWaitMs - 1);
    if (keyring == QLatin1String("slow"))
        QVERIFY(controller.isLoading());
    clock.advance(1);
    // The restores that do not hang on the clock may still need the event loop, so the test spins
    // until the task ends.
    QVERIFY(test::spinUntil([&] { return task.isReady(); }));

    QVERIFY(!controller.hasSession());
    // With the slow keyring the wait for the key runs out before the limit on the restore does, so
    // the kind is keyUnavailable and not timeLimit.
    QCOMPARE(controller.error()->kind(), kind);
    QCOMPARE(controller.errorMessage(), message);
    QCOMPARE(QFile::exists(fixture.sessionFile()), kept);
    const QStringList said = log.lines().filter(outcome);
    // The outcome must be logged once, neither left out nor repeated.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(kindName), qPrintable(said.first()));
    if (!kept)
        QVERIFY2(said.first().contains(message), qPrintable(said.first()));
    // Neither the tokens nor their protected form reach the log.
    const QJsonObject file = QJsonDocument::fromJson(before).object();
    // The session's own tokens first, then the same two fields as they stand in the file.
    const QStringList secrets{stored.accessToken, stored.refreshToken,
                              file.value(QStringLiteral("access_token")).toString(),
                              file.value(QStringLiteral("refresh_token")).toString()};
    for (const QString &line : log.lines()) {
        // An empty secret is skipped, because every line contains the empty text and the check
        // would fail for no reason.
        for (const QString &secret : secrets)
            QVERIFY2(secret.isEmpty() || !line.contains(secret), qPrintable(line));
    }
    // The rows that delete the file end here; there is nothing left for a next start to read.
    if (!kept)
        return;
    QCOMPARE(fixture.sessionBytes(), before);
    platform::TokenProtector::setKeyring(keyringWith(firstStart->key, Answer::found));
    AuthController nextStart;
    auto restoring = nextStart.restoreLocalSession();
    QVERIFY(test::spinUntil([&] { return restoring.isReady(); }));
    QCOMPARE(nextStart.session(), std::optional(stored));
}

void AuthControllerTest::restoreUnreadable_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("a list") << QByteArray("[]");
    QTest::newRow("object without account") << QByteArray(R"({"access_token":"a"})");
    // Well-formed JSON that says its tokens are protected, so the failure comes from opening the
    // tokens and not from reading the object.
    QTest::newRow("tokens that do not unprotect") << QByteArray(
        R"({"access_token":"AAAA","refresh_token":"","account":{"id":1},"tokens_protected":true})");
    // Leading spaces are legal in JSON, so the content exceeds the cap only by the 20 bytes of the
    // object after them.
    QTest::newRow("bigger than the cap")
        << (QByteArray(SessionStorageService::maxFileBytes, ' ') + R"({"account":{"id":1}})");
}

void AuthControllerTest::restoreUnreadable()
{
    QFETCH(QByteArray, content);
    AuthFixture fixture;
    // Nothing was saved in this test, so the folder may not exist yet, and opening a file for
    // writing does not create it.
    QDir().mkpath(QFileInfo(fixture.sessionFile()).path());
    QFile f(fixture.sessionFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the content, so the restore reads all of it.
    f.close();

    // Begins with a session so that the test shows the restore taking it away, not merely failing
    // to add one.
    AuthController controller(storedSession());
    test::runTask(controller.restoreLocalSession());
    QVERIFY(!controller.isLoading());
    QVERIFY(!controller.hasSession());
    QVERIFY(!controller.errorMessage().isEmpty());
    QVERIFY(!QFile::exists(fixture.sessionFile()));
}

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
    // The request has to be at the peer before the clock moves, since the peer's delay counts on
    // the same clock.
    QVERIFY(peer.waitForRequests(1));
    // The limit on the refresh is 12000 ms: at 11999 it still waits, and one more millisecond ends
    // it, 3000 ms before the answer is due.
    clock.advance(11999);
    QVERIFY(controller.isLoading());
    clock.advance(1);
    QVERIFY(task.isReady());
    QVERIFY(!controller.isLoading());
    QCOMPARE(controller.error()->kind(), Kind::timeLimit);
    QVERIFY2(controller.errorMessage().contains(QLatin1String("Timeout")),
             qPrintable(controller.errorMessage()));
    QCOMPARE(controller.session(), std::optional(old));

    // The refresh went on: its late answer still reaches the stored session.
    clock.advance(3000);
    // The answer still travels over a real socket, so the check is repeated while events run
    // instead of being made once.
    QTRY_COMPARE(SessaoService::instance().session()->accessToken, QStringLiteral("a-new"));
    QCOMPARE(fixture.onDisk()->refreshToken, QStringLiteral("r-new"));
    // The controller gave up on this refresh, so it keeps the old session although the shared
    // service has moved on to the new one.
    QCOMPARE(controller.session(), std::optional(old));
}

void AuthControllerTest::lateAnswerAfterSignOut_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("dados");
    // The refresh gives up at 12000 ms, before the sign-out, so here the late answer belongs to an
    // operation that has already ended for the controller.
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
    LogWatch dropped(QStringLiteral("session answer arrived after sign-out; dropped"));
    // Due at 13000 ms: the test signs out after 12000 and lets the answer come with the last 1000.
    peer.enqueue(answerAfter(13000, envelope(dados)));
    AuthController controller(old);
    QCoro::Task<> task = operation == QLatin1String("refresh") ? controller.refreshSessionToken()
        : operation == QLatin1String("select")                 ? controller.selectProfile(old.profiles[0])
                                                               : controller.login("maria", "s3nha");
    QVERIFY(peer.waitForRequests(1));
    clock.advance(12000);

    // Signs out through a separate AuthService and not through the controller, so the running
    // request has to learn of it from shared state.
    test::runTask(AuthService().logout());
    QVERIFY(!QFile::exists(fixture.sessionFile()));

    clock.advance(1000);
    QTRY_VERIFY(task.isReady());
    // Without this the checks below could pass simply because the answer had not arrived yet.
    QTRY_VERIFY(dropped.seen()); // the answer came, and was dropped
    QVERIFY(!SessaoService::instance().session());
    QVERIFY(!QFile::exists(fixture.sessionFile()));
    QVERIFY(!controller.isLoading());
    // An operation whose answer was dropped must not look like a success to whoever started it.
    QVERIFY(!controller.errorMessage().isEmpty());
}

// A sign-out that comes while a save is still protecting its tokens: the
// save must not write session.json afterwards.
void AuthControllerTest::signOutWhileSaving()
{
    AuthFixture fixture;
    auto slow = std::make_shared<SlowWriteStorage>();
    SessaoService::instance().setStorage(slow);

    // The save stops at the closed write gate, so its task is kept and finished only after the
    // sign-out.
    auto saving = SessaoService::instance().save(storedSession());
    QVERIFY(SessaoService::instance().session()); // set before the file is written
    test::runTask(AuthService().logout());
    // Opened only once the sign-out is complete; opened earlier, the write could come first and
    // the test would no longer cover this order.
    slow->writeGate.open();
    test::runTask(std::move(saving));

    QVERIFY(!SessaoService::instance().session());
    QVERIFY(!QFile::exists(fixture.sessionFile()));
}

void AuthControllerTest::validateSelectedProfile()
{
    AuthFixture fixture;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    AuthSessionModel withProfile = storedSession();
    test::runTask(SessaoService::instance().save(withProfile));

    // The shared service still holds the session with a profile. No request may follow all the
    // same, which shows that the controller's own session decides.
    AuthSessionModel without = withProfile;
    without.selectedProfile.reset();
    AuthController idle(without);
    QSignalSpy idleLoading(&idle, &AuthController::isLoadingChanged);
    test::runTask(idle.validateSelectedProfile());
    QCOMPARE(requestsBeforeProbe(peer), 0);
    QCOMPARE(idleLoading.count(), 0);

    // Queued only after the probe above, which would otherwise use up this answer.
    peer.enqueue(ScriptedAnswer::json(
        200,
        envelope(
            R"({"profile":{"id":2,"account_id":7,"name":"Bruno"},"access_token":"p2","expires_in":60})")));
    AuthController controller(withProfile);
    test::runTask(controller.validateSelectedProfile());
    QCOMPARE(peer.requests().size(), 2); // the probe, then the choice
    // Validating means choosing the selected profile again, so its id is what the request carries.
    QCOMPARE(jsonObject(peer.requests().last().body).value("profile_id").toInt(), 2);
    // The answer's access token replaces the one in the controller, as with an ordinary profile
    // choice.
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
    // A plain pointer, so that the test can delete the controller while its request is still
    // running.
    auto *controller = new AuthController;
    auto task = controller->login("maria", "s3nha");
    // Makes sure that the request is really out; deleting earlier would not test an answer
    // arriving after its owner is gone.
    QVERIFY(peer.waitForRequests(1));
    delete controller;
    // The controller's own work ends with it ...
    QVERIFY(task.isReady());
    // ... while the sign-in itself goes on, and is stored when it completes.
    clock.advance(1000);
    // The service has no session until the sign-in is stored, so its presence is tested before the
    // token is read.
    QTRY_VERIFY(SessaoService::instance().session()
                && SessaoService::instance().session()->accessToken == QLatin1String("a-login"));
}

// Runs the tests on an application object without a GUI, which still gives the event loop that
// sockets and signal waits need.
QTEST_GUILESS_MAIN(AuthControllerTest)
#include "tst_auth_controller.moc"
