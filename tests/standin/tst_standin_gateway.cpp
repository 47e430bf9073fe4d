// The stand-in's gateway and fault switch, over plain HTTP: malformed
// requests get error envelopes (and the server keeps serving), faults
// change answers only as asked and only when enabled, data survives a
// restart, and the launcher points the client's configuration at it.

#include "support/Standin.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace telvora;
using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

namespace {
// The sign-in service's path, written out in full because raw requests bypass the helpers that
// build it from a file name.
const QString authPath = QStringLiteral("/telvora_2_0/api/auth_service_v1.php");

// Builds a complete sign-in request that the handler accepts, so a test that posts it can blame
// its outcome on the one thing it changed. With the default password the demo account signs in;
// with another one, as in envelopeKeyOrder, the request still reaches the handler and gets its
// refusal.
QByteArray loginBody(const QString &password = QString::fromLatin1(seed::demoPassword))
{
    QJsonObject body = Standin::deviceKeys();
    body.insert("endpoint", "player_auth_login");
    body.insert("login", seed::demoLogin);
    body.insert("password", password);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// A failed check here returns from this helper only: the test is marked as failed, but its body
// runs on. The tests therefore call it as their last step, once nothing after it depends on the
// result.
void verifyServing(const Standin &standin)
{
    const StandinReply reply = standin.login(seed::demoLogin, seed::demoPassword);
    QCOMPARE(reply.httpStatus, 200);
    QVERIFY(reply.isSuccess());
}
} // namespace

class StandinGatewayTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Standin> m_standin;

private slots:
    // When this check fails, Qt Test skips the test functions, so they can use m_standin without
    // checking that it started.
    void initTestCase()
    {
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    void cleanupTestCase() { m_standin.reset(); }
    // Runs after each test and each data row, even one that stopped at a failed check. Faults set
    // without a count stay active until a reset, so without this they would spoil the next row.
    void cleanup() { QVERIFY(m_standin->reset()); }

    void badRequests_data()
    {
        // The values of each row must follow this order and these types. A plain literal becomes a
        // QString in a row, which is why the QByteArray columns are wrapped explicitly and the
        // messages are not.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("message");

        const QString invalidBody = QStringLiteral("Corpo da requisicao invalido: esperado um objeto JSON.");
        QTest::newRow("not JSON") << QByteArray("POST") << authPath << QByteArray("login=demo") << 400
                                  << invalidBody;
        QTest::newRow("JSON array") << QByteArray("POST") << authPath << QByteArray("[1]") << 400
                                    << invalidBody;
        QTest::newRow("truncated JSON")
            << QByteArray("POST") << authPath << QByteArray("{\"endpoint\":") << 400 << invalidBody;
        // The bytes ff and fe cannot occur in UTF-8, while the JSON around them is well formed, so
        // only the encoding can cause the refusal.
        QTest::newRow("invalid UTF-8")
            << QByteArray("POST") << authPath
            << QByteArray("{\"endpoint\":\"player_auth_login\",\"login\":\"\xff\xfe\"}") << 400
            << invalidBody;
        QTest::newRow("empty body") << QByteArray("POST") << authPath << QByteArray() << 400
                                    << "Corpo da requisicao vazio.";
        // White space alone counts as an empty body, not as invalid JSON, so it gets the same
        // message as no bytes at all.
        QTest::newRow("blank body") << QByteArray("POST") << authPath << QByteArray(" \r\n\t ") << 400
                                    << "Corpo da requisicao vazio.";
        QTest::newRow("endpoint missing")
            << QByteArray("POST") << authPath << QByteArray("{\"login\":\"demo\"}") << 400
            << "Parametro obrigatorio ausente: endpoint.";
        // The key is present but holds a number, which must be told apart from a missing key.
        QTest::newRow("endpoint not text") << QByteArray("POST") << authPath << QByteArray("{\"endpoint\":7}")
                                           << 400 << "Parametro invalido: endpoint deve ser texto.";
        QTest::newRow("unknown endpoint")
            << QByteArray("POST") << authPath << QByteArray("{\"endpoint\":\"player_nada\"}") << 400
            << "Endpoint desconhecido: player_nada.";
        // The row above shows an unknown name repeated in the message; a name with markup
        // characters gets the shorter message without it.
        QTest::newRow("unknown endpoint not echoed")
            << QByteArray("POST") << authPath << QByteArray("{\"endpoint\":\"<script>alert(1)</script>\"}")
            << 400 << "Endpoint desconhecido.";
        // The body is a valid sign-in, so the file name alone leads to the 404.
        QTest::newRow("unknown file")
            << QByteArray("POST") << QStringLiteral("/telvora_2_0/api/nada_service_v1.php") << loginBody()
            << 404 << "Servico nao encontrado.";
        // An empty body would give 400 on a POST, so the 405 also shows that the method is checked
        // before the body.
        QTest::newRow("GET on a backend file")
            << QByteArray("GET") << authPath << QByteArray() << 405 << "Metodo nao permitido: use POST.";
        QTest::newRow("unknown path") << QByteArray("GET") << QStringLiteral("/nada") << QByteArray() << 404
                                      << "Recurso nao encontrado.";
    }

    void badRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, httpStatus);
        QFETCH(QString, message);

