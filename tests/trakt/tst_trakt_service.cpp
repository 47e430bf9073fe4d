// The Trakt operations' requests against a scripted peer, and the strict
// reading of their answers.

#include "support/AuthTestSupport.h"

#include "service/trakt/TraktService.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// Names the service calls as plain values, so that a table row can choose one and run() can make
// it.
enum class Op { status, start, complete, disconnect, importStart, process, importStatus, list, send, ignore, sendPage };

// Makes the one call that op selects and drops its result; an exception from the service passes
// through co_await to whoever runs the task. The coroutine holds only a reference to the service,
// which must therefore outlive the task. In requestShape the temporary service lasts until the end
// of the full expression that runs it.
QCoro::Task<> run(const TraktService &service, Op op)
{
    const QString token = QStringLiteral("tok-1");
    switch (op) {
    case Op::status: co_await service.status(token); break;
    // The spaces around the name are deliberate: the request must carry them untrimmed.
    case Op::start: co_await service.start(token, QStringLiteral(" joao ")); break;
    case Op::complete: co_await service.complete(token, 17, QStringLiteral("ABCD2345")); break;
    case Op::disconnect: co_await service.disconnect(token); break;
    case Op::importStart: co_await service.importWatchedStart(token); break;
    case Op::process: co_await service.importWatchedProcessNext(token); break;
    case Op::importStatus: co_await service.importWatchedStatus(token); break;
    // Only the page number is passed here and in sendPage. The page size of 20 that the rows
    // expect in the body is added by the service.
    case Op::list: co_await service.reconciliationList(token, 3); break;
    case Op::send: co_await service.reconciliationSend(token, 42); break;
    case Op::ignore: co_await service.reconciliationIgnore(token, 43); break;
    case Op::sendPage: co_await service.reconciliationSendPage(token, 2); break;
    }
}

// Tells whether Model accepts the JSON. Only a ParseError counts as a refusal; an exception of
// another type leaves the function and fails the test instead of passing for strictness.
template<typename Model>
bool parses(const QByteArray &json)
{
    try {
        Model::fromJson(jsonObject(json));
        return true;
    } catch (const ParseError &) {
        return false;
    }
}

// Carries the job out of the call, where run() would drop it, so that jobStatus can look at it.
// The service is held by reference here too and must outlive the task.
QCoro::Task<std::optional<TraktImportJobModel>> jobFrom(const TraktService &service)
{
    auto job = co_await service.importWatchedStatus(QStringLiteral("tok"));
    co_return job;
}

} // namespace

// Lets an Op be stored in a QVariant, which addColumn and QFETCH rely on. The macro has to stand
// at global scope, after the enum's definition and before the first use as a column.
Q_DECLARE_METATYPE(Op)

class TraktServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestShape_data();
    void requestShape();
    void strictness_data();
    void strictness();
    void status();
    void deviceAuth_data();
    void deviceAuth();
    void importAnswers();
    void jobStatus_data();
    void jobStatus();
    void reviewPage();
    void reviewPaging_data();
    void reviewPaging();
};

