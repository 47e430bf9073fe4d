/*
 * Feeds JSON payloads to ImportService through a fixture and checks what the service returns or
 * throws. Each test is a pair: the function ending in _data lists payloads with their expected
 * results, and the function of the same name runs once for each row. A run first hands its payload
 * to the fixture, then makes the service call and waits for it with runTask. Payloads the service
 * must refuse are expected to end in ParseError.
 */
#include "ServiceFixture.h"

#include "model/JsonReader.h"
#include "service/api/ApiException.h"
#include "service/import/ImportService.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {
const QString token = QStringLiteral("tok.A1");
}

class ImportServiceTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not just once per test function, so
    // every row gets a newly started fixture.
    void init() { m_fixture.start(); }
    void cleanup() { m_fixture.stop(); }

    void jobId_data();
    void jobId();
    void status_data();
    void status();
    void pendingRecovery_data();
    void pendingRecovery();

private:
    ServiceFixture m_fixture;
};

void ImportServiceTest::jobId_data()
{
    QTest::addColumn<bool>("recover");
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<qint64>("expected"); // -1: parse error

    // Both calls must treat the same five payloads alike, which gives ten rows. The prefix keeps
    // the row names distinct.
    for (bool recover : {false, true}) {
        const QByteArray call = recover ? "recover: " : "schedule: ";
        QTest::newRow(call + "job id") << recover << QByteArray(R"({"job_id": 12})") << qint64(12);
        // A number written as 12.0 still counts as the whole number 12, while the quoted "12"
        // below is not converted and fails.
        QTest::newRow(call + "real job id") << recover << QByteArray(R"({"job_id": 12.0})") << qint64(12);
        QTest::newRow(call + "job id missing") << recover << QByteArray(R"({"job": {}})") << qint64(-1);
        QTest::newRow(call + "job id as text") << recover << QByteArray(R"({"job_id": "12"})") << qint64(-1);
        QTest::newRow(call + "dados null") << recover << QByteArray("null") << qint64(-1);
    }
}

void ImportServiceTest::jobId()
{
    QFETCH(bool, recover);
    QFETCH(QByteArray, dados);
    QFETCH(qint64, expected);
    m_fixture.answer(dados);
    const ImportService service;
    // Wrapped in a lambda so that the request runs inside the checking macro, where a thrown
    // ParseError can be caught.
    auto call = [&] {
        return recover ? runTask(service.recoverLast(token, QStringLiteral("onboarding_auto_recovery")))
                       : runTask(service.scheduleUrl(token, QStringLiteral("manual_reimport"),
                                                     QStringLiteral("http://list.example/l.m3u")));
    };
    if (expected < 0) {
        QVERIFY_THROWS_EXCEPTION(ParseError, call());
        return;
    }
    QCOMPARE(call(), expected);
}

