// The home screen's controller: the checks for an interrupted first import
// and the overlay they show (every state of its table and the moves between
// them), the refresh after a finished recovery, the scroll paging and the
// pinned header, the routes it opens and what their results patch, and its
// end, after which no late answer changes anything.

#include "support/CatalogFakes.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/home/CatalogCardController.h"
#include "controller/home/HomeScreenController.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using namespace telvora;
using namespace telvora::test;

namespace {

// The access token that sessionOf() puts in a session unless told otherwise. Tests compare the
// tokens recorded by the fake services with it, so a request sent under another session's token
// would show up.
const QString token = QStringLiteral("home-token");
// job() gives this one id to the jobs it makes, so two of them differ only in status and origin
// and count as the same import at different moments.
constexpr qint64 jobId = 7;
// The waits come from the watch's own constants, so the scripts keep hitting the exact edge
// (checkMs - 1 against checkMs) if a delay is changed.
constexpr int checkMs = ImportRecoveryWatch::checkDelayMs;
constexpr int tickMs = ImportRecoveryWatch::hiddenPeriodMs;

using JobReply = Reply<std::optional<ImportJobModel>>;

// Equal arguments give equal profiles, since the account id is fixed. That lets a test compare the
// profile sent to the server with a freshly built one.
ProfileModel profile(qint64 id, const QString &name)
{
    ProfileModel p;
    p.id = id;
    p.accountId = 1;
    p.name = name;
    return p;
}

// Only the selected profile and the access token vary, so a comparison of two of these sessions
// turns on those two alone. Without a selected profile the session still lists both profiles.
AuthSessionModel sessionOf(const std::optional<ProfileModel> &selected, const QString &accessToken = token)
{
    AuthSessionModel session;
    session.accessToken = accessToken;
    session.refreshToken = QStringLiteral("refresh");
    session.sessionKind = AuthSessionModel::subscriber;
    session.account.login = QStringLiteral("conta");
    session.profiles = {profile(1, QStringLiteral("Ana")), profile(2, QStringLiteral("Rui"))};
    session.selectedProfile = selected;
    return session;
}

// The default origin is one the home accepts for its recovery overlay. Pass a manual origin to
// build a job that it must ignore when reported.
ImportJobModel job(const QString &status, const QString &origin = ImportJobModel::originOnboardingInitial)
{
    ImportJobModel j;
    j.id = jobId;
    j.status = status;
    j.originContext = origin;
    return j;
}

// A home screen over fake services on a fake clock, in a navigator whose
// first route is that home.
struct ScreenFixture {
    // Members are destroyed in reverse order, so the clock outlives everything below it and the
    // screen, declared last, goes first. Timers, services and the navigator are therefore still
    // there while the controller shuts down.
    FakeClock clock;
    std::shared_ptr<FakeCatalogService> catalog = std::make_shared<FakeCatalogService>();
    std::shared_ptr<FakeTrendingService> trending = std::make_shared<FakeTrendingService>();
    std::shared_ptr<FakePlaybackService> playback = std::make_shared<FakePlaybackService>();
    std::shared_ptr<FakeImportService> import = std::make_shared<FakeImportService>();
    std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
    Navigator navigator;
    // Not owned here: it points at the route inside the navigator, and tests compare it with the
    // current route to tell whether the home was replaced or kept.
    NavigatorRoute *homeRoute = nullptr;
    AuthSessionModel session;
    std::unique_ptr<HomeScreenController> screen;

    // Builds the home without calling start(), so a test can first set the fakes' answers and
    // attach its spies. The same session goes to the controller and to the home route's
    // properties.
    explicit ScreenFixture(const std::optional<ProfileModel> &selected = profile(1, QStringLiteral("Ana")))
        : session(sessionOf(selected))
    {
        screen = std::make_unique<HomeScreenController>(
            HomeScreenController::Services{catalog, trending, playback, import, auth});
        screen->setSession(session);
        screen->setNavigator(&navigator);
        homeRoute = navigator.push(
            AppRoutes::home(), {{QStringLiteral("session"), QVariant::fromValue(session)}}, RouteOptions{});
    }

    // The answer stays in place for later list requests too, whatever their query. A test that
    // wants another second page must hold the calls or set a new answer after start().
    void firstPage(const QList<CatalogItemModel> &page)
    {
        catalog->listCall.answer = [page](const CatalogListQuery &) {
            return Reply<QList<CatalogItemModel>>::ready(page);
        };
    }
    // An empty value stands for a server with no pending import. The answer holds for later checks
    // as well, so a check that runs again finds the same job.
    void pendingFinds(const std::optional<ImportJobModel> &found)
    {
        import->pendingCall.answer = [found](const NoArgs &) { return JobReply::ready(found);
    };
} void statusSays(const std::optional<QString> &status)
{
    // No status means the server answers but knows no such job, which is different from a failed
    // request. Otherwise the answer is a job with the shared id and the given status.
    const std::optional<ImportJobModel> seen = status ? std::optional(job(*status)) : std::nullopt;
    import->statusCall.answer = [seen](const std::optional<qint64> &) { return JobReply::ready(seen);
};
} // namespace
// The replies that someone still waits on, answered now.
void answerWaiting(const std::optional<ImportJobModel> &found, const AuthSessionModel &renewed)
{
    // Calls nobody listens to any more are passed over. What gets through is an answer that a
    // still living waiter would act on, which is what the end-of-home test wants to provoke.
    for (const auto &reply : import->pendingCall.replies) {
        if (reply->isWaitedOn())
            reply->resolve(found);
    }
    for (const auto &reply : import->statusCall.replies) {
        if (reply->isWaitedOn())
            reply->resolve(found);
    }
    for (const auto &reply : auth->selectProfileCall.replies) {
        if (reply->isWaitedOn())
            reply->resolve(renewed);
    }
}
}
;

// The rows of the import overlay's table; the two hidden states are the
// "nothing shown" states after a dismissal.
enum class Row {
    // The order here is the index into the names in toString(), so a new row has to be added at
    // the same place in both.
    NothingShown,
    Manual,
    Recovery,
    HiddenMonitored,
    HiddenForGood,
    // A combination of flags that the controller must not reach. No data row expects it, so
    // landing here fails the comparison.
    OutsideTable,
};

// QCOMPARE finds this overload by argument lookup and prints the name on failure. It frees the
// returned text with delete[], which is why the name is copied with qstrdup() and not returned
// directly.
char *toString(Row row)
{
    static const char *const names[] = {"NothingShown",    "Manual",        "Recovery",
                                        "HiddenMonitored", "HiddenForGood", "OutsideTable"};
    return qstrdup(names[int(row)]);
}

// Works out the row from the public state alone, without overlayMode(), so that the test can check
// the mode against an independent reading of the same state.
Row rowOf(const HomeScreenController &s)
{
    const bool hasJob = s.recoveryJob().has_value();
    // Opening the manual overlay drops the recovery job, so both at once is a broken state. A
    // hidden job that is still watched may remain behind the manual overlay, and the row is then
    // still Manual.
    if (s.manualImportVisible())
        return hasJob ? Row::OutsideTable : Row::Manual;
    // A job held for display excludes both a dismissal and a hidden job id. If either is set, the
    // job would be shown and hidden at the same time.
    if (hasJob)
        return !s.recoveryDismissed() && !s.importWatch()->hiddenJobId() ? Row::Recovery : Row::OutsideTable;
    if (!s.recoveryDismissed())
        return Row::NothingShown;
    // Dismissed with nothing on show: the hidden id alone tells whether the watch may still bring
    // the recovery back or the dismissal is final.
    return s.importWatch()->hiddenJobId() ? Row::HiddenMonitored : Row::HiddenForGood;
}

// Both hidden rows, NothingShown and OutsideTable share None, so the mode alone can't tell them
// apart. That is why the table test compares the row as well.
HomeScreenController::OverlayMode modeOf(Row row)
{
    switch (row) {
    case Row::Manual: return HomeScreenController::OverlayMode::Manual;
    case Row::Recovery: return HomeScreenController::OverlayMode::Recovery;
    default: return HomeScreenController::OverlayMode::None;
    }
}

using ScreenStep = std::function<void(ScreenFixture &)>;

// Joins steps into one that runs them in order. The result is a step itself, so a prepared script
// such as runningHidden can be the first element of a longer one.
ScreenStep steps(std::initializer_list<ScreenStep> list)
{
    // The list is copied into the closure because the array behind an initializer_list is gone by
    // the time the script runs.
    return [all = QList<ScreenStep>(list)](ScreenFixture &f) {
        for (const ScreenStep &step : all)
            step(f);
    };
}

// start() with the server's answer to the first check.
ScreenStep startFinding(const std::optional<ImportJobModel> &found)
{
    // The answer is set before start(), but the check only goes out once the clock has moved by
    // checkMs. A script that ends before that has asked nothing.
    return [found](ScreenFixture &f) {
        f.pendingFinds(found);
        f.screen->start();
    };
}
// The check is answered with an error instead of an empty result; the table expects both to end in
// the same row.
ScreenStep startFailing()
{
    return [](ScreenFixture &f) {
        f.import->pendingCall.answer = [](const NoArgs &) {
            return JobReply::failing(QStringLiteral("Sem conexao com o servidor."));
        };
        f.screen->start();
    };
}
// The check's request stays open once sent, so a script can change the screen in between and then
// settle it with pendingAnswers().
ScreenStep startHolding()
{
    return [](ScreenFixture &f) {
        f.import->pendingCall.holdAll();
        f.screen->start();
    };
}
// Moves the fake clock only, so a script can cover a minute without the test taking that long.
ScreenStep wait(int ms)
{
    return [ms](ScreenFixture &f) { f.clock.advance(ms); };
}
ScreenStep showManual()
{
    return [](ScreenFixture &f) { f.screen->showManualImportOverlay(); };
}
ScreenStep hideManual()
{
    return [](ScreenFixture &f) { f.screen->hideManualImportOverlay(); };
}
ScreenStep hideRecovery()
{
    return [](ScreenFixture &f) { f.screen->hideImportRecoveryOverlay(); };
}
// Stands for the recovery overlay handing a job back to the home, in the QVariant form.
ScreenStep report(const ImportJobModel &reported)
{
    return [reported](ScreenFixture &f) {
        f.screen->updateOnboardingRecoveryJob(QVariant::fromValue(reported));
    };
}
// Changes what later status requests get. A request already on its way keeps its own reply, so
// this has to come before the tick that should see it.
ScreenStep statusSays(const std::optional<QString> &status)
{
    return [status](ScreenFixture &f) { f.statusSays(status); };
}
ScreenStep statusFails()
{
    return [](ScreenFixture &f) {
        f.import->statusCall.answer = [](const std::optional<qint64> &) {
            return JobReply::failing(QStringLiteral("Servidor indisponivel no momento."));
        };
    };
}
// Status requests stay unanswered from here on, until statusAnswers() settles one of them by its
// number.
ScreenStep statusHeld()
{
    return [](ScreenFixture &f) { f.import->statusCall.holdAll(); };
}
// Settles the newest check, so a check must already be out: startHolding() and wait(checkMs) come
// first.
ScreenStep pendingAnswers(const std::optional<ImportJobModel> &found)
{
    return [found](ScreenFixture &f) { f.import->pendingCall.last()->resolve(found); };
}
// `call` counts from 0 in the order the requests were made, and that request must exist by now.
ScreenStep statusAnswers(int call, const QString &status)
{
    return [call, status](ScreenFixture &f) { f.import->statusCall.replies.at(call)->resolve(job(status)); };
}

// A running job's recovery shown and then hidden: monitored from here on.
const ScreenStep runningHidden = steps(
    {startFinding(job(QStringLiteral("running"))), wait(checkMs), hideRecovery()});
// A finished job has nothing left to watch, so hiding it ends in HiddenForGood, where
// runningHidden ends in HiddenMonitored. Both scripts keep no state and can be used by many rows.
const ScreenStep finishedHidden = steps(
    {startFinding(job(QStringLiteral("finished"))), wait(checkMs), hideRecovery()});

} // namespace

