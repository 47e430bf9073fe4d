// The stand-in's update server, one scenario per start, as the client's own
// check and download see it.
#include "service/update/VersionUpdateService.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace telvora;

class UpdateStandinTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scenario_data();
    void scenario();
    void installerDownloadsAndVerifies();
};

void UpdateStandinTest::scenario_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("decision");
    QTest::newRow("none") << "none" << int(VersionUpdateDecision::none);
    QTest::newRow("optional") << "optional" << int(VersionUpdateDecision::optional);
    QTest::newRow("critical") << "critical" << int(VersionUpdateDecision::critical);
    // The last two rows expect the same decision, so check() has to turn a failed exchange into a
    // result as well as a good one.
    QTest::newRow("broken") << "broken" << int(VersionUpdateDecision::unavailable);
    QTest::newRow("stalled") << "stalled" << int(VersionUpdateDecision::unavailable);
}

void UpdateStandinTest::scenario()
{
    QFETCH(QString, name);
    QFETCH(int, decision);
    test::Standin::Options options;
    options.extraArguments = {QStringLiteral("--update-scenario"), name};
    test::Standin standin(options);
    QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
    ManifestLimits limits;
    limits.whole = std::chrono::milliseconds(1500); // the stalled one ends here
    QElapsedTimer t;
    t.start();
    const VersionUpdateResult result = test::runTask(VersionUpdateService::check(limits), 10000);
    QCOMPARE(int(result.decision), decision);
    // Twice the 1500 ms limit, which leaves 1500 ms for the overhead of the call. Without this
    // bound, a check that ignored the limit could still pass by ending within the 10000 given to
    // runTask().
    QVERIFY(t.elapsed() < 3000);
    // A row whose check yields no manifest is judged by its decision and time alone.
    if (result.manifest) {
        QCOMPARE(result.manifest->latestVersion, QStringLiteral("0.9.0"));
        QVERIFY(VersionUpdateService::isSha256Text(result.manifest->sha256.value_or(QString())));
        QCOMPARE(result.manifest->downloadUrl.value_or(QString()),
                 standin.baseUrl() + QStringLiteral("/telvora_updates/Telvora_Setup_0.9.0.exe"));
    }
}

void UpdateStandinTest::installerDownloadsAndVerifies()
{
    QTemporaryDir profile;
    // Set before the server and the download start, so that anything they derive from this
    // variable lands in a directory removed when the test returns.
    qputenv("USERPROFILE", profile.path().toUtf8());
    test::Standin::Options options;
    options.extraArguments = {QStringLiteral("--update-scenario"), QStringLiteral("optional")};
    test::Standin standin(options);
    QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
    const VersionUpdateResult result = test::runTask(VersionUpdateService::check(), 10000);
    // The download below dereferences the manifest; QVERIFY leaves the test first if there is
    // none.
    QVERIFY(result.manifest);
    qint64 last = 0;
    std::optional<qint64> total;
    // Each call overwrites both variables, so the checks below see the last report. They are
    // captured by reference and must outlive the download.
    const VersionUpdateService::ProgressAction progress = [&](qint64 received, std::optional<qint64> t) {
        last = received;
        total = t;
    };
    const QString file = test::runTask(VersionUpdateService::downloadInstaller(*result.manifest, progress),
                                       30000);
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("Telvora_Setup_0.9.0.exe"));
    // 6 * 1024 * 1024 is 6291456 bytes; the file on disk, the announced total and the last
    // progress report must agree on it.
    QCOMPARE(QFileInfo(file).size(), 6 * 1024 * 1024);
    QCOMPARE(total, std::optional<qint64>(6 * 1024 * 1024));
    QCOMPARE(last, 6 * 1024 * 1024);
}

QTEST_GUILESS_MAIN(UpdateStandinTest)
#include "tst_update_standin.moc"
