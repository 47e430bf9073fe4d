// The gateway client against a scripted HTTP peer on loopback: what goes on
// the wire, and what every kind of answer (or its absence) turns into.

#include "ApiTestSupport.h"

#include "core/AppConfig.h"
#include "model/OrderedJson.h"
#include "service/api/ApiService.h"
#include "support/ClockProbe.h"
#include "support/FakeClock.h"
#include "support/ScriptedHttpPeer.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;
using namespace std::chrono_literals;

// QTest stores table cells as QVariant, so addColumn() and QFETCH need both types declared as
// metatypes. The macro specialises a Qt template and has to stand outside every namespace, which
// is why the names are written in full.
Q_DECLARE_METATYPE(telvora::OrderedJson)
Q_DECLARE_METATYPE(telvora::test::ScriptedAnswer)

namespace {

// Outcome of one call, shared between the coroutine in capture() and the test that polls it. After
// a failure dados stays empty; after a success message stays null, so rows that expect "ok"
// compare it with an empty text.
struct CallResult {
    bool done = false;
    QString kind; // "ok" or the exception's class
    QString message;
    QJsonObject dados;
};

// Turns a call that returns or throws into a plain record. Both parameters are taken by value so
// that the coroutine frame owns them: if a failed check makes the test return early, the call
// still has a valid CallResult to write to when it ends.
QCoro::Task<> capture(QCoro::Task<QJsonObject> call, std::shared_ptr<CallResult> out)
{
    try {
        // Awaiting rethrows here whatever the call threw, so both outcomes meet in this one
        // function and no exception gets lost in a task that nobody awaits.
        out->dados = co_await std::move(call);
        out->kind = QStringLiteral("ok");
    } catch (...) {
        // The exception is only current inside this handler, so class and message must both be
        // read here, before done is set.
        out->kind = apiKind(std::current_exception());
        out->message = Failure::of(std::current_exception()).message();
    }
    // Set last, after either path: whoever sees done as true may read the other fields as final.
    out->done = true;
}

// Launches a call without waiting for it. A QCoro task starts running at once and goes on after
// its Task object is discarded, so the result needs no further handle. Many tests pass a temporary
// ApiService that is destroyed at the end of the calling statement, so the pending post() has to
// get by without its service.
std::shared_ptr<CallResult> start(const ApiService &api, const QString &endpoint,
                                  const OrderedJson &parameters = OrderedJson::object(),
                                  const QString &token = QString(),
                                  std::chrono::milliseconds timeout = ApiService::defaultTimeout,
                                  AnswerBodyLimits bodyLimits = {})
{
    auto out = std::make_shared<CallResult>();
    capture(api.post(endpoint, parameters, token, timeout, bodyLimits), out);
    return out;
}

// Runs the event loop until the call has ended; without it neither the client nor the scripted
// peer would make progress. The limit is real time, also in the tests that use a fake clock.
// Returns false when the limit passes first.
bool finish(const std::shared_ptr<CallResult> &call, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return call->done; }, timeoutMs);
}

// QJsonObject keeps its keys sorted, so expected texts compared with this must list them
// alphabetically, whatever order the peer sent.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Stands for a controller: owns its service, awaits a call, and checks that
// it still exists before using the answer.
class Caller : public QObject
{
public:
    explicit Caller(const QString &url)
        : m_api(url)
    {
    }
    // The counters are shared pointers held in the coroutine frame, because the test reads them
    // after the Caller has been deleted and the coroutine writes one of them after that too.
    QCoro::Task<> run(std::shared_ptr<int> applied, std::shared_ptr<int> ended)
    {
        // Taken before the await, while this is certainly alive. It turns null when the object is
        // destroyed; after the await only self and the parameters may be touched until self has
        // been checked.
        QPointer<Caller> self(this);
        try {
            // The 300 ms limit is what ends the call in the row with a silent peer. An
            // ApiException is swallowed below so that failures reach the counters as well; any
            // other exception would skip them, and the test would see that ended never rises.
            co_await m_api.post(QStringLiteral("player_catalog_listar"), OrderedJson::object(),
                                QStringLiteral("tok"), 300ms);
        } catch (const ApiException &) {
        }
        if (self)
            ++*applied;
        // Outside the check of self on purpose: it proves that the coroutine was resumed at all,
        // which gives a zero in applied its meaning.
        ++*ended;
    }

private:
    // Destroyed together with the Caller, so deleting the Caller mid-call also removes the service
    // whose post() is being awaited.
    ApiService m_api;
};

} // namespace

// QTest calls the slot named with the suffix _data first to fill a table, then runs the slot of
// the plain name once per row. A failed QVERIFY or QCOMPARE returns from the slot at once, so
// anything global that a test changes has to be restored before its first check.
class ApiServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void forFileUsesConfiguredBackend();
    void request_data();
    void request();
    void nothingCarriesOverBetweenCalls();
    void answer_data();
    void answer();
    void transport_data();
    void transport();
    void redirectIsNotFollowed_data();
    void redirectIsNotFollowed();
    void limitsOnFakeClock_data();
    void limitsOnFakeClock();
    void steadyBody_data();
    void steadyBody();
    void drippedAnswerEndsAtTheTimeout_data();
    void drippedAnswerEndsAtTheTimeout();
    void clientIsClosedOnBothPaths_data();
    void clientIsClosedOnBothPaths();
    void callerGoneMidCall_data();
    void callerGoneMidCall();
    void diagnosticsCarryNoSecrets();
};

void ApiServiceTest::initTestCase()
{
    // Opens the category down to debug level, so that no diagnostic line is dropped for its level
    // before the tests compare what was written.
    QLoggingCategory::setFilterRules(QStringLiteral("telvora.api.debug=true"));
}

void ApiServiceTest::forFileUsesConfiguredBackend()
{
    // The configuration is shared by the whole process, so the test works on a copy and keeps the
    // previous one to put back.
    const AppConfig saved = AppConfig::current();
    AppConfig config = saved;
    config.backendBaseUrl = QStringLiteral("http://127.0.0.1:18999");
    AppConfig::setCurrent(config);
    // Only the composed address is read; nothing connects to that port.
    const QString url = ApiService::forFile(QStringLiteral("favorites_service_v1.php")).url();
    // Restored before the comparison: a failing QCOMPARE leaves the function and would otherwise
    // hand the made-up address to the tests that follow.
    AppConfig::setCurrent(saved);
    QCOMPARE(url, QStringLiteral("http://127.0.0.1:18999/telvora_2_0/api/favorites_service_v1.php"));
}