// Qt Test stores column values in its data table by metatype. The declaration must stand at global
// scope, outside the namespace above, and before the first addColumn() or QFETCH() of the type.
Q_DECLARE_METATYPE(ScreenStep)
Q_DECLARE_METATYPE(Row)

class HomeScreenControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests and takes the rows of a test from the slot with the
    // same name plus "_data". Renaming one of a pair without the other cuts the test off from its
    // rows.
    void importOverlay_data();
    void importOverlay();
    void finishedWhileManualOpenComesBackAfter();
    void overlayNotifiesOnce();
    void refreshAfterRecovery_data();
    void refreshAfterRecovery();
    void refreshRunsOnceUntilNewJob();
    void endsWithItsHome_data();
    void endsWithItsHome();

    void pagingNearTheEnd();
    void headerPinned_data();
    void headerPinned();
    void headerUnpinsScrollingBack();
    void bannerInViewFollowsScrollAndRoutes();
    void bannerAndFiltersTarget();
    void scrollHeldUntilTheListIsIn();
    void chipsClearSearchField_data();
    void chipsClearSearchField();
    void openTitle_data();
    void openTitle();
    void oneRouteAtATime();
    void playContinueWatching_data();
    void playContinueWatching();
    void onePlayAtATime();
    void playEndsWithItsHome();
    void trendingTitleIsNotAwaited();
    void continueRowShowsFavoriteOverrides();
};