// The keys column lists the whole body in order, endpoint included. The values column holds the
// arguments alone, since the endpoint has a column of its own.
void TraktServiceTest::requestShape_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QJsonObject>("values");

    // The body of a call that takes no arguments besides the token, which travels in the
    // authorization header.
    const QStringList bare{"endpoint"};
    QTest::newRow("status") << Op::status << "trakt_status" << bare << QJsonObject{};
    QTest::newRow("start, name as typed") << Op::start << "trakt_start" << QStringList{"endpoint", "username"}
                                          << QJsonObject{{"username", " joao "}};
    // The id is a JSON number here, so a body that sent "17" as a string would fail the
    // comparison.
    QTest::newRow("complete") << Op::complete << "trakt_complete" << QStringList{"endpoint", "auth_id", "user_code"}
                              << QJsonObject{{"auth_id", 17}, {"user_code", "ABCD2345"}};
    QTest::newRow("disconnect") << Op::disconnect << "trakt_disconnect" << bare << QJsonObject{};
    QTest::newRow("import start") << Op::importStart << "trakt_import_watched_start" << bare << QJsonObject{};
    QTest::newRow("import step") << Op::process << "trakt_import_watched_process_next" << bare << QJsonObject{};
    QTest::newRow("import status") << Op::importStatus << "trakt_import_watched_status" << bare << QJsonObject{};
    QTest::newRow("review page") << Op::list << "trakt_reconciliation_list" << QStringList{"endpoint", "page", "page_size"}
                                 << QJsonObject{{"page", 3}, {"page_size", 20}};
    QTest::newRow("row sent") << Op::send << "trakt_reconciliation_send" << QStringList{"endpoint", "id"}
                              << QJsonObject{{"id", 42}};
    QTest::newRow("row ignored") << Op::ignore << "trakt_reconciliation_ignore" << QStringList{"endpoint", "id"}
                                 << QJsonObject{{"id", 43}};
    QTest::newRow("page sent") << Op::sendPage << "trakt_reconciliation_send_page"
                               << QStringList{"endpoint", "page", "page_size"} << QJsonObject{{"page", 2}, {"page_size", 20}};
}

void TraktServiceTest::requestShape()
{
    QFETCH(Op, op);
    QFETCH(QString, endpoint);
    QFETCH(QStringList, keys);
    QFETCH(QJsonObject, values);

    // The peer must exist before BackendAt can be given its address, and the answer must be queued
    // before the call is run.
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    // One refusal serves all the operations: each ends in the same exception, so no row needs a
    // success answer of its own shape. The HTTP status is 200, so the exception comes from the
    // body and not from the status.
    peer.enqueue(ScriptedAnswer::json(200, businessError("recusado")));
    QVERIFY_THROWS_EXCEPTION(ApiBusinessException, test::runTask(run(TraktService(), op)));
    // Exactly one request also rules out a retry after the refusal, and it guarantees the element
    // that first() needs below.
    QCOMPARE(peer.requests().size(), 1);
    const RecordedRequest &request = peer.requests().first();
    QCOMPARE(request.target, QByteArray("/telvora_2_0/api/trakt_service_v1.php"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
    // The order is checked on the raw bytes, because a QJsonObject keeps its keys sorted and would
    // lose the order they were sent in.
    QCOMPARE(keysInOrder(request.body), keys);
    const QJsonObject body = jsonObject(request.body);
    QCOMPARE(body.value("endpoint").toString(), endpoint);
    // For a key that is absent, value() gives Undefined, which equals none of the expected values,
    // so a missing argument fails here as well. Rows without arguments skip the loop.
    for (auto it = values.begin(); it != values.end(); ++it) {
        QCOMPARE(body.value(it.key()), it.value());
        QCOMPARE(body.value(it.key()).type(), it.value().type());
    }
}

// Each key the answers carry, given a value of the wrong type, fails the
// parse, also those whose values nothing uses.
void TraktServiceTest::strictness_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("json");

    // The row's name is made of the model and the JSON itself, so a failure report shows which
    // input was accepted. The model string must match a branch in strictness() exactly.
    const auto row = [](const char *model, const char *json) { QTest::addRow("%s %s", model, json) << model << QByteArray(json); };
    // The check reaches into the nested connection object: its keys are typed as strictly as the
    // top-level ones.
    for (const char *json : {R"({"connection":"joao"})", R"({"verification_url":1})", R"({"connection":{"username":1}})",
                             R"({"connection":{"connected_at":1}})", R"({"connection":{"expires_at":true}})"})
        row("status", json);
    // A number in quotes is refused, not converted: "600" is no substitute for 600.
    for (const char *json : {R"({"auth_id":"17"})", R"({"user_code":1})", R"({"verification_url":[]})", R"({"username":2})",
                             R"({"expires_in":"600"})", R"({"interval_seconds":"5"})"})
        row("device", json);
    for (const char *json : {R"({"status":1})", R"({"total_received":"3"})", R"({"error_message":5})", R"({"id":"1"})",
                             R"({"profile_id":"2"})", R"({"finished_at":7})", R"({"updated_at":{}})"})
        row("job", json);
    // Starting an import requires a job object: null, a list and a missing key all fail. The
    // process model, checked in importAnswers, reads such answers as having no job.
    for (const char *json : {R"({"job":null})", R"({"job":[]})", R"({})", R"({"job":{"status":1}})"})
        row("import start", json);
    // A wrong type inside one item fails the whole page; the item is not skipped. That differs
    // from an entry that is no object at all, which reviewPage shows being left out.
    for (const char *json : {R"({"items":{}})", R"({"total":"45"})", R"({"page":"1"})",
                             R"({"items":[{"local":"x"}]})", R"({"items":[{"candidate":[]}]})",
                             R"({"items":[{"status":1}]})", R"({"items":[{"local":{"history_id":"1"}}]})",
                             R"({"items":[{"local":{"episode_title":3}}]})", R"({"items":[{"candidate":{"provider":1}}]})",
                             R"({"items":[{"candidate":{"imdb_id":7}}]})"})
        row("page", json);
    // A boolean is not taken as a count either, so true does not become 1.
    for (const char *json : {R"({"sent":"3"})", R"({"failed":true})"})
        row("page sent", json);
}

void TraktServiceTest::strictness()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, json);
    // Starting from true makes a mistyped model name fail: no branch would run, ok would stay true
    // and the final check would reject the row.
    bool ok = true;
    if (model == "status")
        ok = parses<TraktStatusModel>(json);
    else if (model == "device")
        ok = parses<TraktDeviceAuthModel>(json);
    else if (model == "job")
        ok = parses<TraktImportJobModel>(json);
    else if (model == "import start")
        ok = parses<TraktImportStartModel>(json);
    else if (model == "page")
        ok = parses<TraktReconciliationPageModel>(json);
    else if (model == "page sent")
        ok = parses<TraktReconciliationSendPageResultModel>(json);
    QVERIFY(!ok);
}