// Rows for the exact bytes of the request. The body is compared as text, not as parsed JSON, so
// key order, number format and escaping all count.
void ApiServiceTest::request_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<OrderedJson>("parameters");
    QTest::addColumn<QByteArray>("authorization"); // null: no such header
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("no token, no parameters") << QString() << OrderedJson::object() << QByteArray()
                                             << QByteArray(R"({"endpoint":"player_catalog_listar"})");
    // QStringLiteral("") is empty but not null, unlike the QString() of the row above. Both have
    // to leave the header out instead of sending "Bearer " with nothing behind it.
    QTest::newRow("empty token sends no authorization")
        << QStringLiteral("") << OrderedJson::object() << QByteArray()
        << QByteArray(R"({"endpoint":"player_catalog_listar"})");
    QTest::newRow("token") << QStringLiteral("x") << OrderedJson::object() << QByteArray("Bearer x")
                           << QByteArray(R"({"endpoint":"player_catalog_listar"})");

    // Keys stay in the caller's order (not sorted), endpoint first, text in UTF-8.
    const OrderedJson parameters = OrderedJson::object({
        {QStringLiteral("zeta"), 2},
        {QStringLiteral("alpha"), QStringLiteral("a\u00e7\u00e3o \"x\"")},
        {QStringLiteral("meio"),
         OrderedJson::object({{QStringLiteral("b"), true}, {QStringLiteral("a"), nullptr}})},
        {QStringLiteral("lista"), OrderedJson::array({1, QStringLiteral("y"), 2.5})},
    });
    QTest::newRow("parameters in order")
        << QStringLiteral("eyJ.token") << parameters << QByteArray("Bearer eyJ.token")
        << QByteArray(R"({"endpoint":"player_catalog_listar","zeta":2,"alpha":"a)"
                      "\xC3\xA7\xC3\xA3"
                      R"(o \"x\"","meio":{"b":true,"a":null},"lista":[1,"y",2.5]})");
    // The caller's value wins but the position does not move: start() passes player_catalog_listar
    // as the endpoint, the parameters hold page first and endpoint "z" second, and the body has to
    // be {"endpoint":"z","page":1}.
    QTest::newRow("a parameter named endpoint keeps the first place")
        << QString()
        << OrderedJson::object(
               {{QStringLiteral("page"), 1}, {QStringLiteral("endpoint"), QStringLiteral("z")}})
        << QByteArray() << QByteArray(R"({"endpoint":"z","page":1})");
}

// Sends one call through a service built by forFile() and compares everything the peer recorded:
// method, path, headers and body.
void ApiServiceTest::request()
{
    QFETCH(QString, token);
    QFETCH(OrderedJson, parameters);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, body);

    ScriptedHttpPeer peer;
    QVERIFY(peer.isListening());
    peer.enqueue(ScriptedAnswer::json(200, R"({"status":"success","dados":{"ok":true}})"));
    const AppConfig saved = AppConfig::current();
    AppConfig config = saved;
    config.backendBaseUrl = peer.baseUrl();
    AppConfig::setCurrent(config);
    // The address is fixed when the service is made. The old configuration comes back before the
    // call starts, and the request still has to reach this peer.
    const ApiService api = ApiService::forFile(QStringLiteral("catalog_service_v1.php"));
    AppConfig::setCurrent(saved);

    auto call = start(api, QStringLiteral("player_catalog_listar"), parameters, token);
    QVERIFY(finish(call));
    QCOMPARE(call->kind, QStringLiteral("ok"));
    QCOMPARE(compact(call->dados), QByteArray(R"({"ok":true})"));

    // Checked before first() is used, which needs a non-empty list; it also rules out a repeated
    // request.
    QCOMPARE(peer.requests().size(), 1);
    const RecordedRequest &r = peer.requests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.target, QByteArray("/telvora_2_0/api/catalog_service_v1.php"));
    QCOMPARE(r.headerCount("content-type"), 1);
    QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(r.headerCount("accept"), 1);
    QCOMPARE(r.header("accept"), QByteArray("application/json"));
    // The count is what tells a missing header from an empty one, since QByteArray treats null and
    // empty as equal in the comparison below.
    QCOMPARE(r.headerCount("authorization"), authorization.isNull() ? 0 : 1);
    QCOMPARE(r.header("authorization"), authorization);
    QVERIFY(!r.hasHeader("cookie"));
    QCOMPARE(r.body, body);
}

// Makes two calls on one service. The first brings a token and receives a cookie; the second has
// neither, so a cookie or an authorization header in its request could only be left over from the
// first.
void ApiServiceTest::nothingCarriesOverBetweenCalls()
{
    ScriptedHttpPeer peer;
    peer.enqueue(
        ScriptedAnswer::http(200, R"({"status":"success"})",
                             {{"Content-Type", "application/json"}, {"Set-Cookie", "sid=abc; Path=/"}}));
    peer.enqueue(ScriptedAnswer::json(200, R"({"status":"success"})"));
    const ApiService api(peer.url(QStringLiteral("/telvora_2_0/api/auth_service_v1.php")));

    auto first = start(api, QStringLiteral("player_login"), OrderedJson::object(), QStringLiteral("tok"));
    // The first call must be over before the second starts, otherwise the cookie might not have
    // arrived yet and its absence would prove nothing.
    QVERIFY(finish(first));
    auto second = start(api, QStringLiteral("player_login"));
    QVERIFY(finish(second));
    QCOMPARE(second->kind, QStringLiteral("ok"));

    QCOMPARE(peer.requests().size(), 2);
    QCOMPARE(peer.connectionCount(), 2); // a connection of its own per call
    QVERIFY(!peer.requests()[1].hasHeader("cookie"));
    QVERIFY(!peer.requests()[1].hasHeader("authorization"));
}