// Each row is a script followed by the state it must leave. The two numbers at the end count the
// requests since the fixture was made, so they also catch a check or a tick that should not have
// happened.
void HomeScreenControllerTest::importOverlay_data()
{
    QTest::addColumn<ScreenStep>("script");
    QTest::addColumn<Row>("row");
    QTest::addColumn<QString>("jobStatus"); // of the recovery job; empty: none
    QTest::addColumn<bool>("hidden");       // the hidden job id is the job's
    QTest::addColumn<int>("pendingAsks");
    QTest::addColumn<int>("statusAsks");

    const QString running = QStringLiteral("running");
    const QString finished = QStringLiteral("finished");
    const QString failed = QStringLiteral("failed");

    // The first check, 4 s after start().
    QTest::newRow("nothing found, no retry")
        << steps({startFinding(std::nullopt), wait(60000)}) << Row::NothingShown << "" << false << 1 << 0;
    // A minute holds fifteen waits of 4 s, so a retry at that pace would raise the count above 1.
    QTest::newRow("check failed, no retry")
        << steps({startFailing(), wait(60000)}) << Row::NothingShown << "" << false << 1 << 0;
    // One millisecond short of the delay: the job is there to be found, but no request has gone
    // out.
    QTest::newRow("not asked before 4 s") << steps({startFinding(job(running)), wait(checkMs - 1)})
                                          << Row::NothingShown << "" << false << 0 << 0;
    QTest::newRow("running job found")
        << steps({startFinding(job(running)), wait(checkMs)}) << Row::Recovery << running << false << 1 << 0;
    QTest::newRow("finished job found") << steps({startFinding(job(finished)), wait(checkMs)})
                                        << Row::Recovery << finished << false << 1 << 0;

    // The manual overlay wins, drops the recovery and holds the checks back.
    QTest::newRow("manual over recovery") << steps({startFinding(job(running)), wait(checkMs), showManual()})
                                          << Row::Manual << "" << false << 1 << 0;
    // The check comes due while the manual overlay is open and asks nothing at all; it isn't asked
    // and then thrown away.
    QTest::newRow("manual open at the check")
        << steps({startFinding(job(running)), showManual(), wait(checkMs)}) << Row::Manual << "" << false << 0
        << 0;
    // Closing the overlay starts a new full wait, after which the skipped check is made. It is the
    // first request, hence 1 and not 2.
    QTest::newRow("manual closed, asked 4 s later")
        << steps({startFinding(job(running)), showManual(), wait(checkMs), hideManual(), wait(checkMs)})
        << Row::Recovery << running << false << 1 << 0;
    // The check skipped while the overlay was open does not run at the moment of closing, nor 3999
    // ms later.
    QTest::newRow("manual closed, not before 4 s")
        << steps({startFinding(job(running)), showManual(), wait(checkMs), hideManual(), wait(checkMs - 1)})
        << Row::NothingShown << "" << false << 0 << 0;
    // The last step ends 1000 + 3999 = 4999 ms after start(), past the first deadline of 4000.
    // Nothing was asked, so the overlay's closing replaced the old wait and didn't just pause it.
    QTest::newRow("manual closed before the first check restarts its wait")
        << steps({startFinding(job(running)), wait(1000), showManual(), hideManual(), wait(checkMs - 1)})
        << Row::NothingShown << "" << false << 0 << 0;
    // The request was sent before the overlay opened and can't be taken back, so it counts as 1,
    // but the job it brings is dropped.
    QTest::newRow("manual opened while the check waits for the server")
        << steps({startHolding(), wait(checkMs), showManual(), pendingAnswers(job(running))}) << Row::Manual
        << "" << false << 1 << 0;

    // Hiding the recovery.
    QTest::newRow("running recovery hidden") << runningHidden << Row::HiddenMonitored << "" << true << 1 << 0;
    // Unlike a running job, a finished one leaves no hidden id behind, so nothing will be asked
    // about it again.
    QTest::newRow("finished recovery hidden")
        << finishedHidden << Row::HiddenForGood << "" << false << 1 << 0;
    // A failed job counts as ended too: hiding it starts no watch.
    QTest::newRow("failed recovery hidden")
        << steps({startFinding(job(failed)), wait(checkMs), hideRecovery()}) << Row::HiddenForGood << ""
        << false << 1 << 0;
    // Hiding sets the dismissal even when there is no job, which moves the state from NothingShown
    // to HiddenForGood.
    QTest::newRow("hidden with nothing shown")
        << steps({startFinding(std::nullopt), wait(checkMs), hideRecovery()}) << Row::HiddenForGood << ""
        << false << 1 << 0;
    // The dismissal came before the job was known. The late answer neither shows the job nor
    // starts a watch on it, although it is running.
    QTest::newRow("hidden while the check waits for the server")
        << steps({startHolding(), wait(checkMs), hideRecovery(), pendingAnswers(job(running))})
        << Row::HiddenForGood << "" << false << 1 << 0;

    // The hidden job, asked for every 3 s.
    QTest::newRow("hidden job still running") << steps({runningHidden, statusSays(running), wait(3 * tickMs)})
                                              << Row::HiddenMonitored << "" << true << 1 << 3;
    // An answer without a job is no proof that the job ended, so the watch keeps its id and asks
    // on each of the three ticks.
    QTest::newRow("hidden job unknown to the server")
        << steps({runningHidden, statusSays(std::nullopt), wait(3 * tickMs)}) << Row::HiddenMonitored << ""
        << true << 1 << 3;
    // A failed read is treated like one that brought no news: the next tick simply asks again.
    QTest::newRow("status requests fail, the monitor goes on")
        << steps({runningHidden, statusFails(), wait(3 * tickMs)}) << Row::HiddenMonitored << "" << true << 1
        << 3;
    // One read at a time: a slow answer could otherwise land after a newer one.
    QTest::newRow("no tick asks while a read is on its way")
        << steps({runningHidden, statusHeld(), wait(3 * tickMs)}) << Row::HiddenMonitored << "" << true << 1
        << 1;
    // The finished job returns as the shown recovery, and its hidden id is cleared in the same
    // move. Keeping both would be OutsideTable.
    QTest::newRow("hidden job finishes: recovery back")
        << steps({runningHidden, statusSays(finished), wait(tickMs)}) << Row::Recovery << finished << false
        << 1 << 1;
    // Four ticks pass but only the first one asks, since the finished answer stopped the watch.
    QTest::newRow("hidden job finished: no more asks")
        << steps({runningHidden, statusSays(finished), wait(4 * tickMs)}) << Row::Recovery << finished
        << false << 1 << 1;
    // A failure seen by the watch ends it as well, but brings no overlay back: the user has
    // already dismissed this job.
    QTest::newRow("hidden job fails: hidden for good")
        << steps({runningHidden, statusSays(failed), wait(4 * tickMs)}) << Row::HiddenForGood << "" << false
        << 1 << 1;
    // The first tick asks, the second finds that read open and skips. The finished answer then
    // shows the recovery, hiding it is final, and two more ticks ask nothing, so the count stays
    // 1.
    QTest::newRow("a slow read's answer ends the watch")
        << steps({runningHidden, statusHeld(), wait(2 * tickMs), statusAnswers(0, finished), hideRecovery(),
                  wait(2 * tickMs)})
        << Row::HiddenForGood << "" << false << 1 << 1;
    // Tick one asks, tick two is skipped, the answer says running and tick three asks again: 2
    // requests in three ticks.
    QTest::newRow("ticks go on once the slow read has come")
        << steps({runningHidden, statusHeld(), wait(2 * tickMs), statusAnswers(0, running), wait(tickMs)})
        << Row::HiddenMonitored << "" << true << 1 << 2;

    // After hiding, closing the manual overlay brings no recovery back.
    QTest::newRow("manual over a hidden job")
        << steps({runningHidden, statusSays(running), showManual()}) << Row::Manual << "" << true << 1 << 0;
    // The 4 s waited hold one 3 s tick, so the watch asks once. The pending count stays at the 1
    // from the script's own start: with a hidden job no new check is planned.
    QTest::newRow("monitored: no check after the manual overlay")
        << steps({runningHidden, statusSays(running), showManual(), hideManual(), wait(checkMs)})
        << Row::HiddenMonitored << "" << true << 1 << 1;
    // The dismissal outlives the manual overlay, so closing it does not start the wait for a check
    // as it does when nothing was dismissed.
    QTest::newRow("hidden for good: no check after the manual overlay")
        << steps({finishedHidden, showManual(), hideManual(), wait(checkMs)}) << Row::HiddenForGood << ""
        << false << 1 << 0;

    // Jobs the recovery overlay reports.
    for (const QLatin1String origin :
         {ImportJobModel::originOnboardingInitial, ImportJobModel::originOnboardingRecovery,
          ImportJobModel::originOnboardingAutoRecovery}) {
        // These origins belong to the first import, so a job reported with one of them is shown
        // even though the check had found nothing.
        QTest::addRow("reported job of %s", origin.data())
            << steps({startFinding(std::nullopt), wait(checkMs), report(job(running, origin))})
            << Row::Recovery << running << false << 1 << 0;
    }
    for (const QLatin1String origin :
         {ImportJobModel::originManualReimport, ImportJobModel::originManualRecovery}) {
        // Imports started by hand are not the recovery overlay's business, and a report of one
        // leaves the screen as it was.
        QTest::addRow("reported job of %s ignored", origin.data())
            << steps({startFinding(std::nullopt), wait(checkMs), report(job(running, origin))})
            << Row::NothingShown << "" << false << 1 << 0;
    }
    // The report has the shown job's id, so it replaces that job's data in place and the overlay
    // stays open with the new status.
    QTest::newRow("reported progress of the shown job")
        << steps({startFinding(job(running)), wait(checkMs), report(job(finished))}) << Row::Recovery
        << finished << false << 1 << 0;
}

// The row is checked first, then the parts it was read from. If the row is wrong, the test stops
// there with its name printed, which says more than a single flag.
void HomeScreenControllerTest::importOverlay()
{
    QFETCH(ScreenStep, script);
    QFETCH(Row, row);
    QFETCH(QString, jobStatus);
    QFETCH(bool, hidden);
    QFETCH(int, pendingAsks);
    QFETCH(int, statusAsks);

    ScreenFixture f;
    script(f);
    const HomeScreenController &s = *f.screen;

    QCOMPARE(rowOf(s), row);
    QCOMPARE(s.overlayMode(), modeOf(row));
    QCOMPARE(s.recoveryJob() ? s.recoveryJob()->status : QString(), jobStatus);
    if (s.recoveryJob())
        QCOMPARE(s.recoveryJob()->id, jobId);
    // The value for QML must be invalid when there is no job, not a valid value holding an empty
    // job.
    QCOMPARE(s.recoveryJobValue().isValid(), !jobStatus.isEmpty());
    QCOMPARE(s.importWatch()->hiddenJobId(), hidden ? std::optional(jobId) : std::nullopt);
    // The id and the running watch go together: an id without a watch would never be resolved, and
    // a watch without an id would have nothing to ask for.
    QCOMPARE(s.importWatch()->isHiddenJobWatched(), hidden);
    QCOMPARE(f.import->pendingCall.count(), pendingAsks);
    QCOMPARE(f.import->statusCall.count(), statusAsks);
    // Requests from both kinds of call are checked together; a row without requests passes these
    // loops trivially, and the counts above cover it.
    for (const QString &sent : f.import->pendingCall.tokens + f.import->statusCall.tokens)
        QCOMPARE(sent, token);
    for (const std::optional<qint64> &asked : f.import->statusCall.args)
        QCOMPARE(asked, std::optional(jobId));
}