        const StandinReply reply = m_standin->send(method, path, body);
        QCOMPARE(reply.httpStatus, httpStatus);
        QCOMPARE(reply.envelope.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(reply.message(), message);
        QVERIFY(reply.envelope.contains("dados"));
        // For an absent key value() gives undefined, which is not null, so the envelope has to
        // carry an explicit null.
        QVERIFY(reply.envelope.value("dados").isNull());
        verifyServing(*m_standin);
    }

    void envelopeKeyOrder()
    {
        // Keys in the order the gateway documents them.
        const StandinReply reply = m_standin->postRaw(authPath, loginBody("errada"));
        // The raw bytes are compared because a parsed QJsonObject sorts its keys and would hide
        // their order. The prefix includes the closing brace, so only bytes after the whole object
        // are left unchecked.
        QVERIFY2(reply.body.startsWith("{\"status\":\"error\",\"message\":\"Login ou senha invalidos.\","
                                       "\"dados\":null}"),
                 reply.body.constData());
    }

    void oversizedRequestRefused()
    {
        // The text is well-formed JSON with a login of 3,145,728 letters, so size is the only
        // ground for refusing it.
        QByteArray huge = "{\"endpoint\":\"player_auth_login\",\"login\":\"";
        huge += QByteArray(3 * 1024 * 1024, 'a');
        huge += "\"}";
        const StandinReply reply = m_standin->postRaw(authPath, huge);
        // The stand-in answers 413 and closes; the client may see the close
        // before the answer while it is still sending.
        if (reply.httpStatus != 0) {
            QCOMPARE(reply.httpStatus, 413);
            QCOMPARE(reply.message(), QStringLiteral("Requisicao grande demais."));
        } else {
            // Status 0 means that no HTTP answer was read, and then the network error has to say
            // so.
            QVERIFY(!reply.networkError.isEmpty());
        }
        verifyServing(*m_standin);
    }

    void faultReplacesAnswer_data()
    {
        // An empty optional leaves that part of the answer to the handler. That differs from an
        // optional holding an empty QByteArray, which replaces the body with zero bytes.
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<std::optional<QByteArray>>("body");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<bool>("handlerBody"); // the endpoint's own envelope is kept

        // The fault changes the code alone: the sign-in still runs and its success envelope goes
        // out under 503.
        QTest::newRow("status only") << std::optional<int>(503) << std::optional<QByteArray>() << 503 << true;
        QTest::newRow("body only") << std::optional<int>() << std::optional<QByteArray>("nao e json") << 200
                                   << false;
        QTest::newRow("status and empty body")
            << std::optional<int>(500) << std::optional<QByteArray>(QByteArray()) << 500 << false;
        // The byte c3 opens a two-byte sequence that 28 cannot continue. The answer must still
        // carry both bytes unchanged, so the body may not pass through a text conversion on its
        // way.
        QTest::newRow("bytes that are not UTF-8")
            << std::optional<int>() << std::optional<QByteArray>("{\"status\":\"\xc3\x28\"}") << 200 << false;
        // The spaces around the message belong to the case: the byte comparison fails if they are
        // trimmed.
        QTest::newRow("error envelope with 400")
            << std::optional<int>(400)
            << std::optional<QByteArray>(
                   "{\"status\":\"error\",\"message\":\"  SQLSTATE[42S22] \",\"dados\":null}")
            << 400 << false;
    }

