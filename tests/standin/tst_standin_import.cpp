// The stand-in's import jobs through the client's ImportService: a job moves
// through its statuses and ends "finished" with the account's catalog ready,
// the test hosts make it fail, resume and recovery find the right job, and
// the manual re-import keeps its interval.

#include "StandinSession.h"

#include "model/import/ImportJobModel.h"
#include "service/api/ApiException.h"
#include "service/catalog/CatalogService.h"
#include "service/import/ImportService.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

namespace {
// The host decides how a job ends: this one succeeds, and the three below fail in the ways listed
// in failingLinks_data. The .test and .invalid endings are reserved, so these names belong to no
// real site.
const QString playlist = QStringLiteral("http://lista.exemplo.test/minha-lista.m3u?user=a&pass=b");
const QString brokenPlaylist = QStringLiteral("http://lista-quebrada.invalid/get.php?u=a&p=b");
const QString emptyPlaylist = QStringLiteral("http://lista-vazia.invalid/lista.m3u");
const QString onceBrokenPlaylist = QStringLiteral("http://uma-vez.invalid/lista.m3u");

// True when `seen` lists some of `expected`, in its order, each once. A job
// may skip a status between two polls when the machine is slow.
// The catalog status of a sign-in answer's account.
QString catalogStatus(const StandinReply &signIn)
{
    // Missing keys yield empty objects and finally an empty string, so a refused sign-in shows up
    // as a failed comparison in the caller.
    return signIn.dados()
        .value(QStringLiteral("account"))
        .toObject()
        .value(QStringLiteral("catalog_setup_status"))
        .toString();
}

// Each search starts just past the previous match. With the five statuses of a good import,
// "pending, downloading, finished" matches at 0, 2 and 4; a step back or a repeat finds nothing
// and gives false. An empty `seen` gives true, so callers must also check how the job ended.
bool inOrder(const QStringList &seen, const QStringList &expected)
{
    qsizetype at = 0;
    for (const QString &status : seen) {
        at = expected.indexOf(status, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}
} // namespace

class StandinImportTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Standin> m_standin;

    // Polls the job until it ends (each poll moves it at least one status),
    // collecting every status seen.
    ImportJobModel followToTheEnd(const QString &token, qint64 jobId, QStringList *statuses = nullptr)
    {
        // A good job passes through five statuses and each poll advances it, so 20 polls are
        // ample, and no pause is needed between them. The limit keeps a stuck job from hanging the
        // test.
        for (int poll = 0; poll < 20; ++poll) {
            // No job, like running out of polls, gives a default model. Callers therefore check
            // isFinished or isFailed on the result before relying on it.
            const auto job = runTask(ImportService().status(token, jobId));
            if (!job)
                return {};
            // Repeats in a row are dropped because inOrder rejects them. The status is stored
            // before the end check, so the list includes the final one.
            if (statuses && (statuses->isEmpty() || statuses->last() != job->status))
                statuses->append(job->status);
            if (job->isFinished() || job->isFailed())
                return *job;
        }
        return {};
    }

private slots:
    void init()
    {
        // Every case starts from the seed: jobs change accounts for good.
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    void cleanup() { m_standin.reset(); }

    void firstImportGivesTheGuestItsCatalog()
    {
        // Signed in through the raw answer, not a token helper, because the catalog status and the
        // missing refresh token are part of what is tested.
        const StandinReply before = m_standin->login(seed::guestLogin, seed::guestPassword);
        QCOMPARE(catalogStatus(before), QStringLiteral("pending_m3u"));
        QVERIFY(!before.dados().contains(QStringLiteral("refresh_token")));
        const QString token = before.dados().value(QStringLiteral("access_token")).toString();

        // Without an id the call asks for the latest job, and an account that has had none gets an
        // empty result, not an exception.
        QVERIFY(!runTask(ImportService().status(token)));
        QVERIFY(!runTask(ImportService().pendingOnboardingRecovery(token)));

        const qint64 jobId = runTask(
            ImportService().scheduleUrl(token, QStringLiteral("onboarding_initial"), playlist));
        QVERIFY(jobId > 0);
        QStringList statuses;
        const ImportJobModel job = followToTheEnd(token, jobId, &statuses);
        QVERIFY2(inOrder(statuses, {"pending", "checking_link", "downloading", "importing", "finished"}),
                 qPrintable(statuses.join(QLatin1Char(' '))));
        QVERIFY(statuses.size() >= 2); // it was seen running before it finished
        QVERIFY(job.isFinished());
        QCOMPARE(job.id, jobId);
        QCOMPARE(job.originContext, QStringLiteral("onboarding_initial"));
        QCOMPARE(job.sourceUrl.value_or(QString()), playlist);
        // The three counts add up to the 400 that importedCount must reach below. All 300 movies
        // are new because the guest had no catalog before.
        QCOMPARE(job.movieCount, 300);
        QCOMPARE(job.seriesCount, 60);
        QCOMPARE(job.liveCount, 40);
        QCOMPARE(job.newMovieCount, 300);
        QVERIFY(job.importedCount >= 400);
        QVERIFY(job.finishedAt);

        // The account is ready from now on and signs in as a subscriber.
        const StandinReply after = m_standin->login(seed::guestLogin, seed::guestPassword);
        QCOMPARE(catalogStatus(after), QStringLiteral("ready"));
        // The refresh token appears only now; the access token from before the import stays usable
        // for the calls below.
        QVERIFY(after.dados().contains(QStringLiteral("refresh_token")));
        // The latest job is what a status call without an id answers.
        const auto latest = runTask(ImportService().status(token));
        QVERIFY(latest && latest->id == jobId);
        QVERIFY(!runTask(ImportService().pendingOnboardingRecovery(token)));
    }

    void importFillsTheCatalogOfThePendingAccount()
    {
        // A profile token, since the catalog calls below are made for a profile; the same token
        // also starts the import.
        const QString paula = profileToken(*m_standin, seed::pendingLogin, seed::pendingPassword,
                                           QStringLiteral("Paula"));
        QVERIFY(!paula.isEmpty());
        // A missing key reads as 0 too, so this accepts a summary without movies as well as an
        // explicit zero.
        QCOMPARE(runTask(CatalogService().summary(paula)).value(QStringLiteral("movie")), qint64(0));
        QVERIFY(runTask(CatalogService().list(paula, {.type = QStringLiteral("movie")})).isEmpty());

        const qint64 jobId = runTask(
            ImportService().scheduleUrl(paula, QStringLiteral("onboarding_initial"), playlist));
        // While it runs, a second link is refused.
        QCOMPARE(failureOf<ApiBusinessException>(
                     ImportService().scheduleUrl(paula, QStringLiteral("onboarding_initial"), playlist)),
                 QStringLiteral("Ja existe uma importacao em andamento."));
        // The refused second link must leave the running job untouched, so the first one still
        // finishes.
        QVERIFY(followToTheEnd(paula, jobId).isFinished());
        QCOMPARE(runTask(CatalogService().summary(paula)).value(QStringLiteral("series")), qint64(60));
        // The 40 channels fit in one page of the list, so a single call returns them all.
        QCOMPARE(runTask(CatalogService().list(paula, {.type = QStringLiteral("live")})).size(),
                 qsizetype(40));
    }

    void failingLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("failsIn"); // the status it fails from
        QTest::addColumn<bool>("resumeSucceeds");
        QTest::newRow("list that cannot be downloaded") << brokenPlaylist << "downloading" << false;
        QTest::newRow("list without any title") << emptyPlaylist << "importing" << false;
        QTest::newRow("list that fails only the first time") << onceBrokenPlaylist << "downloading" << true;
    }
    void failingLinks()
    {
        QFETCH(QString, url);
        QFETCH(QString, failsIn);
        QFETCH(bool, resumeSucceeds);
        const QString token = accountToken(*m_standin, seed::guestLogin, seed::guestPassword);
        const qint64 jobId = runTask(
            ImportService().scheduleUrl(token, QStringLiteral("onboarding_initial"), url));
        QStringList statuses;
        const ImportJobModel failed = followToTheEnd(token, jobId, &statuses);
        QVERIFY(failed.isFailed());
        const QStringList running{"pending", "checking_link", "downloading", "importing"};
        // The list stops before failsIn, whose place "failed" takes. For "downloading", at index
        // 2, the job may show pending, checking_link and failed; for "importing", at index 3,
        // downloading is allowed as well.
        QVERIFY2(inOrder(statuses, running.mid(0, running.indexOf(failsIn)) + QStringList{"failed"}),
                 qPrintable(statuses.join(QLatin1Char(' '))));
        QVERIFY(failed.recoverable);

        // The interrupted first import is what the home finds.
        const auto pending = runTask(ImportService().pendingOnboardingRecovery(token));
        QVERIFY(pending && pending->id == jobId && pending->isFailed());

        const qint64 resumed = runTask(
            ImportService().recoverLast(token, QStringLiteral("onboarding_auto_recovery")));
        QVERIFY(resumed != jobId);
        const ImportJobModel second = followToTheEnd(token, resumed);
        QCOMPARE(second.originContext, QStringLiteral("onboarding_auto_recovery"));
        QCOMPARE(second.sourceUrl.value_or(QString()), url);
        QCOMPARE(second.isFinished(), resumeSucceeds);
        // Only a finished import makes the account ready; after a second failure it still waits
        // for a list.
        QCOMPARE(catalogStatus(m_standin->login(seed::guestLogin, seed::guestPassword)),
                 resumeSucceeds ? QStringLiteral("ready") : QStringLiteral("pending_m3u"));
        // A successful resume also settles the earlier failed job, so nothing is left to recover.
        // The explicit bool is needed because QCOMPARE takes two values of the same type.
        QCOMPARE(bool(runTask(ImportService().pendingOnboardingRecovery(token))), !resumeSucceeds);
    }

    void manualReimportOncePerInterval()
    {
        const QString token = accountToken(*m_standin, seed::demoLogin, seed::demoPassword);
        // The seeded account came with an onboarding import weeks ago.
        const auto seeded = runTask(ImportService().status(token));
        QVERIFY(seeded && seeded->isFinished());
        QCOMPARE(seeded->originContext, QStringLiteral("onboarding_initial"));
        // The seeded import is older than the interval, so the first manual re-import is open.
        QVERIFY(seeded->manualReimportAllowed);

        const qint64 jobId = runTask(
            ImportService().scheduleUrl(token, QStringLiteral("manual_reimport"), playlist));
        const ImportJobModel job = followToTheEnd(token, jobId);
        QVERIFY(job.isFinished());
        QVERIFY(job.isManualReimport());
        // The account already holds these titles, so a re-import can finish properly with zero new
        // movies.
        QCOMPARE(job.newMovieCount, 0); // nothing new in the same list
        // These fields describe the next attempt, not this job: having just finished, it closes
        // manual re-imports for 7 days and gives the date they reopen.
        QVERIFY(!job.manualReimportAllowed);
        QCOMPARE(job.intervalDays, 7);
        QVERIFY(job.nextAllowedAt);

        // The refusal has to name the same interval as intervalDays; the rest of its wording is
        // left open.
        QVERIFY(failureOf<ApiBusinessException>(
                    ImportService().scheduleUrl(token, QStringLiteral("manual_reimport"), playlist))
                    .contains(QLatin1String("7 dias")));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::newRow("not http") << "onboarding_initial"
                                  << "ftp://lista.exemplo.test/a.m3u"
                                  << "Informe um link de lista valido (http ou https).";
        QTest::newRow("no address at all") << "onboarding_initial"
                                           << "lista"
                                           << "Informe um link de lista valido (http ou https).";
        // The link is a good one, so the origin alone causes the refusal.
        QTest::newRow("unknown origin") << "somewhere" << playlist << "Origem da importacao invalida.";
    }
    void refusals()
    {
        QFETCH(QString, origin);
        QFETCH(QString, url);
        QFETCH(QString, message);
        const QString token = accountToken(*m_standin, seed::guestLogin, seed::guestPassword);
        QCOMPARE(failureOf<ApiBusinessException>(ImportService().scheduleUrl(token, origin, url)), message);
        // Also shows that the refused request above stored no job, since otherwise there would be
        // one to resume.
        QCOMPARE(failureOf<ApiBusinessException>(
                     ImportService().recoverLast(token, QStringLiteral("manual_recovery"))),
                 QStringLiteral("Nenhuma importacao anterior para retomar."));
    }

    void anotherAccountsJobIsNotShown()
    {
        const QString guest = accountToken(*m_standin, seed::guestLogin, seed::guestPassword);
        const qint64 jobId = runTask(
            ImportService().scheduleUrl(guest, QStringLiteral("onboarding_initial"), playlist));
        const QString other = accountToken(*m_standin, seed::pendingLogin, seed::pendingPassword);
        // The id exists but belongs to the guest. The other account gets the same empty result as
        // for no job, which does not reveal that the id is in use.
        QVERIFY(!runTask(ImportService().status(other, jobId)));
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(StandinImportTest)
#include "tst_standin_import.moc"
