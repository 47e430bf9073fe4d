// The import panel's state machine on a fake clock and a fake import
// service: the recovery's countdown and its one automatic resume, the
// resume button, what a resume comes back with, the following, the
// preparation and the hand-over, when the panel may be hidden, the job
// reports, the manual mode's re-import and resume, the link field, and
// its end, after which nothing runs or is announced.

#include "support/CatalogFakes.h"

#include "controller/import_m3u/ImportRecoveryOverlayController.h"
#include "core/Completion.h"
#include "core/FrameWait.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <memory>
#include <optional>

using namespace telvora;
using namespace telvora::test;

using Overlay = ImportRecoveryOverlayController;
using OptionalJob = std::optional<ImportJobModel>;

namespace {

// Given to the panel through its session, and compared with the token that reaches the service for
// a resume and for a re-import.
const QString token = QStringLiteral("overlay-token");
// One step of the countdown and of the preparation. Both count in these steps, so the tests speak
// of seconds and follow the panel's own constant.
constexpr int second = Overlay::tickMs;
// The follow-up period of the controller under the panel, which is three of the panel's steps. A
// single advance by it therefore moves both the following and a running countdown or preparation.
constexpr int pollMs = ImportController::pollPeriodMs;
const QString autoOrigin = ImportJobModel::originOnboardingAutoRecovery;

using JobReply = Reply<std::optional<ImportJobModel>>;
using IdReply = Reply<qint64>;

// Defaults describe a first import that cannot be resumed and does not block a re-import. Tests
// name only what differs, as in {.recoverable = true}; designated initialisers must keep the order
// of these fields, so reordering them breaks the callers.
struct JobTraits {
    QString origin = ImportJobModel::originOnboardingInitial;
    bool recoverable = false;
    qint64 imported = 0;
    std::optional<QString> sourceUrl;
    bool reimportAllowed = true;
    qint64 intervalDays = 7;
    std::optional<QString> nextAllowedAt;
};

ImportJobModel job(qint64 id, const QString &status, const JobTraits &traits = {})
{
    ImportJobModel j;
    j.id = id;
    j.status = status;
    j.originContext = traits.origin;
    j.recoverable = traits.recoverable;
    j.importedCount = traits.imported;
    j.sourceUrl = traits.sourceUrl;
    j.manualReimportAllowed = traits.reimportAllowed;
    j.intervalDays = traits.intervalDays;
    j.nextAllowedAt = traits.nextAllowedAt;
    return j;
}

// The traits are taken by value and their origin is overwritten, so one passed by the caller has
// no effect. The origin matters: in manual mode an unfinished job() brings the onboarding look, a
// manualJob() keeps the manual one.
ImportJobModel manualJob(qint64 id, const QString &status, JobTraits traits = {})
{
    traits.origin = ImportJobModel::originManualReimport;
    return job(id, status, traits);
}

AuthSessionModel session()
{
    AuthSessionModel s;
    s.accessToken = token;
    s.sessionKind = AuthSessionModel::subscriber;
    return s;
}

// A frame wait whose frames end only when the test says so.
class HeldFrames : public FrameWait
{
public:
    // Counts the waits begun, not the frames finished, so a test can tell that the panel waited
    // exactly once.
    int waits = 0;

    // Each caller gets its own Completion. The copies kept in the list and in the connection stand
    // for the same wait as the one awaited here, so completing either copy lets the coroutine go
    // on.
    QCoro::Task<> frameFinished(QObject *owner) override
    {
        ++waits;
        Completion done;
        m_pending.append(done);
        // If the owner is destroyed before a frame ends, this ends the wait, so the coroutine is
        // not left suspended with nobody to resume it.
        QObject::connect(owner, &QObject::destroyed, [done]() mutable { done.complete(); });
        co_await done;
    }
    void finishFrame()
    {
        // The list is emptied before anything is completed, so a wait begun while these resume
        // belongs to the next frame and is not completed by this one.
        const QList<Completion> pending = std::exchange(m_pending, {});
        for (Completion c : pending)
            c.complete();
        // Completions resume from the event loop.
        QCoreApplication::processEvents();
    }

private:
    QList<Completion> m_pending;
};

// A panel over a fake service on a fake clock that records what it asked
// the home for.
struct Panel {
    // Declared first for the order of construction and destruction: the panel below is built on
    // this clock and is gone before it.
    FakeClock clock;
    std::shared_ptr<FakeImportService> service = std::make_shared<FakeImportService>();
    std::unique_ptr<Overlay> panel;
    QList<ImportJobModel> reported;
    QList<ImportJobModel> finishes;
    int closes = 0;

    // Sets the panel up without starting it. Each test first says how the service answers and then
    // calls start(), because start() may read a job at once and an answer set later would miss
    // that read.
    explicit Panel(Overlay::Mode mode, const OptionalJob &initial = std::nullopt,
                   FrameWait *frames = nullptr)
        : panel(std::make_unique<Overlay>(service))
    {
        panel->setSession(session());
        panel->setMode(mode);
        panel->setInitialJob(initial);
        panel->setFrameWait(frames);
        // The panel is both sender and context, so these connections end with it. The slots
        // capture this, so a Panel must not be moved after it is built.
        QObject::connect(panel.get(), &Overlay::jobUpdated, panel.get(),
                         [this](const ImportJobModel &j) { reported.append(j); });
        QObject::connect(panel.get(), &Overlay::finished, panel.get(),
                         [this](const ImportJobModel &j) { finishes.append(j); });
        QObject::connect(panel.get(), &Overlay::closeRequested, panel.get(), [this] { ++closes; });
    }
    ~Panel()
    {
        // The panel goes before its open replies are ended, so that ending them cannot change or
        // announce anything. A test may already have destroyed it, in which case this reset does
        // nothing.
        panel.reset();
        service->statusCall.endUnanswered();
        service->recoverCall.endUnanswered();
        service->scheduleCall.endUnanswered();
    }
    // Splits the two sides in the tests: f-> speaks to the controller, f. to the fakes and to what
    // was recorded.
    Overlay *operator->() const { return panel.get(); }

