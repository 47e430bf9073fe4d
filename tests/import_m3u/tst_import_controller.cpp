// The import controller: its progress texts, the three ways of starting to
// follow a job, the 3 s follow-up on a fake clock, and the order of answers:
// a poll's answer never lands after a newer state, and a job whose id is
// known is never dropped for a failed first read.

#include "support/CatalogFakes.h"

#include "controller/import_m3u/ImportController.h"
#include "support/FakeClock.h"
#include "support/TaskRunner.h"

#include <QSignalSpy>
#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// The status test compares this same value with the token the service received, so a controller
// that lost or replaced the token on its way to the service would fail there.
const QString token = QStringLiteral("import-token");
// Taken from the controller itself, so the clock steps below stay exactly one poll long if the
// period is changed.
constexpr int tickMs = ImportController::pollPeriodMs;

using JobReply = Reply<std::optional<ImportJobModel>>;

// A null progress leaves progressMessage unset, while an empty but non-null one ("") sets it to an
// empty text. The feedback table needs both: job(1, "pending") has no message at all, job(1,
// "importing", "") has an empty one.
ImportJobModel job(qint64 id, const QString &status, const QString &progress = QString())
{
    ImportJobModel j;
    j.id = id;
    j.status = status;
    if (!progress.isNull())
        j.progressMessage = progress;
    return j;
}

// A controller over a fake service, on a fake clock, that records what each
// notification showed.
struct Fixture {
    // Declared before the controller, so the fake clock exists when the controller is built and
    // outlives it, members being destroyed in reverse order.
    FakeClock clock;
    std::shared_ptr<FakeImportService> service = std::make_shared<FakeImportService>();
    std::unique_ptr<ImportController> controller = std::make_unique<ImportController>(service);
    QStringList feedbacks;

    // The text is read back from the controller inside the slot, so feedbacks holds what a
    // listener would have seen at that moment, one entry per signal even when the text is
    // unchanged. The slot captures this, so a Fixture must stay where it was built.
    Fixture()
    {
        QObject::connect(controller.get(), &ImportController::changed, controller.get(),
                         [this] { feedbacks.append(controller->feedback()); });
    }
    ~Fixture()
    {
        // The controller goes first, so ending the replies still held reaches no live controller.
        // The service survives the reset because the fixture keeps its own shared pointer.
        controller.reset();
        service->statusCall.endUnanswered();
    }
    // Every status call is answered with the jobs in turn (the last one repeats).
    void answerStatus(QList<std::optional<ImportJobModel>> jobs)
    {
        // The list and the counter live inside the closure, so each new answerStatus starts again
        // at the first job. With three jobs, calls 1 to 4 take the indexes 0, 1, 2 and 2. The list
        // must hold at least one job: an empty one would give the index -1. The id asked for is
        // ignored here and is checked through args instead.
        service->statusCall.answer = [jobs, n = 0](const std::optional<qint64> &) mutable {
            const auto value = jobs.at(std::min<int>(n++, jobs.size() - 1));
            return JobReply::ready(value);
        };
    }
    // Counts each status call, the first read made by a start or a load as well as the periodic
    // ones, so a test expecting one tick after a start compares with 2.
    int polls() const { return service->statusCall.count(); }
};

} // namespace