void HomeScreenControllerTest::finishedWhileManualOpenComesBackAfter()
{
    // The manual overlay wins while it shows; the job that finished meanwhile
    // is the recovery shown once it closes.
    ScreenFixture f;
    // Ends with a watched job, so the single tick below is enough for the finished answer to
    // arrive behind the manual overlay.
    runningHidden(f);
    f.statusSays(QStringLiteral("finished"));
    f.screen->showManualImportOverlay();
    f.clock.advance(tickMs);
    QCOMPARE(f.screen->overlayMode(), HomeScreenController::OverlayMode::Manual);
    // The watch has ended although nothing of the job is visible yet, so the controller itself
    // must remember the finished job until the overlay closes.
    QVERIFY(!f.screen->importWatch()->isHiddenJobWatched());
    // Any check after the closing would now find nothing. The recovery shown below can then only
    // be the job that was remembered.
    f.pendingFinds(std::nullopt);
    f.screen->hideManualImportOverlay();
    f.clock.advance(checkMs);
    QCOMPARE(f.screen->overlayMode(), HomeScreenController::OverlayMode::Recovery);
    QCOMPARE(f.screen->recoveryJob()->status, QStringLiteral("finished"));
    // The return of the job also takes back the earlier dismissal; otherwise rowOf() would call
    // this state OutsideTable.
    QVERIFY(!f.screen->recoveryDismissed());
}

void HomeScreenControllerTest::overlayNotifiesOnce()
{
    ScreenFixture f;
    f.pendingFinds(job(QStringLiteral("running")));
    f.screen->start();
    // The spies are attached after start(), so the counts below hold only what the check and the
    // later calls emit.
    QSignalSpy mode(f.screen.get(), &HomeScreenController::overlayModeChanged);
    QSignalSpy jobs(f.screen.get(), &HomeScreenController::recoveryJobChanged);

    f.clock.advance(checkMs);
    QCOMPARE(mode.count(), 1);
    QCOMPARE(jobs.count(), 1);
    // The same job with the same status is no change and must stay silent.
    f.screen->updateOnboardingRecoveryJob(job(QStringLiteral("running")));
    QCOMPARE(jobs.count(), 1);
    // Only the job's data changes here. The overlay is already in Recovery, so a mode signal would
    // announce nothing.
    f.screen->updateOnboardingRecoveryJob(job(QStringLiteral("importing")));
    QCOMPARE(mode.count(), 1);
    QCOMPARE(jobs.count(), 2);
    // One call changes both: the mode goes to Manual and the recovery job is dropped, so each
    // signal is emitted once more.
    f.screen->showManualImportOverlay();
    QCOMPARE(mode.count(), 2);
    QCOMPARE(jobs.count(), 3);
    // The job was already gone, so closing changes the mode alone.
    f.screen->hideManualImportOverlay();
    QCOMPARE(mode.count(), 3);
    QCOMPARE(jobs.count(), 3);
}

// The home is replaced only when there is a profile to renew and the server renews it. In the last
// row no request can be made, so `renewed` has no influence there.
void HomeScreenControllerTest::refreshAfterRecovery_data()
{
    QTest::addColumn<bool>("hasProfile");
    QTest::addColumn<bool>("renewed");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("profile renewed: a new home") << true << true << true;
    QTest::newRow("renewal failed: the home stays") << true << false << false;
    QTest::newRow("no profile: the home stays") << false << false << false;
}

void HomeScreenControllerTest::refreshAfterRecovery()
{
    QFETCH(bool, hasProfile);
    QFETCH(bool, renewed);
    QFETCH(bool, replaced);

    // The second profile is selected and not the first, so a renewal that simply took the first in
    // the list would be noticed.
    ScreenFixture f(hasProfile ? std::optional(profile(2, QStringLiteral("Rui"))) : std::nullopt);
    const AuthSessionModel renewedSession = sessionOf(profile(2, QStringLiteral("Rui")),
                                                      QStringLiteral("new-token"));
    if (renewed) {
        f.auth->selectProfileCall.answer = [renewedSession](const ProfileModel &) {
            return Reply<AuthSessionModel>::ready(renewedSession);
        };
    } else {
        // Even a failure that says the session expired must leave the routes alone.
        f.auth->selectProfileCall.answer = [](const ProfileModel &) {
            return Reply<AuthSessionModel>::failing(QStringLiteral("Sessao expirada."),
                                                    Failure::Kind::sessionExpired);
        };
    }
    // The page of titles is needed twice: to have one to open, and because the header does not pin
    // over an empty list.
    f.firstPage(itemPage(1, 48));
    f.screen->start();
    // A title page open above the home, the header pinned.
    f.screen->openTitle(f.screen->catalog()->items().first());
    QCOMPARE(f.navigator.depth(), 2);
    const NavigatorRoute *titleRoute = f.navigator.currentRoute();
    // Far past the pin point of 630, which is the header's offset of 700 less the 70 of the title
    // bar.
    f.screen->pageScrolled(1000, 100000, 700.0);
    QVERIFY(f.screen->headerPinned());

    QSignalSpy clear(f.screen.get(), &HomeScreenController::searchFieldClearRequested);
    QSignalSpy toTop(f.screen.get(), &HomeScreenController::scrollToTopRequested);
    f.screen->refreshHomeAfterOnboardingRecoveryFinished();

    QCOMPARE(clear.count(), 1);
    QCOMPARE(toTop.count(), 1);
    QVERIFY(!f.screen->headerPinned());
    // The measured offset is forgotten as well. If it stayed, a later scroll without a measure
    // could pin the header by a position from before the refresh.
    QVERIFY(!f.screen->lastHeaderOffset());
    QCOMPARE(f.auth->selectProfileCall.args,
             hasProfile ? QList<ProfileModel>{profile(2, QStringLiteral("Rui"))} : QList<ProfileModel>{});
    if (replaced) {
        // The replacement comes once the refresh's task has ended.
        QCOMPARE(f.navigator.depth(), 2);
        // The replacement needs the event loop, which this macro keeps running while it waits.
        // Both the title page and the old home are then gone, leaving a depth of 1.
        QTRY_COMPARE(f.navigator.depth(), 1);
        const NavigatorRoute *home = f.navigator.currentRoute();
        QVERIFY(home != f.homeRoute);
        QCOMPARE(home->screen().toUrl(), AppRoutes::home());
        QCOMPARE(home->properties().value(QStringLiteral("session")).value<AuthSessionModel>(),
                 renewedSession);
    } else {
        QCOMPARE(f.navigator.depth(), 2);
        // A home that stays must be the very same route, with the title page above it untouched,
        // not an equal new one.
        QCOMPARE(f.navigator.routeAt(0), f.homeRoute);
        QCOMPARE(f.navigator.currentRoute(), titleRoute);
    }
}

void HomeScreenControllerTest::refreshRunsOnceUntilNewJob()
{
    ScreenFixture f;
    // A failing renewal keeps this home alive, so the same controller can be asked to refresh
    // again and again.
    f.auth->selectProfileCall.answer = [](const ProfileModel &) {
        return Reply<AuthSessionModel>::failing(QStringLiteral("Sem conexao com o servidor."));
    };
    f.pendingFinds(job(QStringLiteral("running")));
    f.screen->start();
    f.clock.advance(checkMs);
    QSignalSpy clear(f.screen.get(), &HomeScreenController::searchFieldClearRequested);
    QSignalSpy toTop(f.screen.get(), &HomeScreenController::scrollToTopRequested);

    f.screen->refreshHomeAfterOnboardingRecoveryFinished();
    QVERIFY(f.screen->refreshedAfterRecovery());
    // The second call does nothing, although the first one's renewal failed: what counts is that a
    // refresh was begun.
    f.screen->refreshHomeAfterOnboardingRecoveryFinished();
    QCOMPARE(clear.count(), 1);
    QCOMPARE(toTop.count(), 1);
    QCOMPARE(f.auth->selectProfileCall.count(), 1);

    // A job the monitor sees finish is no new one.
    f.screen->hideImportRecoveryOverlay();
    // The hidden job was running and is therefore watched. Its finished answer brings the recovery
    // back without going through a check, which is why the refresh stays used up.
    f.statusSays(QStringLiteral("finished"));
    f.clock.advance(tickMs);
    QCOMPARE(f.screen->overlayMode(), HomeScreenController::OverlayMode::Recovery);
    f.screen->refreshHomeAfterOnboardingRecoveryFinished();
    QCOMPARE(clear.count(), 1);

    // A newly found pending job lets it run again.
    f.screen->showManualImportOverlay();
    // Opening and closing the manual overlay drops the shown job and starts a new wait. The check
    // then finds a job with the same id as before, so it is the finding that frees the refresh,
    // not a new id.
    f.screen->hideManualImportOverlay();
    f.clock.advance(checkMs);
    QCOMPARE(f.import->pendingCall.count(), 2);
    QVERIFY(!f.screen->refreshedAfterRecovery());
    f.screen->refreshHomeAfterOnboardingRecoveryFinished();
    QCOMPARE(clear.count(), 2);
    QCOMPARE(toTop.count(), 2);
    QCOMPARE(f.auth->selectProfileCall.count(), 2);
}