// Rows for everything an HTTP answer can turn into. Together they pin the order of the checks:
// 401, 403, 404 and 5xx are judged by the status alone; then come blank body, UTF-8, JSON syntax,
// envelope type and the type of its status field; then "error"; and only after that the remaining
// non-2xx statuses.
void ApiServiceTest::answer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // the message, or for "ok" the dados as compact JSON
    QTest::addColumn<QStringList>("log");

    const QString ok = QStringLiteral("ok");
    const QString contract = QStringLiteral("ApiContractException");
    const QString business = QStringLiteral("ApiBusinessException");
    const QString plain = QStringLiteral("ApiException");
    const QString unexpectedAnswer = QString::fromLatin1(apiMessage::unexpectedAnswer);
    const QString unexpectedData = QString::fromLatin1(apiMessage::unexpectedData);
    const QString invalidFormat = QString::fromLatin1(apiMessage::invalidFormat);
    const QString empty = QString::fromLatin1(apiMessage::emptyAnswer);
    const QString operationFailed = QString::fromLatin1(apiMessage::operationFailed);
    const QStringList none;
    // Text that is valid UTF-8 but not valid JSON writes two lines. The rows with malformed UTF-8
    // further down expect only the second, as they are turned away before any JSON is parsed.
    const QStringList decodeFailed{QStringLiteral("Falha ao decodificar JSON: "),
                                   QStringLiteral("JSON invalido: ")};
    const QByteArray errorEnvelope = R"({"status":"error","message":"Token invalido"})";

    // Success envelopes.
    QTest::newRow("dados object")
        << 200
        << QByteArray(R"({"status":"success","message":"ignored","dados":{"id":7,"nome":"A)"
                      "\xC3\xA7\xC3\xA3o"
                      R"("}})")
        << ok << QStringLiteral(R"({"id":7,"nome":"A)") + QStringLiteral("\u00e7\u00e3o\"}") << none;
    // A null dados and an absent one both count as success with an empty object, so callers can
    // read fields without asking first whether there was any data.
    QTest::newRow("dados null") << 200 << QByteArray(R"({"status":"success","dados":null})") << ok << "{}"
                                << none;
    QTest::newRow("dados absent") << 200 << QByteArray(R"({"status":"success"})") << ok << "{}" << none;
    // 299 is the upper end of the success range; a comparison with exactly 200 would fail this
    // row.
    QTest::newRow("any 2xx") << 299 << QByteArray(R"({"status":"success","dados":{"a":1}})") << ok
                             << R"({"a":1})" << none;
    // Any type other than object or null breaks the contract, even an array that holds an object.
    // The log names the type but not the content.
    QTest::newRow("dados array") << 200 << QByteArray(R"({"status":"success","dados":[{"a":1}]})") << contract
                                 << unexpectedData << QStringList{"Campo dados invalido: array"};
    QTest::newRow("dados text") << 200 << QByteArray(R"({"status":"success","dados":"x"})") << contract
                                << unexpectedData << QStringList{"Campo dados invalido: string"};
    QTest::newRow("dados number") << 200 << QByteArray(R"({"status":"success","dados":3})") << contract
                                  << unexpectedData << QStringList{"Campo dados invalido: number"};

    // The status field on a 2xx.
    QTest::newRow("status missing") << 200 << QByteArray(R"({"dados":{}})") << contract << unexpectedAnswer
                                    << QStringList{"Status ausente ou invalido: null"};
    // A null status reads the same as a missing one, down to the text of the log line.
    QTest::newRow("status null") << 200 << QByteArray(R"({"status":null,"dados":{}})") << contract
                                 << unexpectedAnswer << QStringList{"Status ausente ou invalido: null"};
    QTest::newRow("status other text") << 200 << QByteArray(R"({"status":"ok","dados":{}})") << contract
                                       << unexpectedAnswer << QStringList{"Status ausente ou invalido: ok"};
    // The comparison is case-sensitive: only lower-case "success" counts.
    QTest::newRow("status in capitals")
        << 200 << QByteArray(R"({"status":"SUCCESS"})") << contract << unexpectedAnswer
        << QStringList{"Status ausente ou invalido: SUCCESS"};
    // A status that is not text breaks the envelope, whatever the HTTP status.
    QTest::newRow("status a number") << 200 << QByteArray(R"({"status":1,"dados":{}})") << contract
                                     << unexpectedAnswer << QStringList{"Status ausente ou invalido: number"};
    QTest::newRow("status a boolean")
        << 200 << QByteArray(R"({"status":true})") << contract << unexpectedAnswer
        << QStringList{"Status ausente ou invalido: boolean"};
    QTest::newRow("status an object")
        << 200 << QByteArray(R"({"status":{"is":"success"},"dados":{}})") << contract << unexpectedAnswer
        << QStringList{"Status ausente ou invalido: object"};
    // The list must not be converted to text or searched: although it holds "error", this is a
    // contract failure and the message "x" is not shown.
    QTest::newRow("status a list holding error")
        << 200 << QByteArray(R"({"status":["error"],"message":"x"})") << contract << unexpectedAnswer
        << QStringList{"Status ausente ou invalido: array"};
    // The wrong type outranks the HTTP status. With a text status such as "fail" the same 400
    // gives a plain ApiException carrying the code, as a later row shows.
    QTest::newRow("400 with status a number")
        << 400 << QByteArray(R"({"status":0,"message":"x"})") << contract << unexpectedAnswer
        << QStringList{"Status ausente ou invalido: number"};

    // Business errors, whatever the status that the status rules let through.
    QTest::newRow("error, message trimmed")
        << 200 << QByteArray(R"({"status":"error","message":"  Senha incorreta.\n "})") << business
        << "Senha incorreta." << QStringList{"Regra/erro retornado pelo gateway:   Senha incorreta.\n "};
    // This row and the next two lead to the same general message: missing, null, and text that is
    // blank after trimming. The user is never shown an empty error.
    QTest::newRow("error without message")
        << 200 << QByteArray(R"({"status":"error"})") << business << operationFailed
        << QStringList{"Regra/erro retornado pelo gateway: "};
    QTest::newRow("error, message null")
        << 200 << QByteArray(R"({"status":"error","message":null})") << business << operationFailed
        << QStringList{"Regra/erro retornado pelo gateway: "};
    QTest::newRow("error, message of blanks")
        << 200 << QByteArray(R"({"status":"error","message":" \t\n "})") << business << operationFailed
        << QStringList{"Regra/erro retornado pelo gateway: "};
    // Numbers are accepted as messages and shown the way JSON writes them, 42 without decimals and
    // 2.5 in the next row.
    QTest::newRow("error, message a number")
        << 200 << QByteArray(R"({"status":"error","message":42})") << business << "42"
        << QStringList{"Regra/erro retornado pelo gateway: 42"};
    QTest::newRow("error, message a decimal")
        << 200 << QByteArray(R"({"status":"error","message":2.5})") << business << "2.5"
        << QStringList{"Regra/erro retornado pelo gateway: 2.5"};
    // The user gets a fixed text in place of the database message, while the original goes to the
    // log. Two lines are expected in this order, the notice about hiding first.
    QTest::newRow("error, technical message")
        << 200 << QByteArray(R"({"status":"error","message":"SQLSTATE[42S22]: Column not found"})")
        << business << QString::fromLatin1(apiMessage::technicalHidden)
        << QStringList{"Mensagem tecnica ocultada da UI: SQLSTATE[42S22]: Column not found",
                       "Regra/erro retornado pelo gateway: SQLSTATE[42S22]: Column not found"};
    // Near miss for the filter of technical messages: here "update" is followed by a full stop and
    // not by a blank, so the text is ordinary prose and must reach the user unchanged.
    QTest::newRow("error, 'update' without a blank")
        << 200 << QByteArray(R"({"status":"error","message":"Necessario update."})") << business
        << "Necessario update." << QStringList{"Regra/erro retornado pelo gateway: Necessario update."};
    // On a 400 the error envelope decides and not the code, so the user reads the gateway's own
    // words instead of the general text with the number.
    QTest::newRow("400 with error envelope")
        << 400 << QByteArray(R"({"status":"error","message":" Login ja existe "})") << business
        << "Login ja existe" << QStringList{"Regra/erro retornado pelo gateway:  Login ja existe "};
    QTest::newRow("422 with error envelope")
        << 422 << errorEnvelope << business << "Token invalido"
        << QStringList{"Regra/erro retornado pelo gateway: Token invalido"};
    // The JSON escapes decode to a NUL, a right-to-left override with its closing mark, and a line
    // feed. Shown text loses the invisible characters and gets a single blank in place of the line
    // feed, giving "Senha adalretla incorreta". The log line keeps the decoded characters as they
    // came.
    QTest::newRow("error, message with controls and overrides")
        << 200
        << QByteArray(
               "{\"status\":\"error\",\"message\":\"Senha\\u0000 \\u202Eadalretla\\u202C\\nincorreta\"}")
        << business << "Senha adalretla incorreta"
        << QStringList{QStringLiteral("Regra/erro retornado pelo gateway: Senha") + QChar(0)
                       + QStringLiteral(" ") + QChar(0x202E) + QStringLiteral("adalretla") + QChar(0x202C)
                       + QStringLiteral("\nincorreta")};
    QTest::newRow("302 with error envelope")
        << 302 << errorEnvelope << business << "Token invalido"
        << QStringList{"Regra/erro retornado pelo gateway: Token invalido"};

    // Statuses that are judged before the body.
    QTest::newRow("401 with error envelope") << 401 << errorEnvelope << "ApiSessionExpiredException"
                                             << QString::fromLatin1(apiMessage::sessionExpired)
                                             << QStringList{"Sessao expirada ou acesso negado. HTTP 401"};
    // Like 401, a 403 means the session is over. The envelope's "Token invalido" is neither shown
    // nor logged.
    QTest::newRow("403 with error envelope") << 403 << errorEnvelope << "ApiSessionExpiredException"
                                             << QString::fromLatin1(apiMessage::sessionExpired)
                                             << QStringList{"Sessao expirada ou acesso negado. HTTP 403"};
    QTest::newRow("404 with error envelope")
        << 404 << errorEnvelope << "ApiNotFoundException" << QString::fromLatin1(apiMessage::notFound)
        << QStringList{"Gateway nao encontrado. HTTP 404"};
    // The status is judged before the body is looked at: a blank body on a 404 is still "not
    // found", while on a 400 it is reported as an empty answer.
    QTest::newRow("404 with blank body")
        << 404 << QByteArray() << "ApiNotFoundException" << QString::fromLatin1(apiMessage::notFound)
        << QStringList{"Gateway nao encontrado. HTTP 404"};
    QTest::newRow("500 with error envelope")
        << 500 << errorEnvelope << "ApiServerException" << QString::fromLatin1(apiMessage::serverUnavailable)
        << QStringList{"Erro HTTP 500"};
    // C3 28 is malformed UTF-8 and would be a contract failure on a 200. A 5xx never gets that
    // far, so only the status is logged.
    QTest::newRow("503 with non-UTF-8 body")
        << 503 << QByteArray("\xC3\x28 down") << "ApiServerException"
        << QString::fromLatin1(apiMessage::serverUnavailable) << QStringList{"Erro HTTP 503"};
    // The last code of the 5xx range, with an envelope that claims success; the status wins.
    QTest::newRow("599") << 599 << QByteArray(R"({"status":"success"})") << "ApiServerException"
                         << QString::fromLatin1(apiMessage::serverUnavailable)
                         << QStringList{"Erro HTTP 599"};

    // Other statuses without status "error".
    QTest::newRow("400 without error envelope")
        << 400 << QByteArray(R"({"status":"success","dados":{}})") << plain
        << "Falha na requisicao. Codigo 400." << QStringList{"HTTP inesperado 400"};
    QTest::newRow("400 with another status")
        << 400 << QByteArray(R"({"status":"fail","message":"x"})") << plain
        << "Falha na requisicao. Codigo 400." << QStringList{"HTTP inesperado 400"};
    // Without a status field a 2xx breaks the contract, but any other code that gets this far
    // falls back to the plain message with its number.
    QTest::newRow("418 without status")
        << 418 << QByteArray(R"({"dados":{}})") << plain << "Falha na requisicao. Codigo 418."
        << QStringList{"HTTP inesperado 418"};
    QTest::newRow("302 without envelope status")
        << 302 << QByteArray("{}") << plain << "Falha na requisicao. Codigo 302."
        << QStringList{"HTTP inesperado 302"};

    // Bodies that are no envelope.
    QTest::newRow("empty body") << 200 << QByteArray() << contract << empty
                                << QStringList{"Resposta vazia do servidor."};
    QTest::newRow("blanks and line breaks") << 200 << QByteArray(" \r\n\t \n ") << contract << empty
                                            << QStringList{"Resposta vazia do servidor."};
    // The check for a blank body comes before the general handling of a 400, so the code does not
    // appear in the message.
    QTest::newRow("400 with blank body")
        << 400 << QByteArray("  ") << contract << empty << QStringList{"Resposta vazia do servidor."};
    QTest::newRow("not JSON") << 200 << QByteArray("<html><body>Bad gateway</body></html>") << contract
                              << invalidFormat << decodeFailed;
    QTest::newRow("cut-off JSON") << 200 << QByteArray(R"({"status":"success","dados":{)") << contract
                                  << invalidFormat << decodeFailed;
    // Each number is valid JSON alone. The row makes sure that the parser refuses leftovers after
    // the first value instead of stopping there.
    QTest::newRow("two scalars") << 200 << QByteArray("1 2") << contract << invalidFormat << decodeFailed;
    // C3 opens a two-byte sequence and needs a second byte between 80 and BF; 28 is a plain
    // parenthesis. A lenient decoder would put in a replacement character and let the damaged text
    // through as a success.
    QTest::newRow("malformed UTF-8 (C3 28)")
        << 200 << QByteArray("{\"status\":\"success\",\"dados\":{\"n\":\"\xC3\x28\"}}") << contract
        << invalidFormat << QStringList{"JSON invalido: "};
    // The JSON is already complete when the lone C3 follows, so the bytes have to be checked to
    // the very end.
    QTest::newRow("UTF-8 cut off at the end") << 200 << QByteArray("{\"status\":\"success\"}\xC3") << contract
                                              << invalidFormat << QStringList{"JSON invalido: "};
    // ED A0 80 would be U+D800, half of a surrogate pair, which UTF-8 does not allow even though
    // the byte pattern looks regular.
    QTest::newRow("encoded surrogate")
        << 200 << QByteArray("{\"status\":\"error\",\"message\":\"\xED\xA0\x80\"}") << contract
        << invalidFormat << QStringList{"JSON invalido: "};
    // In Latin-1 E7 and E3 are letters. In UTF-8 E7 opens a three-byte sequence, and E3 cannot
    // continue it.
    QTest::newRow("Latin-1 text") << 200 << QByteArray("{\"status\":\"error\",\"message\":\"A\xE7\xE3o\"}")
                                  << contract << invalidFormat << QStringList{"JSON invalido: "};
    QTest::newRow("array envelope") << 200 << QByteArray(R"([{"status":"success"}])") << contract
                                    << unexpectedAnswer << QStringList{"Envelope nao e objeto JSON: array"};
    QTest::newRow("number body") << 200 << QByteArray("1") << contract << unexpectedAnswer
                                 << QStringList{"Envelope nao e objeto JSON: number"};
    QTest::newRow("text body") << 200 << QByteArray(R"("x")") << contract << unexpectedAnswer
                               << QStringList{"Envelope nao e objeto JSON: string"};
    QTest::newRow("boolean body") << 200 << QByteArray("true") << contract << unexpectedAnswer
                                  << QStringList{"Envelope nao e objeto JSON: boolean"};
    // Blanks around the value are allowed, so this is a well-formed null and not a blank body; it
    // fails for not being an object.
    QTest::newRow("null body") << 200 << QByteArray(" null\n") << contract << unexpectedAnswer
                               << QStringList{"Envelope nao e objeto JSON: null"};
}