void TraktServiceTest::status()
{
    // The flags are read leniently, unlike the keys in strictness_data: the number 1 raises no
    // error but counts as false. Only a JSON true sets the flag.
    const TraktStatusModel bare = TraktStatusModel::fromJson(jsonObject(R"({"configured":1,"connected":true})"));
    QVERIFY(!bare.configured);
    QVERIFY(bare.connected);
    QVERIFY(!bare.connection);
    // A null connection reads like a missing one, where a string in its place would be a parse
    // error.
    QVERIFY(!TraktStatusModel::fromJson(jsonObject(R"({"connection":null})")).connection);
    // A null connected_at is accepted as well; only a value of another type, such as a number, is
    // refused.
    const TraktStatusModel linked = TraktStatusModel::fromJson(
        jsonObject(R"({"configured":true,"connected":true,"connection":{"username":"joao","connected_at":null}})"));
    QCOMPARE(linked.connection->username, QStringLiteral("joao"));
    // An empty object still yields a connection, with an empty username, so the presence of a
    // connection does not prove that a name is known.
    QCOMPARE(TraktStatusModel::fromJson(jsonObject(R"({"connection":{}})")).connection->username, QString());
}

void TraktServiceTest::deviceAuth_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("authId");
    QTest::addColumn<QString>("address");

    // 17.0 is read as the integer 17. The address comes from the configuration that deviceAuth()
    // puts in place before parsing.
    QTest::newRow("no address: the build's") << QByteArray(R"({"auth_id":17.0,"user_code":"AB"})") << qint64(17)
                                             << "https://activate.test/device";
    // Null counts as not given. The row also leaves out auth_id, which then reads as 0 without an
    // error.
    QTest::newRow("null address: the build's") << QByteArray(R"({"verification_url":null})") << qint64(0)
                                               << "https://activate.test/device";
    // An empty string is a given value, so the configured address does not replace it.
    QTest::newRow("empty address stays empty") << QByteArray(R"({"verification_url":""})") << qint64(0) << "";
    // A fractional id is cut toward zero, not rounded: 3.9 becomes 3.
    QTest::newRow("given") << QByteArray(R"({"auth_id":3.9,"verification_url":"https://trakt.tv/activate"})")
                           << qint64(3) << "https://trakt.tv/activate";
}