void HomeScreenControllerTest::endsWithItsHome_data()
{
    QTest::addColumn<ScreenStep>("before");
    QTest::addColumn<bool>("destroyed");

    // Leaves a renewal open. If its answer were still used after the end, it would put a new home
    // in the navigator.
    const ScreenStep renewing = [](ScreenFixture &f) {
        f.auth->selectProfileCall.holdAll();
        f.screen->start();
        f.screen->refreshHomeAfterOnboardingRecoveryFinished();
        QCOMPARE(f.auth->selectProfileCall.count(), 1);
    };
    // One state for each thing the controller can be waiting on: its two timers and its three
    // kinds of request. Each runs twice, once with dispose() and once with the object deleted.
    const QList<QPair<const char *, ScreenStep>> states = {
        {"first check due", startFinding(job(QStringLiteral("running")))},
        {"check waiting for the server", steps({startHolding(), wait(checkMs)})},
        {"hidden job monitored", steps({runningHidden, statusSays(QStringLiteral("finished"))})},
        {"status waiting for the server", steps({runningHidden, statusHeld(), wait(tickMs)})},
        {"renewal waiting for the server", renewing},
    };
    for (const auto &[name, before] : states) {
        QTest::addRow("disposed, %s", name) << before << false;
        QTest::addRow("destroyed, %s", name) << before << true;
    }
}

void HomeScreenControllerTest::endsWithItsHome()
{
    QFETCH(ScreenStep, before);
    QFETCH(bool, destroyed);

    ScreenFixture f;
    // Used by the renewal state, whose script calls start() without setting an answer for the
    // check. The scripts that start the screen through startFinding() or startHolding() replace
    // it.
    f.pendingFinds(job(QStringLiteral("running")));
    before(f);
    const Row rowBefore = rowOf(*f.screen);
    const int pendingAsks = f.import->pendingCall.count();
    const int statusAsks = f.import->statusCall.count();
    // Optional because a spy needs a living object, and in the destroyed rows there is none.
    std::optional<NotifySpy> notified;

    if (destroyed) {
        f.screen.reset();
    } else {
        f.screen->dispose();
        QVERIFY(f.screen->isDisposed());
        QVERIFY(!f.screen->importWatch()->isCheckPending());
        QVERIFY(!f.screen->importWatch()->isHiddenJobWatched());
        // Attached after dispose(), so signals sent while disposing are not counted, only those
        // that come later.
        notified.emplace(f.screen.get());
    }
    // Every late answer would show a finished recovery or a new home.
    f.answerWaiting(job(QStringLiteral("finished")),
                    sessionOf(profile(2, QStringLiteral("Rui")), QStringLiteral("x")));
    f.statusSays(QStringLiteral("finished"));
    // A minute covers fifteen check delays and twenty ticks of the watch, so a timer left running
    // would ask at least once.
    f.clock.advance(60000);

    QCOMPARE(f.import->pendingCall.count(), pendingAsks);
    QCOMPARE(f.import->statusCall.count(), statusAsks);
    QCOMPARE(f.navigator.depth(), 1);
    QCOMPARE(f.navigator.currentRoute(), f.homeRoute);
    if (!destroyed) {
        QCOMPARE(notified->count(), 0);
        // The overlay's state is frozen at the end and not reset: a recovery or hidden job from
        // before dispose() still reads the same.
        QCOMPARE(rowOf(*f.screen), rowBefore);
    }
}

void HomeScreenControllerTest::pagingNearTheEnd()
{
    ScreenFixture f;
    f.firstPage(itemPage(1, 48));
    f.screen->pageScrolled(4900, 5000, QVariant()); // not started: nothing
    QCOMPARE(f.catalog->listCall.count(), 0);
    f.screen->start();
    QCOMPARE(f.catalog->listCall.count(), 1);
    // Set after start(), so the first page is already in and only the following pages stay open.
    f.catalog->listCall.holdAll();

    // 5000 - 4360 leaves 640 to the end, and that is still too far. One pixel more leaves 639 and
    // loads the next page.
    f.screen->pageScrolled(4360, 5000, QVariant());
    QCOMPARE(f.catalog->listCall.count(), 1);
    f.screen->pageScrolled(4361, 5000, QVariant());
    QCOMPARE(f.catalog->listCall.count(), 2);
    // The offset is the number of titles already in the list, 48, so the next page begins right
    // after them.
    QCOMPARE(f.catalog->listCall.args.last().offset, 48);
    QCOMPARE(f.catalog->listCall.tokens.last(), token);
    // Nearer still while that page loads: one request.
    f.screen->pageScrolled(4600, 5000, QVariant());
    f.screen->pageScrolled(5000, 5000, QVariant());
    QCOMPARE(f.catalog->listCall.count(), 2);

    // A short page is the last.
    f.catalog->listCall.last()->resolve(itemPage(49, 5));
    // Five titles are fewer than the 48 asked for, so the list now knows its end. With only 100
    // left below, the scroll that follows would otherwise ask again.
    QCOMPARE(f.screen->catalog()->items().size(), 53);
    f.screen->pageScrolled(5400, 5500, QVariant());
    QCOMPARE(f.catalog->listCall.count(), 2);
}

void HomeScreenControllerTest::headerPinned_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QVariant>("earlierOffset"); // measured by an earlier call
    QTest::addColumn<QVariant>("headerOffset");
    QTest::addColumn<double>("scroll");
    QTest::addColumn<bool>("pinned");

    const QVariant none;
    // The title bar takes 70, so a header at 700 reaches it at a scroll of 700 - 70 = 630. The
    // next row stops one pixel before.
    QTest::newRow("header at the title bar") << "items" << none << QVariant(700.0) << 630.0 << true;
    QTest::newRow("header short of the title bar") << "items" << none << QVariant(700.0) << 629.0 << false;
    QTest::newRow("header never measured") << "items" << none << none << 5000.0 << false;
    // A measure that isn't a number counts as none. With no earlier offset to fall back on, the
    // header stays unpinned at any scroll.
    QTest::newRow("header not a number") << "items" << none << QVariant(qQNaN()) << 5000.0 << false;
    QTest::newRow("last measured offset") << "items" << QVariant(700.0) << none << 630.0 << true;
    // The new offset puts the pin point at 900 - 70 = 830, so 700 is short of it. By the old
    // offset, 630, it would have pinned.
    QTest::newRow("newer measure wins") << "items" << QVariant(700.0) << QVariant(900.0) << 700.0 << false;
    // With no titles under it the header is not pinned, however far the page is scrolled.
    QTest::newRow("no titles") << "empty" << none << QVariant(700.0) << 5000.0 << false;
    // An empty list that is still loading is not the same as an empty result, and here the header
    // does pin.
    QTest::newRow("first page loading") << "loading" << none << QVariant(700.0) << 5000.0 << true;
}

void HomeScreenControllerTest::headerPinned()
{
    QFETCH(QString, content);
    QFETCH(QVariant, earlierOffset);
    QFETCH(QVariant, headerOffset);
    QFETCH(double, scroll);
    QFETCH(bool, pinned);

    ScreenFixture f;
    if (content == QLatin1String("loading"))
        f.catalog->listCall.holdAll();
    else
        f.firstPage(content == QLatin1String("items") ? itemPage(1, 48) : QList<CatalogItemModel>());
    f.screen->start();
    // A scroll of 0 records the offset without pinning anything, so the call under test starts
    // from an unpinned header.
    if (earlierOffset.isValid())
        f.screen->pageScrolled(0, 100000, earlierOffset);
    QVERIFY(!f.screen->headerPinned());
    QSignalSpy changed(f.screen.get(), &HomeScreenController::headerPinnedChanged);

    f.screen->pageScrolled(scroll, 100000, headerOffset);
    QCOMPARE(f.screen->headerPinned(), pinned);
    // The signal comes only with a real change: rows that stay unpinned must emit nothing.
    QCOMPARE(changed.count(), pinned ? 1 : 0);
}