void ApiServiceTest::answer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(QStringList, log);

    ScriptedHttpPeer peer;
    peer.enqueue(ScriptedAnswer::json(status, body));
    const ApiService api(peer.url(QStringLiteral("/telvora_2_0/api/catalog_service_v1.php")));

    // Created before the call starts, so that no line of it is missed.
    ApiLogCapture capture;
    auto call = start(api, QStringLiteral("player_catalog_listar"));
    QVERIFY(finish(call));
    QCOMPARE(call->kind, kind);
    // The expected column has two meanings: the data as compact JSON for "ok", the user's message
    // for every failure.
    if (kind == QLatin1String("ok"))
        QCOMPARE(QString::fromUtf8(compact(call->dados)), expected);
    else
        QCOMPARE(call->message, expected);
    // Filled in by matches() and printed by QVERIFY2, so that a failing row tells how the lines
    // differ.
    QString why;
    QVERIFY2(ApiLogCapture::matches(capture.taken(), QStringLiteral("player_catalog_listar"), log, &why),
             qPrintable(why));
}

// Rows for calls that fail below HTTP or run out of time. They use real time with a limit of 300
// ms, so every wait in a script has to be read against that number.
void ApiServiceTest::transport_data()
{
    QTest::addColumn<QString>("where"); // "peer", "refused", "backlog", or a literal address
    QTest::addColumn<ScriptedAnswer>("script");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("log");

    const QString connection = QStringLiteral("ApiConnectionException");
    const QString noConnection = QString::fromLatin1(apiMessage::noConnection);
    const QString unexpected = QString::fromLatin1(apiMessage::unexpectedFailure);
    const QByteArray envelope = R"({"status":"success","dados":{"n":1}})";
    const QByteArray head = ScriptedAnswer::head(
        200, {{"Content-Type", "application/json"}, {"Connection", "close"}}, envelope.size());

    // The log separates two cases that look the same to the user: no answer at all here, and an
    // answer that began but was not completed in the next row.
    QTest::newRow("accepted, never answered")
        << "peer" << ScriptedAnswer::silent() << connection << QString::fromLatin1(apiMessage::answerTimedOut)
        << "Timeout: no answer within 300 ms";
    // The time-out bounds the whole call, body included.
    QTest::newRow("head at once, body after the time-out")
        << "peer" << ScriptedAnswer().write(head).wait(700).write(envelope).close() << connection
        << QString::fromLatin1(apiMessage::answerTimedOut) << "Timeout: answer not complete within 300 ms";
    // Three waits of 40 ms make 120 ms, well inside the limit. The body arrives as 5 bytes, 10
    // bytes and the rest, so it has to be put together before it is parsed.
    QTest::newRow("body in slow pieces within the time-out") << "peer"
                                                             << ScriptedAnswer()
                                                                    .write(head)
                                                                    .wait(40)
                                                                    .write(envelope.left(5))
                                                                    .wait(40)
                                                                    .write(envelope.mid(5, 10))
                                                                    .wait(40)
                                                                    .write(envelope.mid(15))
                                                                    .close()
                                                             << "ok" << QString() << QString();
    // The cut after nine bytes falls inside the status line, so the client has to cope with a head
    // that is not yet complete.
    QTest::newRow("head itself in pieces within the time-out")
        << "peer" << ScriptedAnswer().write(head.left(9)).wait(100).write(head.mid(9) + envelope).close()
        << "ok" << QString() << QString();
    QTest::newRow("closed as soon as accepted")
        << "peer" << ScriptedAnswer::closeAtOnce() << connection << noConnection << "Falha de rede: ";
    QTest::newRow("closed after the request")
        << "peer" << ScriptedAnswer::closeAfterRequest() << connection << noConnection << "Falha de rede: ";
    // The head announces 500 bytes, but the peer closes after the 36 of the envelope. What arrived
    // is valid JSON with a success status, and it must still be refused because the answer is
    // incomplete.
    QTest::newRow("body cut short")
        << "peer" << ScriptedAnswer().write(ScriptedAnswer::head(200, {}, 500) + envelope).close()
        << connection << noConnection << "Falha de rede: ";
    QTest::newRow("refused port") << "refused" << ScriptedAnswer() << connection << noConnection
                                  << "Falha de rede: ";
    // Running out of time while connecting is reported as having no connection, not as a late
    // answer, and the log line says which limit passed.
    QTest::newRow("connection never established")
        << "backlog" << ScriptedAnswer() << connection << noConnection
        << "Falha de rede: connection not established within 300 ms";
    // The peer writes its plain answer without waiting for a request, since a client that is still
    // negotiating TLS never sends one it could read. The failed handshake counts as unexpected and
    // not as missing network.
    QTest::newRow("TLS to a plain HTTP peer")
        << "https" << ScriptedAnswer::http(200, envelope).beforeRequest() << "ApiException" << unexpected
        << "Erro nao mapeado: ";
    // The blank in the host name makes the address invalid. This is reported as a format failure,
    // unlike the next two rows, whose addresses can be parsed but not used for HTTP.
    QTest::newRow("unparsable address")
        << "http://exa mple.com/x" << ScriptedAnswer() << "ApiContractException"
        << QString::fromLatin1(apiMessage::invalidFormat) << "JSON invalido: invalid address";
    QTest::newRow("not an http address")
        << "ftp://127.0.0.1/x" << ScriptedAnswer() << "ApiException" << unexpected << "Erro nao mapeado: ";
    QTest::newRow("relative address") << "telvora_2_0/api/x.php" << ScriptedAnswer() << "ApiException"
                                      << unexpected << "Erro nao mapeado: ";
}