class TestImportController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the order of choice: no job first, then a non-empty progress message, then the
    // status. That is why "Lendo 40%" is expected even for a failed job. A status without its own
    // text is shown raw, in the case it came in.
    void feedbackTexts_data()
    {
        QTest::addColumn<std::optional<ImportJobModel>>("job");
        QTest::addColumn<QString>("text");
        QTest::newRow("no job") << std::optional<ImportJobModel>() << "Importacao ainda nao localizada.";
        QTest::newRow("progress message wins") << std::optional(job(1, "failed", "Lendo 40%"))
                                               << "Lendo 40%";
        QTest::newRow("empty progress falls through")
            << std::optional(job(1, "importing", "")) << "Importando itens para o catalogo.";
        QTest::newRow("pending") << std::optional(job(1, "pending")) << "Aguardando inicio da importacao.";
        QTest::newRow("checking_link") << std::optional(job(1, "checking_link"))
                                       << "Verificando o link da lista.";
        QTest::newRow("downloading") << std::optional(job(1, "downloading"))
                                     << "Baixando a lista para o servidor.";
        QTest::newRow("finished") << std::optional(job(1, "finished")) << "Importacao concluida.";
        QTest::newRow("failed")
            << std::optional(job(1, "failed"))
            << "A importacao encontrou uma falha temporaria. Tentar novamente e uma boa ideia.";
        QTest::newRow("checking has no text of its own")
            << std::optional(job(1, "checking")) << "Status atual: checking.";
        QTest::newRow("compared exactly") << std::optional(job(1, "Finished")) << "Status atual: Finished.";
    }
    void feedbackTexts()
    {
        QFETCH(std::optional<ImportJobModel>, job);
        QFETCH(QString, text);
        // Called on the class, without a controller: the text depends on nothing but the job
        // passed in, so no clock or service is needed here.
        QCOMPARE(ImportController::_feedbackFor(job), text);
    }

    // A scheduled import is followed every 3 s until it ends, with its texts
    // in order; it never polls again once it has ended.
    void scheduleFollowsTheJobToItsEnd()
    {
        Fixture f;
        f.service->scheduleCall.answer = [](const auto &) { return Reply<qint64>::ready(41); };
        // The first entry answers the read made by the start itself, the other two answer the two
        // ticks that follow.
        f.answerStatus({job(41, "pending"), job(41, "importing"), job(41, "finished")});
        runTask(f.controller->scheduleUrl(token, "onboarding_initial", "http://lista/get.php"));

        QCOMPARE(f.service->scheduleCall.args.first().origin, QStringLiteral("onboarding_initial"));
        QCOMPARE(f.service->scheduleCall.args.first().url, QStringLiteral("http://lista/get.php"));
        // The list has one entry per notification, not per distinct text, hence the pending text
        // twice. Adding or removing a notification in the start breaks this comparison even if the
        // user would see no difference.
        QCOMPARE(f.feedbacks, (QStringList{"Verificando o link informado.",
                                           "Importacao agendada. Consultando posicao na fila.",
                                           "Aguardando inicio da importacao.", "Aguardando inicio da importacao."}));
        QVERIFY(!f.controller->busy());
        QVERIFY(f.controller->isFollowing());
        // The reads ask for the id that scheduling returned. Asking for the last job instead would
        // pass an empty optional here.
        QCOMPARE(f.service->statusCall.args.first(), std::optional<qint64>(41));
        QCOMPARE(f.service->statusCall.tokens.first(), token);

        // One millisecond short of the period there is still only the start's own read; the next
        // millisecond completes the period and brings the second.
        f.clock.advance(tickMs - 1);
        QCOMPARE(f.polls(), 1);
        f.clock.advance(1);
        QCOMPARE(f.polls(), 2);
        QCOMPARE(f.controller->feedback(), QStringLiteral("Importando itens para o catalogo."));
        f.clock.advance(tickMs);
        QCOMPARE(f.polls(), 3);
        QVERIFY(f.controller->job()->isFinished());
        QVERIFY(!f.controller->isFollowing());
        // Ten more periods would show a timer left running after the end as extra reads, and the
        // timer count shows that it is really gone rather than ticking idly.
        f.clock.advance(10 * tickMs);
        QCOMPARE(f.polls(), 3);
        QCOMPARE(f.clock.activeTimers(), 0);
    }

    // A start sets up the following even when its first read already says finished, and the
    // following stops only at the read of the next tick. So there is 1 read at once, 2 after one
    // period, and still 2 after five more. The import panel depends on this: it can be told twice
    // that the same job has finished.
    void firstReadFindingTheEndReadsOnceMore()
    {
        Fixture f;
        f.service->scheduleCall.answer = [](const auto &) { return Reply<qint64>::ready(5); };
        f.answerStatus({job(5, "finished")});
        runTask(f.controller->scheduleUrl(token, "manual_reimport", "http://lista"));
        QCOMPARE(f.polls(), 1);
        f.clock.advance(tickMs);
        QCOMPARE(f.polls(), 2);
        f.clock.advance(5 * tickMs);
        QCOMPARE(f.polls(), 2);
        QVERIFY(!f.controller->isFollowing());
    }

    // The two starts fail alike except for the text left behind: a refused schedule keeps the text
    // it began with, a refused resume replaces it with its own. The server's reason goes to
    // errorMessage in both cases.
    void startsThatFail_data()
    {
        QTest::addColumn<bool>("recover");
        QTest::addColumn<QString>("feedback");
        QTest::newRow("schedule refused") << false << "Verificando o link informado.";
        QTest::newRow("resume refused") << true << "Nao foi possivel recuperar a importacao agora.";
    }
    void startsThatFail()
    {
        QFETCH(bool, recover);
        QFETCH(QString, feedback);
        Fixture f;
        const QString refusal = QStringLiteral("Aguarde para reimportar.");
        f.service->scheduleCall.answer = [&](const auto &) {
            return Reply<qint64>::failing(refusal, Failure::Kind::business);
        };
        f.service->recoverCall.answer = [&](const auto &) {
            return Reply<qint64>::failing(refusal, Failure::Kind::business);
        };
        // A job is put in place first, so that hasJob() being false afterwards proves that the
        // start dropped it and not that there was none.
        f.controller->setJob(job(3, "failed"));
        if (recover)
            runTask(f.controller->recoverLast(token, "manual_recovery"));
        else
            runTask(f.controller->scheduleUrl(token, "manual_reimport", "http://lista"));
        QVERIFY(!f.controller->hasJob());
        QVERIFY(!f.controller->busy());
        QCOMPARE(f.controller->errorMessage(), refusal);
        QCOMPARE(f.controller->feedback(), feedback);
        // Without an id there is nothing to follow: a refusal must lead neither to a status read
        // nor to a timer.
        QCOMPARE(f.polls(), 0);
        QCOMPARE(f.clock.activeTimers(), 0);
    }

    // The job exists once its id has come back: a failed first read of it
    // must not lose it (the user would import again and make a second job).
    void failedFirstReadStillFollowsTheJob()
    {
        Fixture f;
        f.service->recoverCall.answer = [](const auto &) { return Reply<qint64>::ready(9); };
        int n = 0;
        // Only the first read fails. The counter is a local captured by reference, so this answer
        // may be used only while the test function is running.
        f.service->statusCall.answer = [&n](const auto &) {
            return n++ == 0 ? JobReply::failing("Sem conexao.") : JobReply::ready(job(9, "importing"));
        };
        runTask(f.controller->recoverLast(token, "onboarding_auto_recovery"));
        QCOMPARE(f.service->recoverCall.args.first(), QStringLiteral("onboarding_auto_recovery"));
        QCOMPARE(f.controller->errorMessage(), QStringLiteral("Sem conexao."));
        // The error and the feedback are kept apart: the failed read sets the message but leaves
        // the text saying that the recovery was scheduled, which is still true.
        QCOMPARE(f.controller->feedback(), QStringLiteral("Recuperacao agendada. Consultando posicao na fila."));
        QVERIFY(f.controller->isFollowing());
        // No job has been read yet, but a known id already counts as a running job. Callers use
        // this to refuse a second import in the meantime.
        QVERIFY(f.controller->isJobRunning());
        QVERIFY(!f.controller->busy());

        f.clock.advance(tickMs);
        // The next tick reads the job by its id, and that success also clears the error left by
        // the first read.
        QCOMPARE(f.controller->job()->id, 9);
        QVERIFY(!f.controller->hasError());
    }

    // Unlike a schedule or a resume, a load begins to follow only when the job it finds is still
    // running. With no job, or with a failed one, the read count stays at 1 after a full period.
    void loadLast_data()
    {
        QTest::addColumn<std::optional<ImportJobModel>>("last");
        QTest::addColumn<QString>("feedback");
        QTest::addColumn<bool>("follows");
        QTest::newRow("no import yet") << std::optional<ImportJobModel>() << "Importacao ainda nao localizada."
                                       << false;
        QTest::newRow("running") << std::optional(job(2, "downloading")) << "Baixando a lista para o servidor."
                                 << true;
        QTest::newRow("failed") << std::optional(job(2, "failed"))
                                << "A importacao encontrou uma falha temporaria. Tentar novamente e uma boa ideia."
                                << false;
    }
    void loadLast()
    {
        QFETCH(std::optional<ImportJobModel>, last);
        QFETCH(QString, feedback);
        QFETCH(bool, follows);
        Fixture f;
        f.answerStatus({last});
        runTask(f.controller->loadLast(token));
        // An empty id asks the service for the last import, whichever it is.
        QCOMPARE(f.service->statusCall.args.first(), std::optional<qint64>());
        QCOMPARE(f.feedbacks.first(), QStringLiteral("Carregando ultima importacao."));
        QCOMPARE(f.controller->feedback(), feedback);
        QCOMPARE(f.controller->isFollowing(), follows);
        f.clock.advance(tickMs);
        QCOMPARE(f.polls(), follows ? 2 : 1);
        // Once the load has found job 2, the ticks ask for that id and no longer for the last
        // import, so an import started elsewhere cannot replace the followed one.
        if (follows)
            QCOMPARE(f.service->statusCall.args.last(), std::optional<qint64>(2));
    }

    // The opposite of a refused start: a load that fails leaves job 4 in place and only adds the
    // error and its own text.
    void failedLoadKeepsTheJobShown()
    {
        Fixture f;
        f.controller->setJob(job(4, "failed"));
        f.service->statusCall.answer = [](const auto &) { return JobReply::failing("Sem conexao."); };
        runTask(f.controller->loadLast(token));
        QCOMPARE(f.controller->job()->id, 4);
        QCOMPARE(f.controller->errorMessage(), QStringLiteral("Sem conexao."));
        QCOMPARE(f.controller->feedback(), QStringLiteral("Nao foi possivel carregar a ultima importacao."));
    }

    // A failed periodic read changes nothing and the follow-up goes on.
    void failedTickChangesNothing()
    {
        Fixture f;
        int n = 0;
        // Read 1 is the load and says pending, read 2 is the failing tick, read 3 says importing.
        // The last step shows that the timer outlived the failure.
        f.service->statusCall.answer = [&n](const auto &) {
            ++n;
            if (n == 2)
                return JobReply::failing("Sem conexao.");
            return JobReply::ready(job(2, n == 1 ? "pending" : "importing"));
        };
        runTask(f.controller->loadLast(token));
        // Taken after the load, so that a single notification from the failing tick would make the
        // sizes differ.
        const int notified = f.feedbacks.size();
        f.clock.advance(tickMs);
        QCOMPARE(f.feedbacks.size(), notified);
        QVERIFY(!f.controller->hasError());
        QCOMPARE(f.controller->job()->status, QStringLiteral("pending"));
        f.clock.advance(tickMs);
        QCOMPARE(f.controller->job()->status, QStringLiteral("importing"));
    }

    // A slow read: the ticks while it is on its way ask nothing, and its
    // answer is applied when it comes.
    void oneReadAtATime()
    {
        Fixture f;
        f.answerStatus({job(2, "importing")});
        runTask(f.controller->loadLast(token));
        // From here on replies stay open until the test resolves them. The load above was answered
        // before, so its result is already in place.
        f.service->statusCall.holdAll();
        f.clock.advance(tickMs);
        QCOMPARE(f.polls(), 2);
        // Five periods pass while the second read is open. Reading on each of them would give 7
        // here and let answers arrive out of order.
        f.clock.advance(5 * tickMs);
        QCOMPARE(f.polls(), 2);
        f.service->statusCall.last()->resolve(job(2, "finished"));
        QVERIFY(f.controller->job()->isFinished());
        QVERIFY(!f.controller->isFollowing());
        f.clock.advance(5 * tickMs);
        QCOMPARE(f.polls(), 2);
    }

    // A read still on its way when the following it belongs to ended (a new
    // import started, the owner went) is dropped when it comes.
    void lateAnswersAreDropped_data()
    {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("a new import started") << false;
        QTest::newRow("disposed") << true;
    }
    void lateAnswersAreDropped()
    {
        QFETCH(bool, dispose);
        Fixture f;
        f.answerStatus({job(2, "importing")});
        runTask(f.controller->loadLast(token));
        f.service->statusCall.holdAll();
        f.clock.advance(tickMs);
        // Kept by pointer, because last() will mean the new import's read once that one has
        // started.
        const JobReply::Ptr late = f.service->statusCall.last();

        if (dispose) {
            f.controller->dispose();
        } else {
            f.service->scheduleCall.answer = [](const auto &) { return Reply<qint64>::ready(3); };
            // Replaces the holding set above, so the new import's first read is answered at once
            // while the old one stays open.
            f.answerStatus({job(3, "pending")});
            runTask(f.controller->scheduleUrl(token, "manual_reimport", "http://outra"));
            QCOMPARE(f.controller->job()->id, 3);
        }
        // Counted after the new start has made its own notifications, so what is compared is the
        // effect of the late answer alone.
        const int notified = f.feedbacks.size();
        late->resolve(job(2, "importing"));
        QCOMPARE(f.feedbacks.size(), notified);
        if (!dispose) {
            QCOMPARE(f.controller->job()->id, 3);
            QCOMPARE(f.controller->job()->status, QStringLiteral("pending"));
            // The new following reads on its own, not held back by the old read.
            f.service->statusCall.answer = [](const auto &) { return JobReply::ready(job(3, "finished")); };
            f.clock.advance(tickMs);
            QVERIFY(f.controller->job()->isFinished());
        } else {
            QCOMPARE(f.clock.activeTimers(), 0);
        }
    }

    // A job that never ends is read until the owner disposes the controller;
    // nothing is announced afterwards, not even by a start still running.
    void disposeEndsEverything()
    {
        Fixture f;
        f.service->scheduleCall.holdAll();
        QSignalSpy changed(f.controller.get(), &ImportController::changed);
        // Not run to its end as elsewhere, since the held reply would keep it waiting. The call
        // runs as far as the service request, which accounts for the one notification.
        f.controller->scheduleUrl(token, "manual_reimport", "http://lista");
        QCOMPARE(changed.count(), 1);
        f.controller->dispose();
        // The id arrives after the disposal: the start must stop there, without reading job 8 or
        // setting up a timer for it.
        f.service->scheduleCall.last()->resolve(8);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.polls(), 0);
        QCOMPARE(f.clock.activeTimers(), 0);
        // A load on a disposed controller still returns, so waiting for it cannot hang, but it
        // asks the service nothing.
        runTask(f.controller->loadLast(token));
        QCOMPARE(f.polls(), 0);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestImportController)
#include "tst_import_controller.moc"