void HomeScreenControllerTest::headerUnpinsScrollingBack()
{
    ScreenFixture f;
    f.firstPage(itemPage(1, 48));
    f.screen->start();
    QSignalSpy changed(f.screen.get(), &HomeScreenController::headerPinnedChanged);
    f.screen->pageScrolled(800, 100000, 700.0);
    // Further down but still pinned, so this scroll adds no signal. The two counted at the end are
    // the pin at 800 and the unpin at 100.
    f.screen->pageScrolled(900, 100000, 700.0);
    QVERIFY(f.screen->headerPinned());
    f.screen->pageScrolled(100, 100000, 700.0);
    QVERIFY(!f.screen->headerPinned());
    QCOMPARE(changed.count(), 2);
}

// The banner rotates only while some of it can be seen: scrolled out of the
// viewport, or under a page or overlay the home opened, it holds still.
void HomeScreenControllerTest::bannerInViewFollowsScrollAndRoutes()
{
    // Follows one flag that depends on three things: the scroll offset, the banner's height and
    // whether a route is open above the home.
    ScreenFixture f;
    f.firstPage(itemPage(1, 48));
    f.screen->setPageHeight(800); // a banner of 688
    f.screen->start();
    QSignalSpy changed(f.screen.get(), &HomeScreenController::bannerInViewChanged);
    QVERIFY(f.screen->isBannerInView());

    f.screen->pageScrolled(687, 100000, 700.0); // its last pixel under the title bar
    QVERIFY(f.screen->isBannerInView());
    // The scroll now equals the banner's height of 688, so nothing of it is left in the viewport.
    // At 687 one pixel still was.
    f.screen->pageScrolled(688, 100000, 700.0);
    QVERIFY(!f.screen->isBannerInView());
    f.screen->pageScrolled(700, 100000, 700.0);
    QCOMPARE(changed.count(), 1);
    // A taller window gives a taller banner (816), back in view at 700.
    f.screen->setPageHeight(1000);
    QVERIFY(f.screen->isBannerInView());
    // Back to a banner of 688 with the scroll still at 700, so it is out of view again until the
    // next line scrolls up.
    f.screen->setPageHeight(800);
    f.screen->pageScrolled(100, 100000, 700.0);
    QVERIFY(f.screen->isBannerInView());
    changed.clear();

    const QList<CatalogItemModel> items = f.screen->catalog()->items();
    // An overlay, a title page and the popular page must act alike. Each gives two changes, out of
    // view on opening and back on closing, which makes the 6 counted after the loop.
    for (const auto &open : std::initializer_list<std::function<void()>>{
             [&] { f.screen->openAccountOverlay(HomeScreenController::AccountOverlay::Settings); },
             [&] { f.screen->openTitle(items.at(0)); }, [&] { f.screen->openPopular(); }}) {
        open();
        QVERIFY(f.screen->isRouteOpen());
        QVERIFY(!f.screen->isBannerInView());
        f.navigator.pop();
        QVERIFY(f.screen->isBannerInView());
    }
    QCOMPARE(changed.count(), 6);

    // Closed while scrolled out: still out of view.
    f.screen->openAccountOverlay(HomeScreenController::AccountOverlay::Settings);
    // The scroll still counts while the overlay covers the home. On closing, the flag is worked
    // out from the offset of 900 and does not return to its value from before the opening.
    f.screen->pageScrolled(900, 100000, 700.0);
    f.navigator.pop();
    QVERIFY(!f.screen->isBannerInView());
}

void HomeScreenControllerTest::bannerAndFiltersTarget()
{
    // The page height is set before start(), as the banner's height does not depend on the
    // catalog.
    ScreenFixture f;
    QSignalSpy banner(f.screen.get(), &HomeScreenController::bannerHeightChanged);
    f.screen->setPageHeight(800);
    QCOMPARE(f.screen->bannerHeight(), 688.0);
    f.screen->setPageHeight(600);
    f.screen->setPageHeight(620); // still the floor
    QCOMPARE(f.screen->bannerHeight(), 576.0);
    // The changes are to 688 and to 576. Going from 600 to 620 leaves the banner at 576 and must
    // not notify.
    QCOMPARE(banner.count(), 2);

    // Without a measure: the banner's height less twice the title bar.
    QCOMPARE(f.screen->filtersScrollTarget(QVariant(), 5000), 436.0);
    f.firstPage(itemPage(1, 48));
    f.screen->start();
    // Records the header's offset, so the next target without a measure is 900 - 70 = 830 and no
    // longer the one derived from the banner.
    f.screen->pageScrolled(0, 5000, 900.0);
    QCOMPARE(f.screen->filtersScrollTarget(QVariant(), 5000), 830.0);
    // A measure passed in wins over the recorded 900: 1000 - 70 = 930.
    QCOMPARE(f.screen->filtersScrollTarget(1000.0, 5000), 930.0);
    // The target is limited to the furthest the page can scroll; 930 does not fit in 400.
    QCOMPARE(f.screen->filtersScrollTarget(1000.0, 400), 400.0);
}

void HomeScreenControllerTest::scrollHeldUntilTheListIsIn()
{
    ScreenFixture f;
    f.firstPage(itemPage(1, 48));
    f.screen->start();
    f.screen->pageScrolled(3000, 5000, 900.0);
    // The header must be pinned here, because a hold taken while pinned follows the header, and
    // one taken before the pin keeps the plain offset, as the last part shows.
    QVERIFY(f.screen->headerPinned());
    auto next = Reply<QList<CatalogItemModel>>::held();
    // `next` is captured by reference, so giving it a new held reply later changes what the
    // following requests get without setting the answer again.
    f.catalog->listCall.answer = [&next](const CatalogListQuery &) { return next; };

    // A type whose list is on its way: the header stays under the title bar
    // (wherever it is measured) until the list is in.
    f.screen->selectType(QStringLiteral("series"));
    QCoreApplication::processEvents();
    QVERIFY(f.screen->isScrollHeld());
    // No measure is passed, so the recorded 900 is used: 900 - 70 = 830. The current scroll of
    // 3000 plays no part.
    QCOMPARE(f.screen->heldScrollTarget(QVariant(), 5000), 830.0);
    QCOMPARE(f.screen->heldScrollTarget(1000.0, 5000), 930.0);
    next->resolve(itemPage(100, 10));
    // The hold ends a little after the reply and not inside resolve(), so the event loop has to
    // run first.
    QTRY_VERIFY(!f.screen->isScrollHeld());

    // A search holds it through its pause and its load.
    next = Reply<QList<CatalogItemModel>>::held();
    f.screen->search(QStringLiteral("Gelo"));
    QCoreApplication::processEvents();
    QVERIFY(f.screen->isScrollHeld());
    // The search's request goes out only after this pause. The hold must last through both, or the
    // page could jump between the typing and the result.
    f.clock.advance(CatalogController::searchDebounceMs);
    QCoreApplication::processEvents();
    QVERIFY(f.screen->isScrollHeld());
    next->resolve(itemPage(200, 1));
    QTRY_VERIFY(!f.screen->isScrollHeld());

    // A new order short of the pin keeps the page's offset; the user's own
    // scrolling ends the hold at once.
    f.screen->pageScrolled(300, 5000, 900.0);
    QVERIFY(!f.screen->headerPinned());
    next = Reply<QList<CatalogItemModel>>::held();
    f.screen->selectSort(QStringLiteral("title_asc"));
    QCoreApplication::processEvents();
    QVERIFY(f.screen->isScrollHeld());
    // The target is the page's own offset of 300, not the 830 that the measure would give with a
    // pinned header. The next line limits it to 200 in a shorter page.
    QCOMPARE(f.screen->heldScrollTarget(900.0, 5000), 300.0);
    QCOMPARE(f.screen->heldScrollTarget(900.0, 200), 200.0);
    // The list is still loading at this point, so the hold ends here because of the call and not
    // because of an answer.
    f.screen->releaseScrollHold();
    QVERIFY(!f.screen->isScrollHeld());
    next->resolve(itemPage(300, 48));
}

namespace {
using ScreenControl = std::function<void(HomeScreenController &)>;
}
// Again at global scope, so the controls can be stored in a test's data table.
Q_DECLARE_METATYPE(ScreenControl)