void ApiServiceTest::transport()
{
    QFETCH(QString, where);
    QFETCH(ScriptedAnswer, script);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, log);

    ScriptedHttpPeer peer;
    // Every connection gets the same script (Qt itself may connect again
    // after a connection that closed without an answer).
    peer.setFallback(script);
    FullBacklogPort backlog;
    // Whatever is not one of the keywords below is used as the address itself, which is how the
    // rows with literal addresses work.
    QString url = where;
    if (where == QLatin1String("peer"))
        url = peer.url(QStringLiteral("/telvora_2_0/api/auth_service_v1.php"));
    else if (where == QLatin1String("https"))
        url = QStringLiteral("https://127.0.0.1:%1/telvora_2_0/api/auth_service_v1.php").arg(peer.port());
    else if (where == QLatin1String("refused"))
        url = QStringLiteral("http://127.0.0.1:%1/x").arg(ScriptedHttpPeer::refusedPort());
    else if (where == QLatin1String("backlog")) {
        // Whether such a port can be had depends on the system, so the row is skipped there and
        // not failed.
        if (!backlog.isValid())
            QSKIP("no loopback port with a full accept queue on this system");
        url = backlog.baseUrl() + QStringLiteral("/x");
    }

    ApiLogCapture capture;
    auto call = start(ApiService(url), QStringLiteral("player_login"), OrderedJson::object(),
                      QStringLiteral("tok"), 300ms);
    QVERIFY(finish(call));
    QCOMPARE(call->kind, kind);
    QCOMPARE(call->message, message);
    // Successful rows must also deliver the whole body, which matters for those that send it in
    // pieces.
    if (kind == QLatin1String("ok"))
        QCOMPARE(compact(call->dados), QByteArray(R"({"n":1})"));
    const QStringList lines = capture.taken();
    QString why;
    // An empty log column demands that nothing was written, not merely that the line is left
    // unchecked.
    QVERIFY2(ApiLogCapture::matches(lines, QStringLiteral("player_login"),
                                    log.isEmpty() ? QStringList() : QStringList{log}, &why),
             qPrintable(why));
}

void ApiServiceTest::redirectIsNotFollowed_data()
{
    QTest::addColumn<int>("status");
    // The statuses that HTTP clients commonly follow by themselves.
    for (int status : {301, 302, 303, 307, 308})
        QTest::addRow("%d", status) << status;
}

// The token must not travel to an address chosen by an answer. The first peer redirects to a
// second one, which would reply with success if it were asked, so following the redirect would
// change the outcome as well as the connection count.
void ApiServiceTest::redirectIsNotFollowed()
{
    QFETCH(int, status);

    ScriptedHttpPeer origin;
    ScriptedHttpPeer elsewhere;
    elsewhere.setFallback(ScriptedAnswer::json(200, R"({"status":"success"})"));
    origin.enqueue(
        ScriptedAnswer::http(status, "{}", {{"Location", elsewhere.url(QStringLiteral("/steal")).toUtf8()}}));

    auto call = start(ApiService(origin.url(QStringLiteral("/telvora_2_0/api/auth_service_v1.php"))),
                      QStringLiteral("player_refresh"), OrderedJson::object(),
                      QStringLiteral("secret-token"));
    QVERIFY(finish(call));
    // The body "{}" has no status field, so the redirect ends like any other unexpected code, with
    // its number in the message.
    QCOMPARE(call->kind, QStringLiteral("ApiException"));
    QCOMPARE(call->message, QStringLiteral("Falha na requisicao. Codigo %1.").arg(status));
    QCOMPARE(origin.requests().size(), 1);
    QCOMPARE(origin.requests().first().header("authorization"), QByteArray("Bearer secret-token"));
    // Once the call's client has dropped its connection nothing more can be sent.
    QTRY_COMPARE_WITH_TIMEOUT(origin.openConnections(), 0, 2000);
    // Counts connections and not requests, so even one that was opened and left unused fails the
    // test.
    QCOMPARE(elsewhere.connectionCount(), 0);
}