void TraktServiceTest::deviceAuth()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, authId);
    QFETCH(QString, address);
    // The current AppConfig is shared by the whole process, so it is saved here and the test
    // changes only a copy. The new address must be set before fromJson runs, since that is when
    // the fallback is read.
    const AppConfig previous = AppConfig::current();
    AppConfig config = previous;
    config.traktActivationUrl = QStringLiteral("https://activate.test/device");
    AppConfig::setCurrent(config);
    const TraktDeviceAuthModel auth = TraktDeviceAuthModel::fromJson(jsonObject(json));
    // Restored ahead of the comparisons, because a failing QCOMPARE returns from the function at
    // once and would leave the test address in place for later tests.
    AppConfig::setCurrent(previous);
    QCOMPARE(auth.authId, authId);
    QCOMPARE(auth.verificationUrl, address);
}

void TraktServiceTest::importAnswers()
{
    // The worker_started value is a number where a flag would be expected, and the answer is still
    // read: the strictness applies to the job.
    const TraktImportStartModel started =
        TraktImportStartModel::fromJson(jsonObject(R"({"job":{"status":"queued"},"worker_started":1})"));
    QCOMPARE(started.job.status, QStringLiteral("queued"));
    // A step's job is taken only when it is an object.
    QVERIFY(!TraktImportProcessModel::fromJson(jsonObject(R"({"job":"done"})")).job);
    QVERIFY(!TraktImportProcessModel::fromJson(jsonObject(R"({"processed":true})")).job);
    QCOMPARE(TraktImportProcessModel::fromJson(jsonObject(R"({"job":{"status":"done"}})")).job->status,
             QStringLiteral("done"));
    // Both questions are answered from the status text. The comparison is exact, so "Done" with a
    // capital is not done.
    const TraktImportJobModel done = TraktImportJobModel::fromJson(jsonObject(R"({"status":"done"})"));
    QVERIFY(done.done() && !done.failed());
    QVERIFY(!TraktImportJobModel::fromJson(jsonObject(R"({"status":"Done"})")).done());
}

void TraktServiceTest::jobStatus_data()
{
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("hasJob");

    QTest::newRow("job") << QByteArray(R"({"job":{"status":"done"}})") << true;
    QTest::newRow("null") << QByteArray(R"({"job":null})") << false;
    QTest::newRow("missing") << QByteArray(R"({})") << false;
    // A list is not unwrapped, even when its single element is a valid job.
    QTest::newRow("a list") << QByteArray(R"({"job":[{"status":"done"}]})") << false;
}

void TraktServiceTest::jobStatus()
{
    QFETCH(QByteArray, dados);
    QFETCH(bool, hasJob);
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    // The row's JSON is wrapped as the payload of a successful answer, so this test covers the
    // full path from the HTTP reply to the optional job, not just a model's fromJson.
    peer.enqueue(ScriptedAnswer::json(200, envelope(dados)));
    // The absence of a job is a normal result: the task returns an empty optional and throws
    // nothing.
    QCOMPARE(test::runTask(jobFrom(TraktService())).has_value(), hasJob);
}