void HomeScreenControllerTest::chipsClearSearchField_data()
{
    QTest::addColumn<ScreenControl>("control");
    QTest::addColumn<bool>("clears");

    QTest::newRow("type") << ScreenControl([](HomeScreenController &s) {
        s.selectType(QStringLiteral("series"));
    }) << true;
    // Choosing the type that is already active changes no filter, yet the field must be cleared
    // all the same.
    QTest::newRow("same type") << ScreenControl([](HomeScreenController &s) {
        s.selectType(QStringLiteral("movie"));
    }) << true;
    QTest::newRow("category") << ScreenControl([](HomeScreenController &s) {
        s.selectCategory(QStringLiteral("Drama"));
    }) << true;
    QTest::newRow("favorites") << ScreenControl([](HomeScreenController &s) { s.selectFavorites(); }) << true;
    QTest::newRow("novelties") << ScreenControl([](HomeScreenController &s) { s.selectNovelties(); }) << true;
    // An order applies on top of a search, so the text stays in the field.
    QTest::newRow("sort") << ScreenControl([](HomeScreenController &s) {
        s.selectSort(QStringLiteral("title_asc"));
    }) << false;
    // The search carries the field's own text, and asking to clear it would take away what the
    // user has typed.
    QTest::newRow("search") << ScreenControl([](HomeScreenController &s) {
        s.search(QStringLiteral("casa"));
    }) << false;
}

void HomeScreenControllerTest::chipsClearSearchField()
{
    QFETCH(ScreenControl, control);
    QFETCH(bool, clears);

    ScreenFixture f;
    f.firstPage(itemPage(1, 48));
    f.screen->start();
    QSignalSpy clear(f.screen.get(), &HomeScreenController::searchFieldClearRequested);
    control(*f.screen);
    QCOMPARE(clear.count(), clears ? 1 : 0);
}

void HomeScreenControllerTest::openTitle_data()
{
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<bool>("replaced"); // a similar title took the page's place
    QTest::addColumn<bool>("wasFavorite");
    QTest::addColumn<QVariant>("favorite"); // the title's patched flag; none: untouched

    QTest::newRow("closed as a favorite")
        << AppRoutes::catalogDetailResult(true) << false << false << QVariant(true);
    // The title starts as a favorite here, so the patch to false is a visible change.
    QTest::newRow("closed as no favorite")
        << AppRoutes::catalogDetailResult(false) << false << true << QVariant(false);
    QTest::newRow("closed with no value") << QVariant() << false << false << QVariant();
    // A value that merely looks similar is not taken for the detail page's result, so the flag is
    // left alone.
    QTest::newRow("closed with another value")
        << QVariant(QVariantMap{{QStringLiteral("isFavorite"), true}}) << false << false << QVariant();
    // A replaced page ends without a result. The title starts as a favorite, so a missing result
    // read as false would be caught.
    QTest::newRow("replaced by a similar title") << QVariant() << true << true << QVariant();
}

void HomeScreenControllerTest::openTitle()
{
    QFETCH(QVariant, result);
    QFETCH(bool, replaced);
    QFETCH(bool, wasFavorite);
    QFETCH(QVariant, favorite);

    ScreenFixture f;
    QList<CatalogItemModel> page = itemPage(1, 3);
    // The title in the middle is used, with id 2, so a patch that reached the wrong row would be
    // seen.
    page[1].isFavorite = wasFavorite;
    f.firstPage(page);
    f.screen->start();
    QCOMPARE(f.playback->continueCall.count(), 1);
    const CatalogItemModel item = f.screen->catalog()->items().at(1);

    f.screen->openTitle(item);
    QCOMPARE(f.navigator.depth(), 2);
    const NavigatorRoute *route = f.navigator.currentRoute();
    QCOMPARE(route->screen().toUrl(), AppRoutes::catalogDetail());
    QVERIFY(!route->isOverlay());
    QCOMPARE(route->properties().value(QStringLiteral("item")).value<CatalogItemModel>(), item);
    // The page gets the home's session along with the title; it has no other source for it in
    // these properties.
    QCOMPARE(route->properties().value(QStringLiteral("session")).value<AuthSessionModel>(), f.session);
    QVERIFY(f.screen->isRouteOpen());

    if (replaced)
        f.navigator.replaceCurrent(AppRoutes::catalogDetail(), {}, RouteOptions{});
    else
        f.navigator.pop(result);

    // Being replaced counts as closed for the home, even though a page still lies above it.
    // Otherwise it would wait for that page for ever and open nothing more.
    QVERIFY(!f.screen->isRouteOpen());
    // One request from start() and one from the page's end. The row is asked again in every case,
    // with or without a result.
    QCOMPARE(f.playback->continueCall.count(), 2);
    const QHash<qint64, bool> state = f.screen->home()->favoriteState();
    if (favorite.isValid()) {
        // The override is kept by title id and only for the title that was opened.
        QCOMPARE(state, (QHash<qint64, bool>{{2, favorite.toBool()}}));
        QCOMPARE(f.screen->catalog()->items().at(1).isFavorite, favorite.toBool());
    } else {
        QVERIFY(state.isEmpty());
        QCOMPARE(f.screen->catalog()->items().at(1).isFavorite, wasFavorite);
    }
}

void HomeScreenControllerTest::oneRouteAtATime()
{
    ScreenFixture f;
    f.firstPage(itemPage(1, 3));
    f.screen->start();
    QSignalSpy routeOpen(f.screen.get(), &HomeScreenController::routeOpenChanged);
    const QList<CatalogItemModel> items = f.screen->catalog()->items();

    f.screen->openTitle(items.at(0));
    NavigatorRoute *title = f.navigator.currentRoute();
    // This and the next two calls are ignored, not queued: after the first page closes none of
    // them opens by itself.
    f.screen->openTitle(items.at(1));
    f.screen->openPopular();
    f.screen->openAccountOverlay(HomeScreenController::AccountOverlay::Settings);
    QCOMPARE(f.navigator.depth(), 2);
    QCOMPARE(f.navigator.currentRoute(), title);
    QCOMPARE(routeOpen.count(), 1);

    f.navigator.pop();
    QCOMPARE(routeOpen.count(), 2);
    f.screen->openPopular();
    QCOMPARE(f.navigator.depth(), 2);
    QCOMPARE(f.navigator.currentRoute()->screen().toUrl(), AppRoutes::popular());
    // The popular page blocks a title just as a title blocks the popular page.
    f.screen->openTitle(items.at(1));
    QCOMPARE(f.navigator.depth(), 2);

    f.navigator.pop();
    f.screen->openAccountOverlay(HomeScreenController::AccountOverlay::Favorites);
    const NavigatorRoute *overlay = f.navigator.currentRoute();
    QCOMPARE(overlay->screen().toUrl(), AppRoutes::favorites());
    QVERIFY(overlay->isOverlay());
    QCOMPARE(overlay->backdropBlur(), HomeScreenController::accountOverlayBlur);
    // One request from start() and one after the title page closed.
    QCOMPARE(f.playback->continueCall.count(), 2); // only the title page asks again
}

// A detail of one movie with these sources.
CatalogDetailModel movieDetail(qint64 id, const QList<CatalogSourceModel> &sources)
{
    CatalogDetailModel detail;
    detail.item = catalogItem(id);
    detail.sources = sources;
    return detail;
}

// Without progress and a last play the source counts as never started. The item id is fixed, so it
// doesn't follow the movie the source is put in.
CatalogSourceModel activeSource(qint64 id, std::optional<double> progress = std::nullopt,
                                std::optional<QString> lastPlayed = std::nullopt)
{
    CatalogSourceModel source;
    source.id = id;
    source.itemId = 1;
    source.rawTitle = QStringLiteral("Fonte %1").arg(id);
    source.isActive = true;
    source.progressPercent = progress;
    source.lastPlayedAt = lastPlayed;
    return source;
}

void HomeScreenControllerTest::playContinueWatching_data()
{
    QTest::addColumn<bool>("detailFails");
    QTest::addColumn<QList<CatalogSourceModel>>("sources");
    QTest::addColumn<qint64>("played"); // the source id the player gets; 0: no player

    // It has progress of 60, so only its being inactive can keep it from being chosen over sources
    // that were never played.
    CatalogSourceModel inactive = activeSource(5, 60);
    inactive.isActive = false;
    QTest::newRow("the started source plays")
        << false
        << QList<CatalogSourceModel>{activeSource(4),
                                     activeSource(5, 40, QStringLiteral("2026-12-16T20:00:00"))}
        << qint64(5);
    QTest::newRow("never played: the first active one")
        << false << QList<CatalogSourceModel>{inactive, activeSource(6), activeSource(7)} << qint64(6);
    // With nothing playable the tap must end quietly: no player, and the card free again.
    QTest::newRow("no active source: nothing") << false << QList<CatalogSourceModel>{inactive} << qint64(0);
    QTest::newRow("the detail fails: nothing") << true << QList<CatalogSourceModel>{} << qint64(0);
}

