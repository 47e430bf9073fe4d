// The home's watch of an interrupted first import on its own, over a fake
// import service on a fake clock: the check's hold (nothing asked, a late
// answer dropped), the token it asks with, and its end at every moment, after
// which no timer fires and no answer lands. The home's overlay table over it
// is tests/controller_home's.

#include "support/CatalogFakes.h"

#include "controller/import_m3u/ImportRecoveryWatch.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

using JobReply = Reply<std::optional<ImportJobModel>>;
constexpr int checkMs = ImportRecoveryWatch::checkDelayMs;
constexpr int tickMs = ImportRecoveryWatch::hiddenPeriodMs;

ImportJobModel job(const QString &status)
{
    ImportJobModel j;
    j.id = 7;
    j.status = status;
    j.originContext = ImportJobModel::originOnboardingInitial;
    return j;
}

struct WatchFixture {
    FakeClock clock;
    std::shared_ptr<FakeImportService> import = std::make_shared<FakeImportService>();
    std::unique_ptr<ImportRecoveryWatch> watch = std::make_unique<ImportRecoveryWatch>(import);
    std::unique_ptr<QSignalSpy> found;
    std::unique_ptr<QSignalSpy> finished;

    WatchFixture()
    {
        watch->setAccessToken(QStringLiteral("watch-token"));
        found = std::make_unique<QSignalSpy>(watch.get(), &ImportRecoveryWatch::pendingJobFound);
        finished = std::make_unique<QSignalSpy>(watch.get(), &ImportRecoveryWatch::hiddenJobFinished);
    }
    ~WatchFixture()
    {
        watch.reset();
        import->pendingCall.endUnanswered();
        import->statusCall.endUnanswered();
    }
};

} // namespace

class ImportRecoveryWatchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A hold at the check asks nothing; one that begins while the server
    // answers drops the answer; one that ended before lets both through.
    void checkHold_data()
    {
        QTest::addColumn<bool>("heldAtCheck");
        QTest::addColumn<bool>("heldAtAnswer");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("reported");
        QTest::newRow("not held") << false << false << 1 << 1;
        QTest::newRow("held at the check") << true << false << 0 << 0;
        QTest::newRow("held while the server answers") << false << true << 1 << 0;
    }
    void checkHold()
    {
        QFETCH(bool, heldAtCheck);
        QFETCH(bool, heldAtAnswer);
        QFETCH(int, asked);
        QFETCH(int, reported);
        WatchFixture f;
        f.import->pendingCall.holdAll();
        f.watch->setHeld(heldAtCheck);
        f.watch->scheduleCheck();
        f.clock.advance(checkMs);
        QCOMPARE(f.import->pendingCall.count(), asked);
        QVERIFY(!f.watch->isCheckPending());
        f.watch->setHeld(heldAtAnswer);
        if (f.import->pendingCall.last())
            f.import->pendingCall.last()->resolve(job(QStringLiteral("importing")));
        QCOMPARE(f.found->count(), reported);
        if (asked)
            QCOMPARE(f.import->pendingCall.tokens, QStringList{QStringLiteral("watch-token")});
    }

    // Disposed or destroyed while the check waits, while it asks, between
    // two reads of the hidden job or during one: nothing runs on, a late
    // answer reports nothing.
    void endLeavesNothingRunning_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("destroyed"); // else disposed
        for (const char *moment : {"check waiting", "check asking", "between reads", "reading"}) {
            QTest::addRow("%s, disposed", moment) << QString::fromLatin1(moment) << false;
            QTest::addRow("%s, destroyed", moment) << QString::fromLatin1(moment) << true;
        }
    }
    void endLeavesNothingRunning()
    {
        QFETCH(QString, moment);
        QFETCH(bool, destroyed);
        WatchFixture f;
        f.import->pendingCall.holdAll();
        f.import->statusCall.holdAll();
        const bool check = moment.startsWith(QLatin1String("check"));
        if (check)
            f.watch->scheduleCheck();
        else
            f.watch->watchHiddenJob(7);
        if (moment == QLatin1String("check waiting") || moment == QLatin1String("between reads"))
            f.clock.advance(1000);
        else
            f.clock.advance(check ? checkMs : tickMs);
        const int asked = f.import->pendingCall.count() + f.import->statusCall.count();
        QCOMPARE(asked,
                 moment == QLatin1String("check asking") || moment == QLatin1String("reading") ? 1 : 0);

        if (destroyed) {
            f.watch.reset();
        } else {
            f.watch->dispose();
            QVERIFY(f.watch->isDisposed());
            QVERIFY(!f.watch->isCheckPending());
            QVERIFY(!f.watch->isHiddenJobWatched());
        }
        QCOMPARE(f.clock.activeTimers(), 0);
        if (f.import->pendingCall.last())
            f.import->pendingCall.last()->resolve(job(QStringLiteral("importing")));
        if (f.import->statusCall.last())
            f.import->statusCall.last()->resolve(job(QStringLiteral("finished")));
        f.clock.advance(60000);
        QCOMPARE(f.clock.activeTimers(), 0);
        QCOMPARE(f.import->pendingCall.count() + f.import->statusCall.count(), asked);
        QCOMPARE(f.found->count(), 0);
        QCOMPARE(f.finished->count(), 0);
        if (!destroyed) {
            f.watch->scheduleCheck();
            f.watch->watchHiddenJob(8);
            QCOMPARE(f.clock.activeTimers(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(ImportRecoveryWatchTest)
#include "tst_import_recovery_watch.moc"