void TraktServiceTest::reviewPage()
{
    // An empty object is a valid page and takes the defaults. There is no next page because 1 * 20
    // is not below the total of 0.
    const TraktReconciliationPageModel defaults = TraktReconciliationPageModel::fromJson(jsonObject("{}"));
    QCOMPARE(defaults.page, 1);
    QCOMPARE(defaults.pageSize, 20);
    QCOMPARE(defaults.total, 0);
    QVERIFY(!defaults.hasNext());

    // Of the three entries the 7 is no object and is skipped, which leaves two. The first of these
    // has neither a local nor a candidate part, and both come out as default models.
    const TraktReconciliationPageModel page = TraktReconciliationPageModel::fromJson(jsonObject(
        R"({"page":1,"page_size":20,"total":45,"items":[7,{"id":1},{"id":2,"candidate":{"match_confidence":"HIGH"}}]})"));
    QCOMPARE(page.items.size(), 2);
    QCOMPARE(page.items.at(0).local, TraktReconciliationLocalModel{});
    QCOMPARE(page.items.at(0).candidate, TraktReconciliationCandidateModel{});
    // The confidence is compared with its case: "HIGH" does not count, while the lower-case "high"
    // below does.
    QVERIFY(!page.hasHighConfidence());

    const TraktReconciliationPageModel reliable = TraktReconciliationPageModel::fromJson(
        jsonObject(R"({"items":[{"id":1,"candidate":{"match_confidence":"high"}}]})"));
    QVERIFY(reliable.hasHighConfidence());
}

// The paging values are the server's: whatever it sends, they stay in the
// range the overlay counts with, and sane ones are kept as sent.
void TraktServiceTest::reviewPaging_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("page");
    QTest::addColumn<qint64>("pageSize");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("hasNext");

    // A next page exists while page * page size is below the total: 2 * 20 = 40 is below 45, but 3
    // * 20 = 60 in the following row is not.
    QTest::newRow("sane values kept") << QByteArray(R"({"page":2,"page_size":20,"total":45})") << qint64(2)
                                      << qint64(20) << qint64(45) << true;
    QTest::newRow("last page") << QByteArray(R"({"page":3,"page_size":20,"total":45})") << qint64(3) << qint64(20)
                               << qint64(45) << false;
    // The upper limits are 1000000 for the page, 1000 for its size and 1000000000 for the total.
    // Their largest product, 1000000 * 1000, is 1000000000 and fits a qint64 easily. It equals the
    // total here, so there is no next page.
    QTest::newRow("huge values cut")
        << QByteArray(R"({"page":4611686018427387904,"page_size":4611686018427387904,"total":9000000000000000000})")
        << qint64(1000000) << qint64(1000) << qint64(1000000000) << false;
    // Each value is cut by its own limit alone. The page becomes 1000000 and is not pulled back to
    // 3, the last page that 45 rows would fill.
    QTest::newRow("huge page on a short list")
        << QByteArray(R"({"page":9000000000000000000,"page_size":20,"total":45})") << qint64(1000000) << qint64(20)
        << qint64(45) << false;
    // The page and its size have a lower limit of 1, the total one of 0. A page size of zero would
    // otherwise break any division by it.
    QTest::newRow("zero and negative") << QByteArray(R"({"page":0,"page_size":0,"total":-5})") << qint64(1)
                                       << qint64(1) << qint64(0) << false;
    // After the cut this is page 1 with one row to a page, and 1 * 1 is below 45, so a next page
    // exists.
    QTest::newRow("most negative") << QByteArray(R"({"page":-9000000000000000000,"page_size":-1,"total":45})")
                                   << qint64(1) << qint64(1) << qint64(45) << true;
}

void TraktServiceTest::reviewPaging()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, page);
    QFETCH(qint64, pageSize);
    QFETCH(qint64, total);
    QFETCH(bool, hasNext);
    const TraktReconciliationPageModel read = TraktReconciliationPageModel::fromJson(jsonObject(json));
    QCOMPARE(read.page, page);
    QCOMPARE(read.pageSize, pageSize);
    QCOMPARE(read.total, total);
    QCOMPARE(read.hasNext(), hasNext);
}

// The calls to the scripted peer need an event loop but no window, and a QCoreApplication provides
// that.
QTEST_GUILESS_MAIN(TraktServiceTest)
#include "tst_trakt_service.moc"