// Rows for the limits on time and size. Time rows give two steps that add up to the limit, such as
// 19999 and 1 for 20000 ms, to prove that the call ends at the limit and not before. Size rows let
// no fake time pass, so only the size can have ended the call.
void ApiServiceTest::limitsOnFakeClock_data()
{
    QTest::addColumn<QString>("where"); // "peer" or "backlog"
    QTest::addColumn<ScriptedAnswer>("script");
    QTest::addColumn<int>("timeoutMs");   // 0: the default
    QTest::addColumn<int>("bodyIdleMs");  // 0: the default
    QTest::addColumn<qint64>("maxBytes"); // 0: the default
    QTest::addColumn<int>("armedMs");     // once the call got far enough, a limit of this interval...
    QTest::addColumn<int>("armedTimes");  // ...has been started this often (0: nothing to wait for)
    QTest::addColumn<int>("quietFor");  // fake time the call stays open; -1: it ends with time standing still
    QTest::addColumn<int>("thenAfter"); // more fake time after which it has ended
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("log"); // the start of the one diagnostic line; empty: none

    const QString connection = QStringLiteral("ApiConnectionException");
    const QString contract = QStringLiteral("ApiContractException");
    const QString timedOut = QString::fromLatin1(apiMessage::answerTimedOut);
    const QString invalidFormat = QString::fromLatin1(apiMessage::invalidFormat);
    const QByteArray envelope = R"({"status":"success","dados":{"n":1}})";
    // Read from the type itself, so the rows follow a change of the default. The log text further
    // down spells it out as 16777216, which is 16 x 1024 x 1024, and would have to be changed by
    // hand.
    const qint64 defaultCap = AnswerBodyLimits().maxBytes;
    const HeaderList json{{"Content-Type", "application/json"}};
    const HeaderList chunked{{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}};
    // The envelope padded with blanks (still one JSON value) to `size` bytes.
    const auto padded = [&](qint64 size) { return envelope + QByteArray(size - envelope.size(), ' '); };
    // The peer keeps the connection open after these, so only the body's own
    // end, or a limit, ends the call.
    const auto thenStall = [](const QByteArray &bytes) {
        ScriptedAnswer answer;
        answer.write(bytes).stall();
        return answer;
    };

    // Before the answer's head.
    QTest::newRow("default wait for the answer is 20 s")
        << "peer" << ScriptedAnswer::silent() << 0 << 0 << qint64(0) << 20000 << 3 << 19999 << 1 << connection
        << timedOut << "Timeout: no answer within 20000 ms";
    // Fifteen times the default: the caller's value has to replace it, not be cut down to it.
    QTest::newRow("a longer time-out given by the caller")
        << "peer" << ScriptedAnswer::silent() << 300000 << 0 << qint64(0) << 300000 << 3 << 299999 << 1
        << connection << timedOut << "Timeout: no answer within 300000 ms";
    // Only one start is awaited here, against three in the rows with a silent peer, because this
    // call never gets past the connection.
    QTest::newRow("default connect limit is 20 s")
        << "backlog" << ScriptedAnswer() << 0 << 0 << qint64(0) << 20000 << 1 << 19999 << 1 << connection
        << QString::fromLatin1(apiMessage::noConnection)
        << "Falha de rede: connection not established within 20000 ms";

    // A body that stops coming.
    QTest::newRow("head, then no body")
        << "peer" << thenStall(ScriptedAnswer::head(200, json, envelope.size())) << 60000 << 7000 << qint64(0)
        << 7000 << 1 << 6999 << 1 << connection << timedOut << "Timeout: no answer data for 7000 ms";
    // The limit is started once with the head and again with the ten bytes, hence two starts. The
    // 7000 ms count from the latest data and not from the head.
    QTest::newRow("part of the body, then nothing")
        << "peer" << thenStall(ScriptedAnswer::head(200, json, envelope.size()) + envelope.left(10)) << 60000
        << 7000 << qint64(0) << 7000 << 2 << 6999 << 1 << connection << timedOut
        << "Timeout: no answer data for 7000 ms";
    // The call's own time-out is 60000 ms here, so the default pause limit is the first to pass
    // and the one that has to be named in the log.
    QTest::newRow("default body pause limit is 20 s")
        << "peer" << thenStall(ScriptedAnswer::head(200, json, envelope.size())) << 60000 << 0 << qint64(0)
        << 20000 << 1 << 19999 << 1 << connection << timedOut << "Timeout: no answer data for 20000 ms";

    // Answers over the cap end at once, before the rest of them is read.
    QTest::newRow("announced length one over the cap")
        << "peer" << thenStall(ScriptedAnswer::head(200, json, 4097)) << 0 << 0 << qint64(4096) << 0 << 0
        << -1 << 0 << contract << invalidFormat << "JSON invalido: answer larger than 4096 bytes";
    // The announced length alone is enough to refuse the answer, so the row needs to send no body
    // at all.
    QTest::newRow("announced length over the default cap of 16 MiB")
        << "peer" << thenStall(ScriptedAnswer::head(200, json, defaultCap + 1)) << 0 << 0 << qint64(0) << 0
        << 0 << -1 << 0 << contract << invalidFormat << "JSON invalido: answer larger than 16777216 bytes";
    // A chunked answer announces no total, so the bytes have to be counted as they come: 2000 +
    // 2000 + 97 = 4097, one over the cap. No last chunk follows; the call has to end without one.
    QTest::newRow("chunked body passing the cap")
        << "peer"
        << thenStall(ScriptedAnswer::head(200, chunked) + ScriptedAnswer::chunk(QByteArray(2000, 'x'))
                     + ScriptedAnswer::chunk(QByteArray(2000, 'x'))
                     + ScriptedAnswer::chunk(QByteArray(97, 'x')))
        << 0 << 0 << qint64(4096) << 0 << 0 << -1 << 0 << contract << invalidFormat
        << "JSON invalido: answer larger than 4096 bytes";
    // With neither length nor chunks the body would end only when the connection closes, and this
    // peer keeps it open. Byte 4097 is what ends the call.
    QTest::newRow("body without a length passing the cap")
        << "peer" << thenStall(ScriptedAnswer::head(200, {{"Connection", "close"}}) + QByteArray(4097, 'x'))
        << 0 << 0 << qint64(4096) << 0 << 0 << -1 << 0 << contract << invalidFormat
        << "JSON invalido: answer larger than 4096 bytes";

    // Answers of exactly the cap are read.
    QTest::newRow("exactly the cap, by length")
        << "peer" << thenStall(ScriptedAnswer::head(200, json, 4096) + padded(4096)) << 0 << 0 << qint64(4096)
        << 0 << 0 << -1 << 0 << "ok" << QString() << QString();
    // Chunks of 3000 and 1096 bytes make exactly 4096. The size lines between them must not count
    // towards the cap, or this answer would be over it.
    QTest::newRow("exactly the cap, chunked")
        << "peer"
        << thenStall(ScriptedAnswer::head(200, chunked) + ScriptedAnswer::chunk(padded(4096).left(3000))
                     + ScriptedAnswer::chunk(padded(4096).mid(3000)) + ScriptedAnswer::lastChunk())
        << 0 << 0 << qint64(4096) << 0 << 0 << -1 << 0 << "ok" << QString() << QString();
    QTest::newRow("exactly the default cap of 16 MiB")
        << "peer" << thenStall(ScriptedAnswer::head(200, json, defaultCap) + padded(defaultCap)) << 0 << 0
        << qint64(0) << 0 << 0 << -1 << 0 << "ok" << QString() << QString();
}