    // Every status read is answered with the jobs in turn (the last repeats).
    void statusSays(QList<OptionalJob> jobs)
    {
        // As calls go on the index stops at the last entry: two jobs answer calls 1, 2 and 3 with
        // entries 0, 1 and 1. An entry may be empty, meaning that the server knows no job, but the
        // list itself must not be.
        service->statusCall.answer = [jobs, n = 0](const std::optional<qint64> &) mutable {
            return JobReply::ready(jobs.at(std::min<int>(n++, jobs.size() - 1)));
        };
    }
    void resumeGives(qint64 id)
    {
        service->recoverCall.answer = [id](const QString &) { return IdReply::ready(id); };
    }
    // Includes the first read that start() or a resume makes, not just those of the ticks.
    int reads() const { return service->statusCall.count(); }
    int resumes() const { return service->recoverCall.count(); }

    // What Escape did: "none", "close" or "finished".
    QString escape()
    {
        // The effect is found by comparing the counts before and after the key, so earlier closes
        // or hand-overs do not disturb the answer. A hand-over is looked for first and would hide
        // a close made by the same key.
        const int closesBefore = closes;
        const auto finishesBefore = finishes.size();
        panel->escapePressed();
        if (finishes.size() > finishesBefore)
            return QStringLiteral("finished");
        return closes > closesBefore ? QStringLiteral("close") : QStringLiteral("none");
    }
    // Reduces the reports to their imported counts, in order, so a missing, repeated or swapped
    // report shows up in one comparison.
    QList<qint64> reportedCounts() const
    {
        QList<qint64> counts;
        for (const ImportJobModel &j : reported)
            counts.append(j.importedCount);
        return counts;
    }
};

constexpr auto recovery = Overlay::Mode::OnboardingRecovery;
constexpr auto manual = Overlay::Mode::Manual;

} // namespace

class ImportOverlayControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The date rule works in local time: a fixed zone three hours
        // behind UTC, without summer time.
        qputenv("TZ", "<-03>3");
        // Makes the C library read TZ again, as a zone it has already loaded would otherwise stay
        // in use. The number in TZ counts hours west of Greenwich, so 3 means that noon UTC is
        // 09:00 local.
        tzset();
    }

    // --- recovery: the countdown -------------------------------------------------

    // Without a job, or with a failed one that cannot be resumed, the panel
    // counts 10 s down (hiding refused), then resumes once by itself.
    void countdownResumesOnce_data()
    {
        QTest::addColumn<OptionalJob>("initial");
        QTest::newRow("no job") << OptionalJob();
        QTest::newRow("failed, not recoverable") << OptionalJob(job(7, "failed"));
    }
    void countdownResumesOnce()
    {
        QFETCH(OptionalJob, initial);
        Panel f(recovery, initial);
        f.resumeGives(8);
        // Used only once the resume has returned id 8; the job keeps importing, so the following
        // goes on until the test ends.
        f.statusSays({job(8, "importing", {.origin = autoOrigin})});
        f->start();
        QCOMPARE(f.reads(), 0); // the last job is not loaded while counting

        QStringList buttons;
        QStringList seconds;
        // Each pass checks first and then advances, so pass 0 sees 10 seconds and pass 9 sees 1.
        // The advance that ends pass 9 brings the count to 0 and starts the resume.
        for (int tick = 0; tick < 10; ++tick) {
            QVERIFY(f->countdownActive());
            QCOMPARE(f->badge(), Overlay::Badge::CountdownRing);
            QCOMPARE(f->badgeIcon(), QStringLiteral("hourglass_top"));
            QVERIFY(!f->onboardingButtonEnabled());
            QVERIFY(!f->hidingAllowed());
            QCOMPARE(f.escape(), QStringLiteral("none"));
            // The button is shown disabled, but the method is called all the same: the refusal has
            // to be in the controller and not only in the look.
            f->pressOnboardingButton();
            QCOMPARE(f.resumes(), 0);
            buttons << f->onboardingButtonText();
            seconds << f->badgeSeconds();
            // After seven steps 3 of the 10 seconds are left, so the ring stands at (10 - 3) / 10
            // = 0.7. It fills as the time runs out.
            if (tick == 7)
                QCOMPARE(f->ringValue(), 0.7);
            f.clock.advance(second);
        }
        QCOMPARE(buttons.first(), QStringLiteral("A recuperacao comeca em 10 s"));
        QCOMPARE(buttons.last(), QStringLiteral("A recuperacao comeca em 1 s"));
        QCOMPARE(seconds, (QStringList{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));

        QCOMPARE(f.resumes(), 1);
        QCOMPARE(f.service->recoverCall.args.first(), autoOrigin);
        QCOMPARE(f.service->recoverCall.tokens.first(), token);
        QVERIFY(f->autoRecoveryStarted());
        QCOMPARE(f->countdownSeconds(), 0);
        QVERIFY(!f->isCountdownRunning());
        // Following the resumed job.
        QCOMPARE(f->headerTitle(), QStringLiteral("Estamos completando seu catalogo"));
        QCOMPARE(f->badge(), Overlay::Badge::SpinningRing);
        QCOMPARE(f->onboardingButtonText(), QStringLiteral("Ocultar esta tela"));

        // A minute of following brings many status reads, but must not bring the countdown back or
        // resume a second time.
        f.clock.advance(60 * second);
        QCOMPARE(f.resumes(), 1);
    }

    // A failed job that can be resumed offers the resume at once; once
    // started the countdown never comes back, not even when the resumed job
    // fails too.
    void resumeButtonEndsTheCountdown()
    {
        Panel f(recovery, job(7, "failed", {.recoverable = true}));
        f.resumeGives(8);
        // The first entry answers the read right after the resume, the second the tick one period
        // later, which is when the resumed job fails.
        f.statusSays({job(8, "importing", {.origin = autoOrigin}),
                      job(8, "failed", {.origin = autoOrigin, .recoverable = true})});
        f->start();
        QVERIFY(f->countdownActive());
        // The countdown is still running with 7 seconds left: for a recoverable job the button
        // works during it instead of showing the seconds.
        f.clock.advance(3 * second);
        QCOMPARE(f->headerTitle(), QStringLiteral("Vamos retomar seu catalogo"));
        QCOMPARE(f->onboardingButtonText(), QStringLiteral("Retomar recuperacao"));
        QVERIFY(f->onboardingButtonEnabled());

        f->pressOnboardingButton();
        QCOMPARE(f.resumes(), 1);
        QCOMPARE(f.service->recoverCall.args.first(), autoOrigin);
        QVERIFY(!f->isCountdownRunning());
        QCOMPARE(f->countdownSeconds(), 0);
        // Pressing the button uses up the automatic resume as well. This is what keeps the
        // countdown from starting when job 8 fails below.
        QVERIFY(f->autoRecoveryStarted());

        // The resumed job fails: the Failed state, no countdown.
        f.clock.advance(pollMs);
        QVERIFY(f->shownJob()->isFailed());
        QVERIFY(!f->countdownActive());
        QVERIFY(!f->isCountdownRunning());
        QVERIFY(f->hidingAllowed());
        QCOMPARE(f->onboardingButtonText(), QStringLiteral("Retomar recuperacao"));
        // Three times the countdown's length: a countdown started unseen would have resumed by now
        // and made the count 2.
        f.clock.advance(30 * second);
        QCOMPARE(f.resumes(), 1);
        QCOMPARE(f.escape(), QStringLiteral("close"));
    }

    // A followed job that fails before any resume brings the countdown (and
    // the automatic resume 10 s later).
    void followedJobFailingStartsTheCountdown()
    {
        Panel f(recovery, job(7, "importing"));
        f.resumeGives(8);
        f.statusSays({job(7, "importing"), job(7, "failed")});
        f->start();
        QCOMPARE(f.reads(), 1);
        QVERIFY(!f->countdownActive());
        QCOMPARE(f.escape(), QStringLiteral("close"));

        // This tick reads the failure. The countdown begins here with its full 10 seconds, not at
        // the panel's start, so the resume comes 13 seconds after the start.
        f.clock.advance(pollMs);
        QVERIFY(f->countdownActive());
        QVERIFY(f->isCountdownRunning());
        QCOMPARE(f->countdownSeconds(), 10);
        QCOMPARE(f.escape(), QStringLiteral("none"));
        // Brings the clock to one millisecond before the tenth step, so an early resume would be
        // caught; the millisecond after it must start exactly one.
        f.clock.advance(10 * second - 1);
        QCOMPARE(f.resumes(), 0);
        f.clock.advance(1);
        QCOMPARE(f.resumes(), 1);
        QCOMPARE(f.service->recoverCall.args.first(), autoOrigin);
    }

    // --- recovery: what a resume comes back with -------------------------------------

    void resumeOutcomes_data()
    {
        QTest::addColumn<OptionalJob>("resumed"); // none: the resume fails
        QTest::addColumn<QString>("title");
        QTest::addColumn<Overlay::Badge>("badge");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("escape");
        QTest::addColumn<qint64>("shownId");

        QTest::newRow("following") << OptionalJob(job(8, "downloading", {.origin = autoOrigin}))
                                   << "Estamos completando seu catalogo" << Overlay::Badge::SpinningRing
                                   << "Ocultar esta tela"
                                   << "close" << qint64(8);
        // A finished job leads to the preparation, not straight to the hand-over: the button
        // already has its final text, but Escape does nothing until the preparation is over.
        QTest::newRow("preparing") << OptionalJob(job(8, "finished", {.origin = autoOrigin}))
                                   << "Preparando catalogo..." << Overlay::Badge::PreparingRing
                                   << "Explorar seu catalogo"
                                   << "none" << qint64(8);
        QTest::newRow("failed, recoverable")
            << OptionalJob(job(8, "failed", {.origin = autoOrigin, .recoverable = true}))
            << "Vamos retomar seu catalogo" << Overlay::Badge::SpinningRing << "Retomar recuperacao"
            << "close" << qint64(8);
        // Without a resume to offer, the button turns into the one that hides the panel. The
        // automatic resume has been used by then, so no countdown holds the panel open.
        QTest::newRow("failed, not recoverable")
            << OptionalJob(job(8, "failed", {.origin = autoOrigin})) << "Vamos retomar seu catalogo"
            << Overlay::Badge::SpinningRing << "Ocultar esta tela"
            << "close" << qint64(8);
        // The controller holds no job after a refused resume: the initial
        // one shows again, with its resume button, and the panel may hide.
        QTest::newRow("error") << OptionalJob() << "Vamos retomar seu catalogo"
                               << Overlay::Badge::SpinningRing << "Retomar recuperacao"
                               << "close" << qint64(7);
    }
    void resumeOutcomes()
    {
        QFETCH(OptionalJob, resumed);
        QFETCH(QString, title);
        QFETCH(Overlay::Badge, badge);
        QFETCH(QString, button);
        QFETCH(QString, escape);
        QFETCH(qint64, shownId);

        Panel f(recovery, job(7, "failed", {.recoverable = true}));
        // Held so that the busy state between the press and the answer can be looked at; with an
        // immediate answer it would be over before the first check.
        f.service->recoverCall.holdAll();
        // In the error row this is an empty job, but the refused resume brings no id and so no
        // read asks for it.
        f.statusSays({resumed});
        f->start();
        f->pressOnboardingButton();

        // Resuming: busy, hiding allowed, the button disabled meanwhile.
        QVERIFY(f->busy());
        QVERIFY(f->hidingAllowed());
        QVERIFY(!f->onboardingButtonEnabled());
        // A second press while the first resume is on its way must not send another one.
        f->pressOnboardingButton();
        QCOMPARE(f.resumes(), 1);

        // The status read that follows an accepted id is answered at once, so the final state can
        // be checked right after this without moving the clock.
        if (resumed)
            f.service->recoverCall.last()->resolve(8);
        else
            f.service->recoverCall.last()->fail(QStringLiteral("Nada para retomar."),
                                                Failure::Kind::business);
        QVERIFY(!f->busy());
        QCOMPARE(f->headerTitle(), title);
        QCOMPARE(f->badge(), badge);
        QCOMPARE(f->onboardingButtonText(), button);
        QCOMPARE(f->shownJob()->id, shownId);
        QCOMPARE(f->errorText(), resumed ? QString() : QStringLiteral("Nada para retomar."));
        QVERIFY(!f->countdownActive());
        QCOMPARE(f.escape(), escape);
        // Even the finished job has not been handed over: that takes a press or Escape once the
        // catalog is ready.
        QCOMPARE(f.finishes.size(), 0);
    }

    // --- recovery: preparation and the hand-over --------------------------------------

    // A resumed job read "finished" more than once (the first read and the
    // tick after it) starts the 5 s preparation exactly once.
    void finishedJobPreparesOnce()
    {
        Panel f(recovery, job(7, "failed", {.recoverable = true}));
        f.resumeGives(8);
        const ImportJobModel done = job(8, "finished", {.origin = autoOrigin, .imported = 40});
        f.statusSays({done});
        f->start();
        f->pressOnboardingButton();
        // Begun by the read that follows the resume, so no tick has passed and the full 5 seconds
        // are still to come.
        QVERIFY(f->preparingCatalog());
        QCOMPARE(f->preparationSeconds(), 5);
        QCOMPARE(f->preparationText(), QStringLiteral("Preparando catalogo... 5s"));
        QVERIFY(f->preparationVisible());

        f.clock.advance(pollMs); // the tick reads "finished" again
        QCOMPARE(f.reads(), 2);
        // Three steps have passed, so 5 - 3 = 2 are left, and the ring shows (5 - 2) / 5 = 0.6.
        // Had the second finished read started the preparation again, the count would be back near
        // 5.
        QCOMPARE(f->preparationSeconds(), 2);
        QCOMPARE(f->ringValue(), 0.6);
        QCOMPARE(f->preparationProgress(), 0.6);
        QVERIFY(!f->onboardingButtonEnabled());
        QCOMPARE(f.escape(), QStringLiteral("none"));
        // Neither Escape nor the button may hand the job over while the catalog is being prepared.
        f->pressOnboardingButton();
        QCOMPARE(f.finishes.size(), 0);

        f.clock.advance(2 * second);
        QVERIFY(!f->preparingCatalog());
        QVERIFY(f->catalogPrepared());
        QVERIFY(!f->isPreparationRunning());
        QCOMPARE(f->preparationSeconds(), 0);
        QVERIFY(!f->preparationVisible());
        QCOMPARE(f->headerTitle(), QStringLiteral("Seu catalogo esta pronto"));
        QCOMPARE(f->badge(), Overlay::Badge::FinishedRing);
        QCOMPARE(f->ringValue(), 1.0);
        QCOMPARE(f->onboardingButtonText(), QStringLiteral("Explorar seu catalogo"));
        QVERIFY(f->onboardingButtonEnabled());
        // The following ended with the second read and the preparation with its last step, so a
        // ready panel waits for the user without a timer.
        QCOMPARE(f.clock.activeTimers(), 0);
        // The finished job was reported once.
        QCOMPARE(f.reported.count(done), 1);
    }

    // A panel that starts with a finished job prepares for 5 s, then the
    // button or Escape hands that job to the home.
    void readyHandsTheJobOver_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("explore button") << false;
        QTest::newRow("escape") << true;
    }
    void readyHandsTheJobOver()
    {
        QFETCH(bool, byEscape);
        // The imported count is set so that the comparison at the end tells this very job from one
        // rebuilt with only its id and status.
        const ImportJobModel done = job(7, "finished", {.imported = 120});
        Panel f(recovery, done);
        f.statusSays({done});
        f->start();
        QVERIFY(f->preparingCatalog());
        QCOMPARE(f->headerTitle(), QStringLiteral("Preparando catalogo..."));
        QCOMPARE(f->onboardingButtonText(), QStringLiteral("Explorar seu catalogo"));
        QVERIFY(!f->onboardingButtonEnabled());
        QCOMPARE(f.escape(), QStringLiteral("none"));

        // The last millisecond of the fifth second still belongs to the preparation; an earlier
        // end would allow a hand-over too soon.
        f.clock.advance(5 * second - 1);
        QVERIFY(f->preparingCatalog());
        f.clock.advance(1);
        QVERIFY(f->catalogPrepared());
        if (byEscape)
            QCOMPARE(f.escape(), QStringLiteral("finished"));
        else
            f->pressOnboardingButton();
        // The home gets the job exactly once, and no close request comes with it: the hand-over
        // takes the place of closing, so a listener must handle both signals.
        QCOMPARE(f.finishes, QList<ImportJobModel>{done});
        QCOMPARE(f.closes, 0);
    }

    // --- job reports -------------------------------------------------------------------

    // The home hears of the followed job once per (id, status, imported
    // count), the initial job first, after the first frame.
    void jobReportedOncePerSignature()
    {
        HeldFrames frames;
        Panel f(recovery, job(7, "importing"), &frames);
        // start() takes the first answer and the four ticks take the next four. The third repeats
        // the second and must stay silent; the fifth changes only the status and must be reported
        // although its count is still 25.
        f.statusSays({job(7, "importing"), job(7, "importing", {.imported = 10}),
                      job(7, "importing", {.imported = 10}), job(7, "importing", {.imported = 25}),
                      job(7, "finished", {.imported = 25}), job(7, "finished", {.imported = 25})});
        f->start();
        // The read made by start() has already reported the job, while the frame is still open.
        // When the frame ends, the initial job has the same signature and is not reported again.
        QCOMPARE(f.reportedCounts(), QList<qint64>{0});
        frames.finishFrame();
        QCOMPARE(frames.waits, 1);
        QCOMPARE(f.reportedCounts(), QList<qint64>{0}); // the initial job, not twice

        f.clock.advance(4 * pollMs);
        // The counts read are 0, 10, 10, 25 and 25. The repeated 10 is dropped, while the second
        // 25 stays because it comes with the finished status.
        QCOMPARE(f.reportedCounts(), (QList<qint64>{0, 10, 25, 25}));
        QCOMPARE(f.reported.last().status, QStringLiteral("finished"));
    }

    // Before the first frame nothing is reported; a panel gone before it is
    // never reported from.
    void initialJobWaitsForTheFirstFrame_data()
    {
        QTest::addColumn<bool>("disposedFirst");
        QTest::newRow("shown") << false;
        QTest::newRow("gone before the frame") << true;
    }
    void initialJobWaitsForTheFirstFrame()
    {
        QFETCH(bool, disposedFirst);
        HeldFrames frames;
        const ImportJobModel failed = job(7, "failed");
        // A failed job leads to the countdown, which reads nothing, so the wait for the frame is
        // the only way left for this job to be reported.
        Panel f(recovery, failed, &frames);
        f->start(); // the countdown: nothing read, nothing reported yet
        QVERIFY(f.reported.isEmpty());
        // Disposed but not destroyed: the wait is still open and goes on when the frame ends, so
        // the panel has to notice by itself that it is over.
        if (disposedFirst)
            f->dispose();
        frames.finishFrame();
        QCOMPARE(f.reported, disposedFirst ? QList<ImportJobModel>() : QList<ImportJobModel>{failed});
    }

    // --- manual mode ---------------------------------------------------------------------

    void manualReimport_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: nothing is sent
        QTest::newRow("trimmed") << "  http://lista.tv/get.php?username=a \n"
                                 << "http://lista.tv/get.php?username=a";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "  \n "
                               << "";
    }
    void manualReimport()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        Panel f(manual);
        // The manual panel loads the last import when it starts, unlike a recovery panel that is
        // counting down. Here there is none, so no card is shown and the re-import is free.
        f.statusSays({std::nullopt});
        f.service->scheduleCall.holdAll();
        f->start();
        QCOMPARE(f.reads(), 1);
        QVERIFY(!f->onboardingLook());
        QCOMPARE(f->headerTitle(), QStringLiteral("Importar lista M3U"));
        QCOMPARE(f->badge(), Overlay::Badge::Manual);
        QVERIFY(!f->hasShownJob());
        QVERIFY(f->reimportEnabled());
        QVERIFY(f->linkFieldEnabled());
        QVERIFY(f->hidingAllowed());

        // The text is set as typed, with its spaces and line break; the trimming is seen only in
        // what reaches the service.
        f->setLinkText(typed);
        f->reimport();
        // Blank text counts as empty after trimming. The button stays enabled in this case, so it
        // is the method that has to refuse.
        if (sent.isEmpty()) {
            QCOMPARE(f.service->scheduleCall.count(), 0);
            return;
        }
        QCOMPARE(f.service->scheduleCall.count(), 1);
        QCOMPARE(f.service->scheduleCall.args.first().origin, QStringLiteral("manual_reimport"));
        QCOMPARE(f.service->scheduleCall.args.first().url, sent);
        QCOMPARE(f.service->scheduleCall.tokens.first(), token);
        // Running: the field and the button wait, the button spins.
        QVERIFY(f->running());
        QVERIFY(!f->linkFieldEnabled());
        QVERIFY(!f->reimportEnabled());
        // The first import has not been answered yet: calling again must not schedule a second
        // one.
        f->reimport();
        QCOMPARE(f.service->scheduleCall.count(), 1);
    }

    // The server refuses the re-import: its message, no job, another try.
    void refusedReimport()
    {
        Panel f(manual);
        // A job is shown before the refusal, so the check after it proves that the attempt took
        // the card away and did not merely find none.
        f.statusSays({manualJob(3, "finished")});
        f.service->scheduleCall.answer = [](const auto &) {
            return IdReply::failing(QStringLiteral("Reimportacao bloqueada."), Failure::Kind::business);
        };
        f->start();
        QVERIFY(f->hasShownJob());
        f->setLinkText(QStringLiteral("http://lista"));
        f->reimport();
        QCOMPARE(f->errorText(), QStringLiteral("Reimportacao bloqueada."));
        QVERIFY(!f->hasShownJob());
        QVERIFY(f->reimportEnabled());
        // The link typed before is still there, so the second try goes out without typing it
        // again; the refusal must not leave the panel blocked.
        f->reimport();
        QCOMPARE(f.service->scheduleCall.count(), 2);
    }

    // A scheduled job whose first read failed is still on the server: no
    // second import starts until it has been read.
    void unreadScheduledJobBlocksAnotherImport()
    {
        Panel f(manual);
        int reads = 0;
        // Read 1 is the load and finds no job, read 2 is the first read of the new job 5 and
        // fails, read 3 is the tick that finds it pending.
        f.service->statusCall.answer = [&reads](const std::optional<qint64> &) {
            ++reads;
            if (reads == 2)
                return JobReply::failing(QStringLiteral("Sem conexao."));
            return JobReply::ready(reads == 1 ? OptionalJob() : OptionalJob(manualJob(5, "pending")));
        };
        f.service->scheduleCall.answer = [](const auto &) { return IdReply::ready(5); };
        f->start();
        f->setLinkText(QStringLiteral("http://lista"));
        f->reimport();
        QCOMPARE(f->errorText(), QStringLiteral("Sem conexao."));
        // No job can be shown, yet the panel counts as running because the id is known. If it
        // relied on a shown job, the button would be free and a second import could start.
        QVERIFY(f->running());
        QVERIFY(!f->reimportEnabled());
        f->reimport();
        QCOMPARE(f.service->scheduleCall.count(), 1);
        // The next tick reads job 5; that success shows the job and clears the error without the
        // user doing anything.
        f.clock.advance(pollMs);
        QCOMPARE(f->shownJob()->id, 5);
        QCOMPARE(f->errorText(), QString());
    }

    // The message depends on the permission first, then on the date: a readable date is shown, and
    // a missing or unreadable one falls back to the interval in days.
    void blockedReimport_data()
    {
        QTest::addColumn<ImportJobModel>("last");
        QTest::addColumn<QString>("text");
        // A date without a zone is taken as local time and keeps its hour. Read as UTC it would
        // show 05:05 in the zone set for these tests, so the fixed zone is what makes such a
        // mistake visible.
        QTest::newRow("next date, no zone")
            << manualJob(3, "finished", {.reimportAllowed = false, .nextAllowedAt = "2026-03-01 08:05:00"})
            << "Proxima reimportacao manual disponivel em 01/03/2026 08:05.";
        QTest::newRow("no date") << manualJob(3, "finished", {.reimportAllowed = false, .intervalDays = 7})
                                 << "Reimportacao manual disponivel a cada 7 dias.";
        QTest::newRow("unreadable date") << manualJob(
            3, "finished", {.reimportAllowed = false, .intervalDays = 30, .nextAllowedAt = "logo"})
                                         << "Reimportacao manual disponivel a cada 30 dias.";
        // A date alone blocks nothing: while the job allows the re-import, the text stays empty
        // and the date is ignored.
        QTest::newRow("allowed") << manualJob(3, "finished", {.nextAllowedAt = "2026-03-01 08:05:00"}) << "";
    }
    void blockedReimport()
    {
        QFETCH(ImportJobModel, last);
        QFETCH(QString, text);
        Panel f(manual);
        f.statusSays({last});
        f->start();
        QCOMPARE(f->blockedReimportText(), text);
        // The text and the button go together: the button is off exactly when there is a reason to
        // show.
        QCOMPARE(f->reimportEnabled(), text.isEmpty());
        // A link is typed so that an empty field cannot be the reason why nothing is sent.
        f->setLinkText(QStringLiteral("http://lista"));
        f->reimport();
        QCOMPARE(f.service->scheduleCall.count(), text.isEmpty() ? 1 : 0);
    }

    void manualResume_data()
    {
        QTest::addColumn<bool>("recoverable");
        QTest::newRow("recoverable") << true;
        QTest::newRow("not recoverable") << false;
    }
    void manualResume()
    {
        QFETCH(bool, recoverable);
        Panel f(manual);
        f.statusSays({manualJob(3, "failed", {.recoverable = recoverable})});
        f.service->recoverCall.holdAll();
        f->start();
        QVERIFY(!f->onboardingLook());
        QCOMPARE(f->statusTitle(), QStringLiteral("A ultima importacao foi interrompida."));
        QCOMPARE(f->manualResumeVisible(), recoverable);
        // Called even where its button is hidden: for a job that is not recoverable the method has
        // to do nothing by itself.
        f->resumeManualImport();
        QCOMPARE(f.resumes(), recoverable ? 1 : 0);
        if (!recoverable)
            return;
        QCOMPARE(f.service->recoverCall.args.first(), QStringLiteral("manual_recovery"));
        // Busy: the controller holds no job now, so no card and no button.
        QVERIFY(f->busy());
        QVERIFY(!f->hasShownJob());
        // The controller dropped the job when the resume began, so a second call finds nothing to
        // resume and sends nothing.
        f->resumeManualImport();
        QCOMPARE(f.resumes(), 1);
    }

    // A manual panel whose last job is an unfinished first import looks and
    // acts like the recovery panel, without countdown; a finished one keeps
    // the manual look.
    void manualPanelWithAnOnboardingJob_data()
    {
        QTest::addColumn<ImportJobModel>("last");
        QTest::addColumn<bool>("onboardingLook");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("origin"); // of the resume the button starts; empty: it closes
        QTest::newRow("running") << job(4, "importing") << true << "Ocultar esta tela"
                                 << "";
        QTest::newRow("failed, not recoverable") << job(4, "failed") << true << "Ocultar esta tela"
                                                 << "";
        // The button sends the origin of the onboarding recovery, although the panel is in manual
        // mode: the job decides this, not the mode.
        QTest::newRow("failed, recoverable")
            << job(4, "failed", {.recoverable = true}) << true << "Retomar recuperacao"
            << "onboarding_auto_recovery";
        // The empty button text says that this look has no such button; the manual title and card
        // are checked instead.
        QTest::newRow("finished") << job(4, "finished") << false << ""
                                  << "";
    }
    void manualPanelWithAnOnboardingJob()
    {
        QFETCH(ImportJobModel, last);
        QFETCH(bool, onboardingLook);
        QFETCH(QString, button);
        QFETCH(QString, origin);
        Panel f(manual);
        f.statusSays({last});
        f.service->recoverCall.holdAll();
        f->start();
        QCOMPARE(f->onboardingLook(), onboardingLook);
        // In recovery mode these failed jobs would start the 10 second countdown. In manual mode
        // the user opened the panel, so it must stay free to hide and must not resume by itself.
        QVERIFY(!f->countdownActive());
        QVERIFY(!f->isCountdownRunning());
        QVERIFY(f->hidingAllowed());
        QCOMPARE(f->onboardingButtonText(), button);
        if (!onboardingLook) {
            QCOMPARE(f->headerTitle(), QStringLiteral("Importar lista M3U"));
            QCOMPARE(f->statusTitle(), QStringLiteral("Catalogo concluido."));
            return;
        }
        QCOMPARE(f->badge(), Overlay::Badge::SpinningRing);
        // The manual look's own actions are not there.
        f->backToCatalog();
        // With a link in the field, only the onboarding look can be what stops the re-import.
        f->setLinkText(QStringLiteral("http://lista"));
        f->reimport();
        QCOMPARE(f.closes, 0);
        QCOMPARE(f.service->scheduleCall.count(), 0);

        // One button, two effects: it closes the panel while there is nothing to resume, and
        // otherwise starts the resume and leaves the panel open.
        f->pressOnboardingButton();
        if (origin.isEmpty()) {
            QCOMPARE(f.closes, 1);
            QCOMPARE(f.resumes(), 0);
        } else {
            QCOMPARE(f.closes, 0);
            QCOMPARE(f.service->recoverCall.args, QList<QString>{origin});
        }
        // Nothing in manual mode prepares a catalog or reports a job.
        QVERIFY(f.reported.isEmpty());
    }

    // A running import does not hold the manual panel: both the way back and Escape ask for a
    // close. Neither hands a job over, which is kept for a prepared catalog.
    void manualPanelLeaves()
    {
        Panel f(manual);
        f.statusSays({manualJob(3, "importing")});
        f->start();
        QVERIFY(f->running());
        QCOMPARE(f->statusTitle(), QStringLiteral("Importacao em andamento."));
        QCOMPARE(f->statusIcon(), QStringLiteral("cloud_sync"));
        f->backToCatalog();
        QCOMPARE(f.closes, 1);
        QCOMPARE(f.escape(), QStringLiteral("close"));
        QCOMPARE(f.finishes.size(), 0);
    }

    // --- the link field ----------------------------------------------------------------

    void linkField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty field takes the job's link") << ""
                                                          << "http://job/get.php";
        QTest::newRow("typed text stays") << "http://meu"
                                          << "http://meu";
    }
    void linkField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Panel f(manual);
        // Held so that the user's typing comes before the job does, which is the order in which an
        // answer could overwrite it.
        f.service->statusCall.holdAll();
        f->start();
        f->setLinkText(typed);
        // The job brings its own link. It may fill an empty field but must leave typed text alone,
        // even though it arrives later.
        f.service->statusCall.last()->resolve(
            manualJob(3, "importing", {.sourceUrl = QStringLiteral("http://job/get.php")}));
        QCOMPARE(f->linkText(), shown);
    }

    void initialJobFillsTheLink()
    {
        Panel f(recovery, job(7, "importing", {.sourceUrl = QStringLiteral("http://inicial")}));
        // No read is answered here, so the link can only have come from the initial job.
        f.service->statusCall.holdAll();
        f->start();
        QCOMPARE(f->linkText(), QStringLiteral("http://inicial"));
    }

    // The card's tone and icon follow the shown job.
    void statusCardLook_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<Overlay::StatusTone>("tone");
        QTest::addColumn<QString>("icon");
        QTest::newRow("finished") << "finished" << Overlay::StatusTone::Finished << "check";
        QTest::newRow("failed") << "failed" << Overlay::StatusTone::Failed << "support_agent";
        QTest::newRow("running") << "importing" << Overlay::StatusTone::Running << "cloud_sync";
    }
    void statusCardLook()
    {
        QFETCH(QString, status);
        QFETCH(Overlay::StatusTone, tone);
        QFETCH(QString, icon);
        Panel f(manual);
        f.statusSays({manualJob(2, status)});
        f->start();
        QCOMPARE(f->statusTone(), tone);
        QCOMPARE(f->statusIcon(), icon);
    }

    // --- the end ------------------------------------------------------------------------------

    // Gone mid-countdown, mid-resume, mid-following or mid-preparation:
    // nothing runs on, late answers change nothing, nothing is announced.
    void endLeavesNothingRunning_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("destroyed"); // else disposed
        // Each moment is tried both ways, because disposing leaves an object that can still be
        // called, while destroying leaves late answers with no panel at all.
        for (const char *moment : {"countdown", "resume", "following", "preparation"}) {
            QTest::addRow("%s, disposed", moment) << QString::fromLatin1(moment) << false;
            QTest::addRow("%s, destroyed", moment) << QString::fromLatin1(moment) << true;
        }
    }
    void endLeavesNothingRunning()
    {
        QFETCH(QString, moment);
        QFETCH(bool, destroyed);
        OptionalJob initial;
        if (moment == QLatin1String("following"))
            initial = job(7, "importing");
        else if (moment == QLatin1String("preparation"))
            initial = job(7, "finished");
        Panel f(recovery, initial);
        f.service->recoverCall.holdAll();
        if (moment == QLatin1String("following")) {
            // The fake answers long after this block: the count lives with it.
            auto answered = std::make_shared<int>(0);
            // The start's read is answered so that the following gets going, and the tick's read
            // stays open, which gives the test a late answer to deliver after the end.
            f.service->statusCall.answer = [answered](const std::optional<qint64> &) {
                return (*answered)++ == 0 ? JobReply::ready(job(7, "importing")) : JobReply::held();
            };
        } else {
            f.statusSays({initial});
        }
        f->start();
        // Each advance stops in the middle of something: 4 of the 10 countdown seconds, the resume
        // that the tenth second sends, the open read of the first tick, or 2 of the 5 preparation
        // seconds.
        if (moment == QLatin1String("countdown"))
            f.clock.advance(4 * second);
        else if (moment == QLatin1String("resume"))
            f.clock.advance(10 * second);
        else if (moment == QLatin1String("following"))
            f.clock.advance(pollMs);
        else
            f.clock.advance(2 * second);
        // Makes sure the test really interrupts something. During the resume there may be no
        // timer, only the call that has not been answered, hence the second condition.
        QVERIFY(f.clock.activeTimers() > 0 || f.service->recoverCall.count() == 1);
        // Counted just before the end, so that whatever the late answers or the passing minute add
        // would show as a difference.
        const int reads = f.reads();
        const int resumes = f.resumes();
        const auto reportedBefore = f.reported.size();
        QSignalSpy states(f.panel.get(), &Overlay::stateChanged);

        if (destroyed)
            f.panel.reset();
        else
            f->dispose();
        // Checked before the clock moves, so timers have to stop with the end itself and not at
        // their next tick.
        QCOMPARE(f.clock.activeTimers(), 0);
        // There is no call to answer unless a resume was sent. The late id 8 must lead neither to
        // a status read nor to a new following.
        if (f.service->recoverCall.last())
            f.service->recoverCall.last()->resolve(8);
        // Replies already answered are left alone; only the following moment has one still open.
        // It says finished, which on a live panel would start the preparation.
        if (f.service->statusCall.last() && !f.service->statusCall.last()->isSettled())
            f.service->statusCall.last()->resolve(job(7, "finished"));
        f.clock.advance(60 * second);
        QCOMPARE(f.clock.activeTimers(), 0);
        QCOMPARE(f.reads(), reads);
        QCOMPARE(f.resumes(), resumes);
        QCOMPARE(f.reported.size(), reportedBefore);
        QCOMPARE(f.closes, 0);
        QVERIFY(f.finishes.isEmpty());
        // Only a disposed panel can still be called; after the reset, f-> would go through a null
        // pointer.
        if (!destroyed) {
            QCOMPARE(states.count(), 0);
            // On a disposed panel the key and the button must do nothing, so a view that is slow
            // to go away cannot close or resume anything.
            f->escapePressed();
            f->pressOnboardingButton();
            QCOMPARE(f.closes, 0);
            QCOMPARE(f.resumes(), resumes);
        }
    }
};

// Runs the tests with a core application and no display. The application object is needed:
// finishFrame() has it process the events through which a completed wait resumes.
QTEST_GUILESS_MAIN(ImportOverlayControllerTest)
#include "tst_import_overlay_controller.moc"