void ImportServiceTest::status_data()
{
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("hasJob");
    QTest::addColumn<bool>("allowed");
    // Rows that fail or have no job still fill allowed and intervalDays, but status() returns
    // before comparing them.
    QTest::addColumn<qint64>("intervalDays");

    QTest::newRow("no job") << QByteArray(R"({})") << false << false << true << qint64(7);
    QTest::newRow("job null") << QByteArray(R"({"job": null})") << false << false << true << qint64(7);
    QTest::newRow("dados null") << QByteArray("null") << false << false << true << qint64(7);
    // A job that is absent or null means there is none, but one of another type is an error.
    QTest::newRow("job not an object") << QByteArray(R"({"job": [1]})") << true << false << true << qint64(7);
    // An id alone is not enough: the next row adds only account_id and parses.
    QTest::newRow("job breaking the rules")
        << QByteArray(R"({"job": {"id": 3}})") << true << false << true << qint64(7);
    QTest::newRow("job without rules")
        << QByteArray(R"({"job": {"id": 3, "account_id": 1}})") << false << true << true << qint64(7);
    QTest::newRow("job's own rules") << QByteArray(
        R"({"job": {"id": 3, "account_id": 1, "manual_reimport": {"allowed": false, "interval_days": 14}}})")
                                     << false << true << false << qint64(14);
    // With rules at both levels the outer ones win: true and 14 in the job become false and 30.
    QTest::newRow("answer's rules replace the job's") << QByteArray(
        R"({"job": {"id": 3, "account_id": 1, "manual_reimport": {"allowed": true, "interval_days": 14}},
                          "manual_reimport": {"allowed": false, "interval_days": 30}})")
                                                      << false << true << false << qint64(30);
    // Even an empty outer object replaces the job's rules. False and 14 are dropped and the
    // defaults, true and 7, apply; merging field by field would have kept false and 14.
    QTest::newRow("answer's rules replace as a whole") << QByteArray(
        R"({"job": {"id": 3, "account_id": 1, "manual_reimport": {"allowed": false, "interval_days": 14}},
                          "manual_reimport": {}})") << false
                                                       << true << true << qint64(7);
    QTest::newRow("answer's rules that are no object ignored") << QByteArray(
        R"({"job": {"id": 3, "account_id": 1, "manual_reimport": {"allowed": false, "interval_days": 14}},
                          "manual_reimport": "nao"})") << false << true
                                                               << false << qint64(14);
    // The outer value is an object, so it is used, and its interval given as text then raises
    // ParseError.
    QTest::newRow("answer's rules checked like the job's")
        << QByteArray(R"({"job": {"id": 3, "account_id": 1}, "manual_reimport": {"interval_days": "30"}})")
        << true << false << true << qint64(7);
}

void ImportServiceTest::status()
{
    QFETCH(QByteArray, dados);
    QFETCH(bool, fails);
    QFETCH(bool, hasJob);
    QFETCH(bool, allowed);
    QFETCH(qint64, intervalDays);
    m_fixture.answer(dados);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ParseError, runTask(ImportService().status(token, 3)));
        return;
    }
    const auto job = runTask(ImportService().status(token, 3));
    QCOMPARE(job.has_value(), hasJob);
    // An empty optional must not be dereferenced below.
    if (!job)
        return;
    QCOMPARE(job->id, 3);
    QCOMPARE(job->manualReimportAllowed, allowed);
    QCOMPARE(job->intervalDays, intervalDays);
}

void ImportServiceTest::pendingRecovery_data()
{
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("hasJob");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("none pending") << QByteArray(R"({})") << false << false << true;
    QTest::newRow("job null") << QByteArray(R"({"job": null})") << false << false << true;
    QTest::newRow("job not an object") << QByteArray(R"({"job": "3"})") << true << false << true;
    // The outer false is ignored here, so allowed keeps its default of true; status() would report
    // false for the same two parts.
    QTest::newRow("job parsed unchanged: answer's rules not merged") << QByteArray(
        R"({"job": {"id": 3, "account_id": 1, "origin_context": "onboarding_initial", "status": "failed"},
                          "manual_reimport": {"allowed": false}})") << false
                                                                     << true << true;
}

void ImportServiceTest::pendingRecovery()
{
    QFETCH(QByteArray, dados);
    QFETCH(bool, fails);
    QFETCH(bool, hasJob);
    QFETCH(bool, allowed);
    m_fixture.answer(dados);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ParseError, runTask(ImportService().pendingOnboardingRecovery(token)));
        return;
    }
    const auto job = runTask(ImportService().pendingOnboardingRecovery(token));
    QCOMPARE(job.has_value(), hasJob);
    if (!job)
        return;
    QCOMPARE(job->manualReimportAllowed, allowed);
    // Checked for every row that has a job, so a new one needs a failed onboarding job in its
    // payload.
    QVERIFY(job->isOnboarding());
    QVERIFY(job->isFailed());
}

// Runs the tests under QCoreApplication, without a GUI. The moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ImportServiceTest)
#include "tst_import_service.moc"