void ApiServiceTest::limitsOnFakeClock()
{
    QFETCH(QString, where);
    QFETCH(ScriptedAnswer, script);
    QFETCH(int, timeoutMs);
    QFETCH(int, bodyIdleMs);
    QFETCH(qint64, maxBytes);
    QFETCH(int, armedMs);
    QFETCH(int, armedTimes);
    QFETCH(int, quietFor);
    QFETCH(int, thenAfter);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, log);

    // Set up before the call starts, so that the call's limits run on the fake clock and the probe
    // can count each start.
    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    peer.setFallback(script);
    FullBacklogPort backlog;
    QString url = peer.url(QStringLiteral("/x"));
    if (where == QLatin1String("backlog")) {
        if (!backlog.isValid())
            QSKIP("no loopback port with a full accept queue on this system");
        url = backlog.baseUrl() + QStringLiteral("/x");
    }
    // Zero in a row stands for the default. The two body limits below work the same way: a field
    // that is not set keeps the value the type gives it.
    const auto timeout = timeoutMs > 0 ? std::chrono::milliseconds(timeoutMs) : ApiService::defaultTimeout;
    AnswerBodyLimits limits;
    if (bodyIdleMs > 0)
        limits.idle = std::chrono::milliseconds(bodyIdleMs);
    if (maxBytes > 0)
        limits.maxBytes = maxBytes;

    ApiLogCapture capture;
    auto call = start(ApiService(url), QStringLiteral("player_login"), OrderedJson::object(), QString(),
                      timeout, limits);
    // Wait until the limit has really been started. Time advanced before that would not count
    // towards it, and the call would still be open when the row expects it to have ended.
    if (armedTimes > 0)
        QVERIFY(probe.waitForStarts(armedMs, armedTimes));
    // Brackets the limit: still open after quietFor, ended after thenAfter more. Rows with -1 skip
    // this and must end with the clock standing still.
    if (quietFor >= 0) {
        clock.advance(quietFor);
        QVERIFY2(!call->done, qPrintable(call->message));
        clock.advance(thenAfter);
    }
    QVERIFY(finish(call));
    QCOMPARE(call->kind, kind);
    QCOMPARE(call->message, message);
    if (kind == QLatin1String("ok"))
        QCOMPARE(compact(call->dados), QByteArray(R"({"n":1})"));
    QString why;
    QVERIFY2(ApiLogCapture::matches(capture.taken(), QStringLiteral("player_login"),
                                    log.isEmpty() ? QStringList() : QStringList{log}, &why),
             qPrintable(why));
    // The stalled scripts leave the connection open, so a count of zero shows that the client
    // dropped it, also when it refused an answer halfway.
    if (where == QLatin1String("peer"))
        QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ApiServiceTest::steadyBody_data()
{
    QTest::addColumn<bool>("complete"); // the last piece completes the body, or more was announced
    QTest::newRow("a piece every 4 s, then the end") << true;
    QTest::newRow("a piece every 4 s, then nothing") << false;
}

// Shows that the pause limit restarts with each piece of data: the body takes 16 s in all with a
// limit of 5 s, and no single gap is longer than 4 s.
void ApiServiceTest::steadyBody()
{
    QFETCH(bool, complete);
    constexpr int idleMs = 5000;
    constexpr int everyMs = 4000;
    const QByteArray envelope = R"({"status":"success","dados":{"n":1}})";
    // The envelope has 36 bytes, so these are four pieces of nine.
    const QList<QByteArray> pieces{envelope.left(9), envelope.mid(9, 9), envelope.mid(18, 9),
                                   envelope.mid(27)};

    // In the incomplete case the head announces 46 bytes for a body of 36, so the call goes on
    // waiting after the last piece. The stall at the end keeps a closed connection from ending it.
    ScriptedAnswer script;
    script.write(ScriptedAnswer::head(200, {{"Content-Type", "application/json"}},
                                      envelope.size() + (complete ? 0 : 10)));
    for (const QByteArray &piece : pieces)
        script.wait(everyMs).write(piece);
    script.stall();

    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    peer.setFallback(script);
    ApiLogCapture capture;
    // The 60 s for the whole call are well above the 16 + 5 s that the test lets pass, so only the
    // pause limit can end it.
    auto call = start(ApiService(peer.url(QStringLiteral("/x"))), QStringLiteral("player_login"),
                      OrderedJson::object(), QString(), 60s,
                      AnswerBodyLimits{std::chrono::milliseconds(idleMs)});
    QVERIFY(probe.waitForStarts(idleMs, 1)); // the head came
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QVERIFY2(!call->done, qPrintable(call->message));
        clock.advance(everyMs);
        // The head made the first start, so piece 0 makes the second and piece 3 the fifth.
        // Waiting here is essential: advancing again before the piece has arrived would let 8000
        // ms pass without data and trip the 5000 ms limit.
        QVERIFY(probe.waitForStarts(idleMs, int(2 + i))); // this piece came
    }
    // 16 s of body so far, never more than 4 s without data.
    if (complete) {
        QVERIFY(finish(call));
        QCOMPARE(call->kind, QStringLiteral("ok"));
        QCOMPARE(compact(call->dados), QByteArray(R"({"n":1})"));
        QCOMPARE(capture.taken(), QStringList());
        return;
    }
    // One millisecond short of the limit, counted from the last piece, and the call has to be
    // still open.
    clock.advance(idleMs - 1);
    QVERIFY2(!call->done, qPrintable(call->message));
    clock.advance(1);
    QVERIFY(finish(call));
    QCOMPARE(call->kind, QStringLiteral("ApiConnectionException"));
    QCOMPARE(call->message, QString::fromLatin1(apiMessage::answerTimedOut));
    QString why;
    QVERIFY2(ApiLogCapture::matches(capture.taken(), QStringLiteral("player_login"),
                                    {QStringLiteral("Timeout: no answer data for 5000 ms")}, &why),
             qPrintable(why));
}

void ApiServiceTest::drippedAnswerEndsAtTheTimeout_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("chunked");
    // Computed from the constant, so the row keeps testing the real default if that changes.
    QTest::newRow("default time-out of 20 s") << int(ApiService::defaultTimeout.count()) << false;
    QTest::newRow("chunked, default time-out") << int(ApiService::defaultTimeout.count()) << true;
    QTest::newRow("a longer time-out given by the caller") << 300000 << false;
}