    void faultReplacesAnswer()
    {
        QFETCH(std::optional<int>, status);
        QFETCH(std::optional<QByteArray>, body);
        QFETCH(int, expectedStatus);
        QFETCH(bool, handlerBody);

        QVERIFY(m_standin->setFault({.file = "auth_service_v1.php",
                                     .endpoint = "player_auth_login",
                                     .status = status,
                                     .body = body}));
        const StandinReply reply = m_standin->postRaw(authPath, loginBody());
        QCOMPARE(reply.httpStatus, expectedStatus);
        if (handlerBody) {
            QVERIFY(reply.isSuccess());
            QVERIFY(reply.dados().contains("access_token"));
        } else {
            // Rows with handlerBody false must set a body, because the optional is dereferenced
            // here without a check.
            QCOMPARE(reply.body, *body);
        }
    }

    void faultDelaysAnswer()
    {
        QVERIFY(m_standin->setFault(
            {.file = "auth_service_v1.php", .endpoint = "player_auth_login", .delayMs = 400}));
        // Started after setFault, so the control request does not count towards the delay. Only
        // the lower bound is checked, as a slow machine may add time.
        QElapsedTimer timer;
        timer.start();
        const StandinReply reply = m_standin->postRaw(authPath, loginBody());
        QVERIFY(timer.elapsed() >= 400);
        QCOMPARE(reply.httpStatus, 200);
        QVERIFY(reply.isSuccess());
    }

    void delayedAnswerToClientThatLeft()
    {
        // The single use is spent on the request that gets abandoned, so the sign-in at the end is
        // answered without the delay.
        QVERIFY(m_standin->setFault({.file = "auth_service_v1.php", .delayMs = 300, .times = 1}));
        // The client gives up after 50 ms, well within the 300 ms delay. The 400 ms wait below
        // then outlasts the roughly 250 ms that remain.
        const StandinReply abandoned = m_standin->postRaw(authPath, loginBody(), {}, 50);
        QCOMPARE(abandoned.httpStatus, 0);
        // Let the delay end with the connection gone; the stand-in lives on.
        QTest::qWait(400);
        verifyServing(*m_standin);
    }

    void faultDropsConnection()
    {
        QVERIFY(m_standin->setFault(
            {.file = "auth_service_v1.php", .endpoint = "player_auth_login", .drop = true}));
        const StandinReply reply = m_standin->postRaw(authPath, loginBody());
        QCOMPARE(reply.httpStatus, 0);
        QVERIFY(!reply.networkError.isEmpty());
    }

    void faultCountAndScope()
    {
        QVERIFY(m_standin->setFault(
            {.file = "auth_service_v1.php", .endpoint = "player_auth_login", .status = 502, .times = 2}));
        // Another endpoint of the same file is untouched.
        const StandinReply other = m_standin->call("auth_service_v1.php", "player_auth_refresh",
                                                   {{"refresh_token", "x"}});
        QCOMPARE(other.httpStatus, 400); // device keys missing: the handler ran
        // Only matching requests use up the count: the refresh above took none, so two sign-ins
        // get 502 and the third gets 200.
        QCOMPARE(m_standin->postRaw(authPath, loginBody()).httpStatus, 502);
        QCOMPARE(m_standin->postRaw(authPath, loginBody()).httpStatus, 502);
        QCOMPARE(m_standin->postRaw(authPath, loginBody()).httpStatus, 200);

        // Without an endpoint the fault covers the whole file, until reset.
        QVERIFY(m_standin->setFault({.file = "auth_service_v1.php", .status = 504}));
        QCOMPARE(m_standin->postRaw(authPath, loginBody()).httpStatus, 504);
        // With no device keys the handler would answer 400, as above, so 504 shows the fault
        // overriding a refusal too.
        QCOMPARE(m_standin->call("auth_service_v1.php", "player_auth_refresh", {}).httpStatus, 504);
        QVERIFY(m_standin->reset());
        QCOMPARE(m_standin->postRaw(authPath, loginBody()).httpStatus, 200);
    }

    void faultOnOtherPath()
    {
        // A fault can name a full path instead of a service file, which reaches addresses outside
        // the API folder.
        QVERIFY(m_standin->setFault(
            {.path = "/telvora_updates/update.json", .status = 200, .body = QByteArray("{}")}));
        const StandinReply reply = m_standin->send("GET", "/telvora_updates/update.json");
        QCOMPARE(reply.httpStatus, 200);
        QCOMPARE(reply.body, QByteArray("{}"));
        verifyServing(*m_standin);
    }