void HomeScreenControllerTest::playContinueWatching()
{
    QFETCH(bool, detailFails);
    QFETCH(QList<CatalogSourceModel>, sources);
    QFETCH(qint64, played);

    ScreenFixture f;
    f.screen->start();
    const CatalogDetailModel detail = movieDetail(1, sources);
    f.catalog->detailCall.answer = [detail, detailFails](const qint64 &) {
        return detailFails ? Reply<CatalogDetailModel>::failing(QStringLiteral("sem rede"))
                           : Reply<CatalogDetailModel>::ready(detail);
    };
    // start() has already asked for the row, so later checks compare with this number instead of a
    // fixed count.
    const int asked = f.playback->continueCall.count();

    CatalogCardController card(std::make_shared<FakeFavoriteService>(), f.playback);
    card.setItem(catalogItem(1));
    card.setSession(f.session);
    // Attaching is what links the card's play tap to the home, which loads the detail and picks
    // the source.
    f.screen->attachContinueWatchingCard(&card);
    QVERIFY(card.hasPlayAction());
    card.handlePlayTap();
    QCOMPARE(f.catalog->detailCall.args, QList<qint64>{1});
    QCOMPARE(f.catalog->detailCall.tokens, QStringList{token});

    if (played == 0) {
        QCOMPARE(f.navigator.depth(), 1);
        QVERIFY(!card.isPlaying());
        QVERIFY(!f.screen->isDirectPlayRunning());
        // No player was opened, so no progress can have changed and the row isn't asked again.
        QCOMPARE(f.playback->continueCall.count(), asked);
        return;
    }
    QCOMPARE(f.navigator.depth(), 2);
    const NavigatorRoute *player = f.navigator.currentRoute();
    QCOMPARE(player->screen().toUrl(), AppRoutes::player());
    QCOMPARE(player->properties().value(QStringLiteral("source")).value<CatalogSourceModel>().id, played);
    QCOMPARE(player->properties().value(QStringLiteral("item")).value<CatalogItemModel>(), detail.item);
    // The card stays busy for as long as the player is open, not just while the detail loads.
    QVERIFY(card.isPlaying());
    QCOMPARE(f.playback->continueCall.count(), asked);

    // The player's result is not read; the row is asked again.
    f.navigator.pop(AppRoutes::playerResult(30, 60, false));
    QVERIFY(!card.isPlaying());
    QVERIFY(!f.screen->isDirectPlayRunning());
    QCOMPARE(f.playback->continueCall.count(), asked + 1);
}

void HomeScreenControllerTest::onePlayAtATime()
{
    ScreenFixture f;
    f.screen->start();
    // Keeps the first title's detail open, so the second tap falls in the time before any route
    // exists. The block must therefore not rest on the open route alone.
    f.catalog->detailCall.holdAll();
    CatalogCardController first(std::make_shared<FakeFavoriteService>(), f.playback);
    CatalogCardController second(std::make_shared<FakeFavoriteService>(), f.playback);
    first.setItem(catalogItem(1));
    second.setItem(catalogItem(2));
    for (CatalogCardController *card : {&first, &second}) {
        card->setSession(f.session);
        f.screen->attachContinueWatchingCard(card);
    }

    // While the first title's detail loads and while its player is open, a
    // play from another card asks nothing and opens nothing.
    first.handlePlayTap();
    second.handlePlayTap();
    QCOMPARE(f.catalog->detailCall.count(), 1);
    QVERIFY(!second.isPlaying());
    f.catalog->detailCall.last()->resolve(movieDetail(1, {activeSource(3)}));
    QCOMPARE(f.navigator.depth(), 2);
    second.handlePlayTap();
    // While the player is open, opening a title is refused as well: plays and pages share the one
    // route.
    f.screen->openTitle(catalogItem(2));
    QCOMPARE(f.catalog->detailCall.count(), 1);
    QCOMPARE(f.navigator.depth(), 2);

    f.navigator.pop();
    // The first play ended with its player, so the second card's tap goes through now. The refused
    // taps left nothing behind.
    second.handlePlayTap();
    QCOMPARE(f.catalog->detailCall.count(), 2);
    f.catalog->detailCall.last()->resolve(movieDetail(2, {activeSource(4)}));
    QCOMPARE(f.navigator.currentRoute()->properties().value(QStringLiteral("source")).value<CatalogSourceModel>().id,
             4);
}

void HomeScreenControllerTest::playEndsWithItsHome()
{
    // The home goes while the detail loads, then while the player is open:
    // the late answer opens nothing, the closing player asks nothing, and the
    // card's busy state still ends with the card.
    for (const bool whilePlayer : {false, true}) {
        ScreenFixture f;
        f.screen->start();
        f.catalog->detailCall.holdAll();
        // Declared after the fixture, so it is destroyed before it, but it still outlives the
        // screen, which is reset by hand below.
        CatalogCardController card(std::make_shared<FakeFavoriteService>(), f.playback);
        card.setItem(catalogItem(1));
        card.setSession(f.session);
        f.screen->attachContinueWatchingCard(&card);
        card.handlePlayTap();
        if (whilePlayer)
            f.catalog->detailCall.last()->resolve(movieDetail(1, {activeSource(3)}));
        const int asked = f.playback->continueCall.count();
        // The depth is 1 while the detail is loading and 2 with the player open. The home's end
        // must change neither.
        const int depth = f.navigator.depth();
        f.screen.reset();
        if (!whilePlayer)
            f.catalog->detailCall.last()->resolve(movieDetail(1, {activeSource(3)}));
        QCOMPARE(f.navigator.depth(), depth);
        // Closing the player would normally refresh the row, but the home that waited for it is
        // gone.
        if (whilePlayer)
            f.navigator.pop();
        QCOMPARE(f.playback->continueCall.count(), asked);
        card.handlePlayTap(); // a card outliving its home plays nothing
        QCOMPARE(f.catalog->detailCall.count(), 1);
    }
}

void HomeScreenControllerTest::trendingTitleIsNotAwaited()
{
    ScreenFixture f;
    f.screen->start();
    const int asked = f.playback->continueCall.count();
    CatalogItemModel item = catalogItem(9);
    // Opens the same detail page as openTitle(), but nobody waits for its result.
    f.screen->openTrendingTitle(item);
    QCOMPARE(f.navigator.currentRoute()->screen().toUrl(), AppRoutes::catalogDetail());
    QCOMPARE(f.navigator.currentRoute()->properties().value(QStringLiteral("item")).value<CatalogItemModel>(), item);
    f.screen->openTrendingTitle(catalogItem(10)); // one route at a time
    QCOMPARE(f.navigator.depth(), 2);
    // The result says favorite, and still no override is stored and the row is not asked again.
    // With openTitle() both would happen.
    f.navigator.pop(AppRoutes::catalogDetailResult(true));
    QVERIFY(f.screen->home()->favoriteState().isEmpty());
    QCOMPARE(f.playback->continueCall.count(), asked);
}

void HomeScreenControllerTest::continueRowShowsFavoriteOverrides()
{
    ScreenFixture f;
    // Held, so the override below is stored before the row has any titles to apply it to.
    f.playback->continueCall.holdAll();
    f.screen->start();
    f.screen->home()->updateFavoriteFromExternal(catalogItem(2), true);
    // The server sends the titles 1 to 3 without the favorite flag; the stored override is laid
    // over title 2 as they arrive.
    f.playback->continueCall.last()->resolve(itemPage(1, 3));
    const auto favorites = [&f] {
        QList<bool> flags;
        for (const CatalogItemModel &item : f.screen->home()->continueWatchingItems())
            flags.append(item.isFavorite);
        return flags;
    };
    QCOMPARE(favorites(), (QList<bool>{false, true, false}));
    f.screen->home()->updateFavoriteFromExternal(catalogItem(3), true);
    // An override can also take the flag away, and with title 3 now set the row changes in two
    // places without a new request.
    f.screen->home()->updateFavoriteFromExternal(catalogItem(2), false);
    QCOMPARE(favorites(), (QList<bool>{false, false, true}));
    // A refreshed list keeps the overrides.
    f.screen->refreshContinueWatching();
    // The new row starts at title 2, so each title has moved up one place. The overrides still fit
    // because they go by id and not by position.
    f.playback->continueCall.last()->resolve(itemPage(2, 2));
    QCOMPARE(favorites(), (QList<bool>{false, true}));
}

// A core application without windows is enough here, and it provides the event loop that the QTRY
// macros and processEvents() need.
QTEST_GUILESS_MAIN(HomeScreenControllerTest)
#include "tst_home_screen_controller.moc"