// A byte every second never lets the pause limit pass; the call's time-out
// still ends it, counted from the request.
void ApiServiceTest::drippedAnswerEndsAtTheTimeout()
{
    QFETCH(int, timeoutMs);
    QFETCH(bool, chunked);
    constexpr int idleMs = 7000;
    constexpr int everyMs = 1000;
    // Neither form can complete the body: the plain one announces 100000 bytes while the longest
    // row has 310 pieces of one byte, and the chunked one has no last chunk among its pieces.
    const QByteArray head = chunked
        ? ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}})
        : ScriptedAnswer::head(200, {{"Content-Type", "application/json"}}, 100000);
    const QByteArray piece = chunked ? ScriptedAnswer::chunk(" ") : QByteArray(" ");

    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    // Ten pieces more than fit into the time-out, 30 for 20 s, so the peer still has data to send
    // when the call is cut off.
    peer.setFallback(ScriptedAnswer::drip(head, piece, everyMs, timeoutMs / everyMs + 10));
    ApiLogCapture capture;
    auto call = start(ApiService(peer.url(QStringLiteral("/x"))), QStringLiteral("player_login"),
                      OrderedJson::object(), QString(), std::chrono::milliseconds(timeoutMs),
                      AnswerBodyLimits{std::chrono::milliseconds(idleMs)});
    QVERIFY(probe.waitForStarts(idleMs, 1)); // the head came
    // Time has to move in steps that let each piece arrive. A single jump of 19999 ms would pass
    // the 7000 ms pause limit and end the call for the wrong reason.
    QVERIFY(advanceThroughDrip(clock, probe, timeoutMs - 1, everyMs, idleMs));
    QVERIFY2(!call->done, qPrintable(call->message));
    clock.advance(1);
    QVERIFY(finish(call));
    QCOMPARE(call->kind, QStringLiteral("ApiConnectionException"));
    QCOMPARE(call->message, QString::fromLatin1(apiMessage::answerTimedOut));
    QString why;
    // The wording proves which limit ended the call: the pause limit would have logged "no answer
    // data" instead.
    QVERIFY2(ApiLogCapture::matches(
                 capture.taken(), QStringLiteral("player_login"),
                 {QStringLiteral("Timeout: answer not complete within %1 ms").arg(timeoutMs)}, &why),
             qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ApiServiceTest::clientIsClosedOnBothPaths_data()
{
    QTest::addColumn<ScriptedAnswer>("script");
    QTest::addColumn<QString>("kind");

    // Keep-alive answers: the peer would keep the connection for a next request.
    const auto keepAlive = [](const QByteArray &body) {
        // There is neither a "Connection: close" header nor a close in the script, so the answer
        // ends by its length and the connection could be used again.
        return ScriptedAnswer().write(
            ScriptedAnswer::head(200, {{"Content-Type", "application/json"}}, body.size()) + body);
    };
    QTest::newRow("after an answer") << keepAlive(R"({"status":"success"})") << "ok";
    // Here the call ends by throwing, which must release the client just as a normal return does.
    QTest::newRow("after a business error") << keepAlive(R"({"status":"error"})") << "ApiBusinessException";
    QTest::newRow("after a time-out") << ScriptedAnswer::silent() << "ApiConnectionException";
}

void ApiServiceTest::clientIsClosedOnBothPaths()
{
    QFETCH(ScriptedAnswer, script);
    QFETCH(QString, kind);

    ScriptedHttpPeer peer;
    peer.setFallback(script);
    auto call = start(ApiService(peer.url(QStringLiteral("/x"))), QStringLiteral("player_login"),
                      OrderedJson::object(), QString(), 300ms);
    QVERIFY(finish(call));
    QCOMPARE(call->kind, kind);
    // Makes the next check meaningful: zero open connections would also be true if none had ever
    // been made.
    QCOMPARE(peer.connectionCount(), 1);
    // Polled, because the peer learns of the closing only through the event loop, some time after
    // the call has ended.
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 2000);
}

void ApiServiceTest::callerGoneMidCall_data()
{
    QTest::addColumn<ScriptedAnswer>("script");
    QTest::newRow("answer comes after the caller is gone")
        << ScriptedAnswer()
               .wait(150)
               .write(ScriptedAnswer::response(200, R"({"status":"success","dados":{}})"))
               .close();
    QTest::newRow("time-out comes after the caller is gone") << ScriptedAnswer::silent();
    // The head announces 500 bytes, but one byte comes before the peer closes, so the call fails
    // with a connection error while its caller no longer exists.
    QTest::newRow("failure comes after the caller is gone")
        << ScriptedAnswer().wait(150).write(ScriptedAnswer::head(200, {}, 500) + "{").close();
}

void ApiServiceTest::callerGoneMidCall()
{
    QFETCH(ScriptedAnswer, script);

    ScriptedHttpPeer peer;
    peer.setFallback(script);
    auto applied = std::make_shared<int>(0);
    auto ended = std::make_shared<int>(0);
    // A plain new, so that the test decides the exact moment at which the object goes.
    auto *caller = new Caller(peer.url(QStringLiteral("/x")));
    caller->run(applied, ended);
    // Makes sure the call is truly under way. Deleting the caller earlier would test a call that
    // had not yet sent anything.
    QVERIFY(peer.waitForRequests(1));
    delete caller; // with it the ApiService whose post() is still running
    // Has to come before the check of applied, which is zero anyway as long as the coroutine has
    // not been resumed.
    QTRY_COMPARE_WITH_TIMEOUT(*ended, 1, 5000);
    QCOMPARE(*applied, 0);
}

// Plants marker words in every place that holds private data, which are the answer's body, the
// redirect address, login, password and token, and then looks for them in the messages and in the
// log.
void ApiServiceTest::diagnosticsCarryNoSecrets()
{
    // One answer for each way a call can end. The error envelope comes only with a 500: on a 200
    // or 400 its message is shown and logged as it stands, as answer_data() expects, so such a row
    // does not belong here.
    const QList<ScriptedAnswer> answers{
        ScriptedAnswer::json(500, R"({"status":"error","message":"BODY-SECRET"})"),
        ScriptedAnswer::json(418, R"({"dados":"BODY-SECRET"})"),
        ScriptedAnswer::json(200, "<html>BODY-SECRET</html>"),
        ScriptedAnswer::json(200, "BODY-SECRET"),
        ScriptedAnswer::json(200, R"(["BODY-SECRET"])"),
        ScriptedAnswer::json(200, R"({"status":"success","dados":"BODY-SECRET"})"),
        ScriptedAnswer::json(200, R"({"status":7,"dados":"BODY-SECRET"})"),
        ScriptedAnswer::json(200, "{\"status\":\"success\",\"x\":\"BODY-SECRET\xC3\x28\"}"),
        ScriptedAnswer::json(200, R"({"status":"success","dados":{"token":"BODY-SECRET"}})"),
        ScriptedAnswer::http(302, "BODY-SECRET", {{"Location", "http://127.0.0.1:1/BODY-SECRET"}}),
        ScriptedAnswer::silent(),
        ScriptedAnswer::closeAfterRequest(),
    };
    const OrderedJson parameters = OrderedJson::object(
        {{QStringLiteral("login"), QStringLiteral("LOGIN-SECRET")},
         {QStringLiteral("senha"), QStringLiteral("PASSWORD-SECRET")}});

    ApiLogCapture capture;
    QStringList lines;
    for (const ScriptedAnswer &answer : answers) {
        // A new peer for each answer, so that no connection or recorded request is left from the
        // one before.
        ScriptedHttpPeer peer;
        peer.setFallback(answer);
        auto call = start(ApiService(peer.url(QStringLiteral("/x"))), QStringLiteral("player_login"),
                          parameters, QStringLiteral("TOKEN-SECRET"), 300ms);
        QVERIFY(finish(call));
        QVERIFY(!call->message.contains(QLatin1String("SECRET")));
        lines << capture.taken();
    }
    {
        // The remaining case has no peer at all: the connection is refused while the request with
        // its token is already prepared.
        auto call = start(
            ApiService(QStringLiteral("http://127.0.0.1:%1/x").arg(ScriptedHttpPeer::refusedPort())),
            QStringLiteral("player_login"), parameters, QStringLiteral("TOKEN-SECRET"), 300ms);
        QVERIFY(finish(call));
        lines << capture.taken();
    }

    QVERIFY(lines.size() >= answers.size() - 1); // every failing call wrote its line
    for (const QString &line : lines) {
        // The prefix names the endpoint, which is allowed to appear; it also shows that each
        // captured line belongs to this call.
        QVERIFY2(line.startsWith(QLatin1String("[API][player_login] ")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("SECRET")), qPrintable(line));
        // Looks for the word in any case, so a dumped authorization header is noticed even if the
        // token itself had been masked.
        QVERIFY2(!line.contains(QLatin1String("Bearer"), Qt::CaseInsensitive), qPrintable(line));
    }
}

// Runs on a QCoreApplication: the tests need an event loop but no display. The include below is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(ApiServiceTest)
#include "tst_apiservice.moc"