    void unusableFaultRefused_data()
    {
        // The faults are raw JSON because StandinFault has typed fields and could not express a
        // status given as text.
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("no target") << QJsonObject{{"status", 500}};
        QTest::newRow("status out of range") << QJsonObject{{"file", "a.php"}, {"status", 99}};
        QTest::newRow("negative delay") << QJsonObject{{"file", "a.php"}, {"delay_ms", -1}};
        QTest::newRow("status as text") << QJsonObject{{"file", "a.php"}, {"status", "500"}};
        // A lenient decoder skips characters outside the Base64 alphabet and would yield an empty
        // body, so the refusal needs a strict one.
        QTest::newRow("bad base64") << QJsonObject{{"file", "a.php"}, {"body_base64", "%%%"}};
    }

    void unusableFaultRefused()
    {
        QFETCH(QJsonObject, fault);
        const StandinReply reply = m_standin->postJson("/__standin/faults", fault);
        QCOMPARE(reply.httpStatus, 400);
        QCOMPARE(reply.envelope.value("status").toString(), QStringLiteral("error"));
        QVERIFY(!reply.message().isEmpty());
    }

    void faultsOffWithoutFlag()
    {
        Standin plain(Standin::Options{
            .enableFaults = false, .installConfig = false, .extraArguments = {"--access-ttl", "120"}});
        QVERIFY2(plain.isRunning(), qPrintable(plain.errorString()));

        const StandinReply control = plain.postJson(
            "/__standin/faults", StandinFault{.file = "auth_service_v1.php", .status = 500}.toJson());
        QCOMPARE(control.httpStatus, 404);
        QCOMPARE(control.envelope.value("status").toString(), QStringLiteral("error"));
        // Reset and token expiry depend on the same switch as faults; the helpers report the
        // refusal as false and -1.
        QVERIFY(!plain.reset());
        QCOMPARE(plain.expireTokens(seed::demoLogin), -1);

        const StandinReply reply = plain.login(seed::demoLogin, seed::demoPassword);
        QCOMPARE(reply.httpStatus, 200);
        QVERIFY(reply.isSuccess());
        QCOMPARE(reply.dados().value("expires_in").toDouble(), 120.0);
    }

    void dataSurvivesRestart()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const Standin::Options options{.installConfig = false, .dataDir = folder.path()};
        {
            Standin first(options);
            QVERIFY2(first.isRunning(), qPrintable(first.errorString()));
            QJsonObject params = Standin::deviceKeys();
            params.insert("login", "persistente");
            params.insert("password", "persiste123");
            params.insert("password_confirm", "persiste123");
            params.insert("owner_name", "Pessoa Persistente");
            params.insert("email", "persistente@exemplo.com");
            QVERIFY(first.call("auth_service_v1.php", "player_auth_register", params).isSuccess());
        }
        Standin second(options);
        QVERIFY2(second.isRunning(), qPrintable(second.errorString()));
        QVERIFY(second.login("persistente", "persiste123").isSuccess());
        // The sample accounts were seeded once, not again on the second start.
        const StandinReply demo = second.login(seed::demoLogin, seed::demoPassword);
        // Seeding a second time could add the profiles again or fail on existing logins; three
        // profiles means it was skipped.
        QCOMPARE(demo.dados().value("profiles").toArray().size(), 3);
    }

    void launcherInstallsConfiguration()
    {
        const AppConfig before = AppConfig::current();
        {
            Standin standin;
            QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
            QCOMPARE(AppConfig::current().backendBaseUrl, standin.baseUrl());
            QCOMPARE(AppConfig::current().apiUrl("auth_service_v1.php"),
                     standin.apiUrl("auth_service_v1.php"));
            QVERIFY(standin.baseUrl().startsWith("http://127.0.0.1:"));
        }
        QCOMPARE(AppConfig::current().backendBaseUrl, before.backendBaseUrl);
        QCOMPARE(AppConfig::current().updateBaseUrl, before.updateBaseUrl);
        QCOMPARE(AppConfig::current().avatarBaseUrl, before.avatarBaseUrl);
    }
};

// The guiless main provides the event loop that the network calls need without requiring a
// display.
QTEST_GUILESS_MAIN(StandinGatewayTest)
#include "tst_standin_gateway.moc"
