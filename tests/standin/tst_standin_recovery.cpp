// The seeded accounts of the onboarding's import side: "recuperacao", whose
// first import was interrupted (the home's recovery overlay finds its job
// until a resume finishes, and the resume runs to the end), and "pendente",
// whose playlist step starts without any job. Read through the client's own
// ImportService, so the answers also parse as the client reads them.

#include "StandinSession.h"

#include "model/import/ImportJobModel.h"
#include "service/catalog/CatalogService.h"
#include "service/import/ImportService.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

namespace {
const QString importFile = QStringLiteral("import_service_v1.php");
} // namespace

class StandinRecoveryTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Standin> m_standin;

    // Polls the job until it ends (each poll moves it at least one status).
    ImportJobModel followToTheEnd(const QString &token, qint64 jobId,
                                  const std::function<void()> &eachPoll = {})
    {
        for (int poll = 0; poll < 20; ++poll) {
            const auto job = runTask(ImportService().status(token, jobId));
            if (!job)
                return {};
            if (job->isFinished() || job->isFailed())
                return *job;
            if (eachPoll)
                eachPoll();
        }
        return {};
    }

private slots:
    void init()
    {
        // A resume changes the account for good: every case starts from the seed.
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    void cleanup() { m_standin.reset(); }

    void recoveryAccountGoesToTheHome()
    {
        // A subscriber with its catalog and one profile: the session gate
        // leads it past the onboarding to the profile choice and the home.
        const StandinReply signIn = m_standin->login(seed::recoveryLogin, seed::recoveryPassword);
        QVERIFY2(signIn.isSuccess(), qPrintable(signIn.message()));
        const QJsonObject account = signIn.dados().value(QStringLiteral("account")).toObject();
        QCOMPARE(account.value(QStringLiteral("catalog_setup_status")).toString(), QStringLiteral("ready"));
        QVERIFY(!signIn.dados().value(QStringLiteral("refresh_token")).toString().isEmpty());
        const QJsonArray profiles = signIn.dados().value(QStringLiteral("profiles")).toArray();
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles[0][QStringLiteral("name")].toString(), QStringLiteral("Rita"));

        // It has the sample catalog, like the other ready accounts.
        const QString rita = profileToken(*m_standin, seed::recoveryLogin, seed::recoveryPassword,
                                          QStringLiteral("Rita"));
        const auto summary = runTask(CatalogService().summary(rita));
        QCOMPARE(summary.value(QStringLiteral("movie")), qint64(300));
        QCOMPARE(summary.value(QStringLiteral("series")), qint64(60));
        QCOMPARE(summary.value(QStringLiteral("live")), qint64(40));
    }

    void interruptedFirstImportIsPending_data()
    {
        QTest::addColumn<bool>("withProfile"); // the home asks with the profile's token
        QTest::newRow("account token") << false;
        QTest::newRow("profile token") << true;
    }
    void interruptedFirstImportIsPending()
    {
        QFETCH(bool, withProfile);
        const QString token = withProfile
            ? profileToken(*m_standin, seed::recoveryLogin, seed::recoveryPassword, QStringLiteral("Rita"))
            : accountToken(*m_standin, seed::recoveryLogin, seed::recoveryPassword);
        QVERIFY(!token.isEmpty());

        const auto pending = runTask(ImportService().pendingOnboardingRecovery(token));
        QVERIFY(pending);
        QCOMPARE(pending->originContext, QStringLiteral("onboarding_initial"));
        QVERIFY(pending->isFailed());
        QVERIFY(pending->recoverable);
        QVERIFY(pending->finishedAt);
        // It is the account's last job, and asking does not change it.
        const auto latest = runTask(ImportService().status(token));
        QVERIFY(latest && latest->id == pending->id && latest->isFailed());
        QCOMPARE(runTask(ImportService().pendingOnboardingRecovery(token))->id, pending->id);

        // What the client drops but the overlay's rules rest on.
        const QJsonObject job =
            m_standin
                ->call(importFile, QStringLiteral("player_m3u_recuperacao_onboarding_pendente"), {}, token)
                .dados()
                .value(QStringLiteral("job"))
                .toObject();
        QCOMPARE(job.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
        QCOMPARE(job.value(QStringLiteral("onboarding_recoverable")), QJsonValue(true));
        QCOMPARE(job.value(QStringLiteral("can_retry")), QJsonValue(true));
        QVERIFY(!job.value(QStringLiteral("error_message")).toString().isEmpty());
        QVERIFY(!job.value(QStringLiteral("source_url")).toString().isEmpty());
    }

    void resumeRunsAndFinishes()
    {
        const QString rita = profileToken(*m_standin, seed::recoveryLogin, seed::recoveryPassword,
                                          QStringLiteral("Rita"));
        const auto interrupted = runTask(ImportService().pendingOnboardingRecovery(rita));
        QVERIFY(interrupted);

        // The overlay's automatic resume.
        const qint64 resumed = runTask(
            ImportService().recoverLast(rita, QStringLiteral("onboarding_auto_recovery")));
        QVERIFY(resumed != interrupted->id);

        // Until it finishes, the pending recovery is the resumed job.
        int pendingSeen = 0;
        const ImportJobModel done = followToTheEnd(rita, resumed, [&] {
            const auto pending = runTask(ImportService().pendingOnboardingRecovery(rita));
            if (pending && pending->id == resumed && !pending->isFinished())
                ++pendingSeen;
        });
        QVERIFY(pendingSeen > 0);
        QVERIFY(done.isFinished());
        QCOMPARE(done.originContext, QStringLiteral("onboarding_auto_recovery"));
        QCOMPARE(done.sourceUrl.value_or(QString()), interrupted->sourceUrl.value_or(QString()));
        QCOMPARE(done.movieCount, 300);
        QCOMPARE(done.newMovieCount, 0); // the catalog was there already

        // Nothing is pending any more, and the catalog is whole.
        QVERIFY(!runTask(ImportService().pendingOnboardingRecovery(rita)));
        QCOMPARE(runTask(CatalogService().summary(rita)).value(QStringLiteral("movie")), qint64(300));
        QCOMPARE(m_standin->login(seed::recoveryLogin, seed::recoveryPassword)
                     .dados()
                     .value(QStringLiteral("account"))
                     .toObject()
                     .value(QStringLiteral("catalog_setup_status"))
                     .toString(),
                 QStringLiteral("ready"));
    }

    void pendingAccountHasNoJob()
    {
        // Its onboarding opens at the playlist step, which starts empty.
        const StandinReply signIn = m_standin->login(seed::pendingLogin, seed::pendingPassword);
        QCOMPARE(signIn.dados()
                     .value(QStringLiteral("account"))
                     .toObject()
                     .value(QStringLiteral("catalog_setup_status"))
                     .toString(),
                 QStringLiteral("pending_m3u"));
        const QString token = signIn.dados().value(QStringLiteral("access_token")).toString();
        QVERIFY(!runTask(ImportService().status(token)));
        QVERIFY(!runTask(ImportService().pendingOnboardingRecovery(token)));
    }

    void otherReadyAccountsHaveNothingPending()
    {
        for (const auto &[login, password] : {std::pair{seed::demoLogin, seed::demoPassword},
                                              std::pair{seed::oneProfileLogin, seed::oneProfilePassword}}) {
            const QString token = accountToken(*m_standin, login, password);
            QVERIFY(!runTask(ImportService().pendingOnboardingRecovery(token)));
            const auto last = runTask(ImportService().status(token));
            QVERIFY(last && last->isFinished());
        }
    }
};

QTEST_GUILESS_MAIN(StandinRecoveryTest)
#include "tst_standin_recovery.moc"
