// The session gate's decision table against the stand-in, with the session
// store in a temporary folder.
#include "controller/gate/SessionGateController.h"
#include "platform/TokenProtector.h"
#include "service/auth/AuthService.h"
#include "service/session/SessaoService.h"
#include "service/session/SessionStorageService.h"
#include "support/FakeClock.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"
#include "core/Completion.h"
#include "core/FrameWait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace telvora;
using namespace telvora::test;

namespace {

using Screen = SessionGateController::Screen;

// A frame wait whose frames end only when the test says so.
class HeldFrames : public FrameWait
{
public:
    // Counts the frames asked for, so a test can tell how far the gate has come before it ends the
    // next one.
    int waits = 0;

    QCoro::Task<> frameFinished(QObject *owner) override
    {
        ++waits;
        Completion done;
        m_pending.append(done);
        // If the owner is destroyed while it waits, the wait is ended too, so the coroutine is not
        // left suspended for good. The connection stays after finishFrame(), so complete() may be
        // called a second time on the same completion.
        QObject::connect(owner, &QObject::destroyed, [done]() mutable { done.complete(); });
        co_await done;
    }
    void finishFrame()
    {
        // The list is emptied before anything is completed. Completing a wait may resume the gate,
        // which can ask for its next frame at once; that request has to land in the new list and
        // stay pending until the next call.
        const QList<Completion> pending = std::exchange(m_pending, {});
        for (Completion c : pending)
            c.complete();
    }

private:
    QList<Completion> m_pending;
};

} // namespace

class SessionGateTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Standin> m_standin;
    std::unique_ptr<QTemporaryDir> m_appData;

    // Signs in (and optionally chooses a profile) so that session.json holds
    // a real session, then forgets it in memory as a new run would.
    AuthSessionModel storeSession(const char *login, const char *password, int profileIndex = -1)
    {
        AuthService auth;
        AuthSessionModel session = runTask(auth.login(QString::fromUtf8(login), QString::fromUtf8(password)));
        // Choosing a profile returns a new session that carries the choice, and this replaces the
        // one from the sign-in. The default index of -1 skips the step, and other indexes must
        // exist in the account's profile list.
        if (profileIndex >= 0)
            session = runTask(auth.selectProfile(session.profiles.at(profileIndex)));
        return session;
    }

    // Runs a gate until it leaves the validation page (or settles on its error).
    static bool settle(SessionGateController &gate, FakeClock *clock = nullptr)
    {
        return spinUntil(
            [&] {
                // The gate already shows the validation page before it starts, so the screen alone
                // does not tell whether it has finished. The restore must be over, and the gate
                // must then have either left the page or reported a failure.
                return gate.restored()
                    && (gate.screen() != Screen::Validation || gate.validationFailed());
            },
            20000,
            [clock] {
                // Moves the fake time on by 20 ms per round. A test that uses a FakeClock has to
                // pass it here, or the gate's timed waits would never end.
                if (clock)
                    clock->advance(20);
            });
    }

private Q_SLOTS:
    void init()
    {
        m_appData = std::make_unique<QTemporaryDir>();
        // Set before the first use of the session service, so that the clear at the end of init()
        // works on the temporary folder and not on the user's own session.
        qputenv("APPDATA", m_appData->path().toUtf8());
        // Keeps the test from depending on a desktop keyring, which may be missing or may ask the
        // user for permission.
        platform::TokenProtector::setKeyringEnabled(false);
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        // The service outlives a single test, so a session left in memory by an earlier one has to
        // be dropped.
        runTask(SessaoService::instance().clear());
    }

    void cleanup()
    {
        // Clears the session while the folder that holds its file still exists; the folder goes
        // last.
        runTask(SessaoService::instance().clear());
        m_standin.reset();
        m_appData.reset();
    }

    // A profile of -1 means that none is chosen. The two demo rows use the same account and differ
    // only in that choice, which decides between the profile page and the home.
    void decisionTable_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("profile");
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("keyPrefix");
        QTest::addColumn<bool>("startAtList");

        // An empty login stands for nothing stored: the test then skips the sign-in altogether.
        QTest::newRow("no session") << QString() << QString() << -1 << Screen::Login
                                    << "prehome-login" << false;
        QTest::newRow("guest") << standin_seed::guestLogin << standin_seed::guestPassword << -1
                               << Screen::Onboarding
                               << "onboarding-" << false;
        QTest::newRow("subscriber without profile")
            << standin_seed::demoLogin << standin_seed::demoPassword << -1 << Screen::Profiles
            << "profiles-" << false;
        QTest::newRow("subscriber with profile")
            << standin_seed::demoLogin << standin_seed::demoPassword << 1 << Screen::Home
            << "home-" << false;
        // A profile is chosen here as well, yet the gate does not go to the home: the unfinished
        // playlist takes precedence and opens the onboarding at its list.
        QTest::newRow("pending playlist")
            << standin_seed::pendingLogin << standin_seed::pendingPassword << 0 << Screen::Onboarding
            << "onboarding-list-" << true;
    }

    void decisionTable()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, profile);
        QFETCH(Screen, screen);
        QFETCH(QString, keyPrefix);
        QFETCH(bool, startAtList);

        std::optional<AuthSessionModel> stored;
        if (!login.isEmpty())
            stored = storeSession(login.toUtf8().constData(), password.toUtf8().constData(), profile);
        // The fault is set only now because the sign-in that stored the session needed the server.
        // From here on, calls to that file are dropped, so a gate that did ask could not get an
        // answer.
        if (stored && stored->isGuest()) {
            // The gate must not call the server for a guest session.
            QVERIFY(m_standin->setFault({.file = QStringLiteral("auth_service_v1.php"), .drop = true}));
        }

        SessionGateController gate;
        // The validation page's steps as shown (the momentary idle between the
        // restore and the validation is no page of its own).
        QStringList steps{gate.validationStepName()};
        // The list starts with the step shown before start(), so last() is valid in the handler.
        // Repeated signals for the same step add nothing, which leaves one entry per change.
        connect(&gate, &SessionGateController::stateChanged, &gate, [&] {
            const QString step = gate.validationStepName();
            if (gate.screen() == Screen::Validation && step != QLatin1String("idle")
                && steps.last() != step)
                steps << step;
        });
        QCOMPARE(gate.screen(), Screen::Validation);
        QCOMPARE(gate.validationTitle(), QStringLiteral("Restaurando sessao"));
        gate.start();
        QVERIFY(settle(gate));
        QVERIFY2(!gate.validationFailed(), qPrintable(gate.validationMessage()));
        QCOMPARE(gate.screen(), screen);
        QVERIFY2(gate.screenKey().startsWith(keyPrefix), qPrintable(gate.screenKey()));
        QCOMPARE(gate.startAtList(), startAtList);
        if (stored) {
            // Builds the exact key from the stored ids. Account 5 with profile 9 would give
            // home-5-9 on the home, and account 5 alone gives profiles-5 on the profile page.
            QString expectedKey = keyPrefix + QString::number(stored->account.id);
            if (screen == Screen::Home)
                expectedKey += QLatin1Char('-') + QString::number(stored->selectedProfile->id);
            QCOMPARE(gate.screenKey(), expectedKey);
        }
        // The subscriber sessions went through the validation steps in order.
        if (stored && !stored->isGuest()) {
            QStringList expected{QStringLiteral("restoringLocal"), QStringLiteral("refreshingToken")};
            if (stored->selectedProfile)
                expected << QStringLiteral("selectingProfile");
            // Only the beginning is compared, so steps that follow are allowed, but a missing or
            // swapped one fails.
            QCOMPARE(steps.mid(0, expected.size()), expected);
            QVERIFY(!steps.contains(QStringLiteral("selectingProfile")) || stored->selectedProfile);
        }
    }

    void restoreWaitsForFramesAndSettles()
    {
        FakeClock clock;
        HeldFrames frames;
        SessionGateController gate;
        // Set before start(), because the gate asks for its first frame as soon as it runs. The
        // frames object is declared before the gate and so outlives it.
        gate.setFrameWait(&frames);
        gate.start();
        // The first frame shows the restoring page before anything is read.
        QVERIFY(spinUntil([&] { return frames.waits == 1; }));
        QVERIFY(!gate.restored());
        frames.finishFrame();
        // The restore ran; settling waits for one more frame and 200 ms.
        QVERIFY(spinUntil([&] { return frames.waits == 2; }));
        QVERIFY(!gate.restored());
        frames.finishFrame();
        // Lets the resumed gate reach its 200 ms wait before the clock moves. Otherwise the 199 ms
        // could pass before the wait had begun, and they would not count.
        QCoreApplication::processEvents();
        clock.advance(199);
        QCoreApplication::processEvents();
        QVERIFY(!gate.restored());
        // 199 ms were not enough and this one makes 200, so the pair pins the limit exactly.
        clock.advance(1);
        QVERIFY(spinUntil([&] { return gate.restored(); }));
        QCOMPARE(gate.screen(), Screen::Login);
    }

    void refreshRefusedThenSignOut()
    {
        // This account can still sign in and choose a profile; only the later token refresh is
        // refused.
        storeSession(standin_seed::expiredLogin, standin_seed::expiredPassword, 0);
        SessionGateController gate;
        gate.start();
        QVERIFY(settle(gate));
        QVERIFY(gate.validationFailed());
        QCOMPARE(gate.validationTitle(), QStringLiteral("Sessao nao validada"));
        QCOMPARE(gate.validationMessage(), QStringLiteral("Sessao expirada."));
        QVERIFY(QFile::exists(SessionStorageService::sessionFile())); // kept for a retry

        // Retrying runs the validation again and fails the same way.
        const int before = gate.validationGeneration();
        gate.retry();
        QVERIFY(spinUntil([&] { return gate.validationGeneration() > before && gate.validationFailed(); }));

        // The file survives a refused refresh and goes only when the user gives the session up.
        runTask(gate.clearSession());
        QCOMPARE(gate.screen(), Screen::Login);
        QCOMPARE(gate.screenKey(), QStringLiteral("prehome-login"));
        QVERIFY(!QFile::exists(SessionStorageService::sessionFile()));
        QVERIFY(!SessaoService::instance().session());
    }

    void refreshTimeoutThenRetry()
    {
        storeSession(standin_seed::demoLogin, standin_seed::demoPassword, 0);
        // The refresh answers only after 60 s: the 12 s limit gives up first.
        QVERIFY(m_standin->setFault({.file = QStringLiteral("auth_service_v1.php"),
                                     .endpoint = QStringLiteral("player_auth_refresh"),
                                     .delayMs = 60000,
                                     .times = 1}));
        FakeClock clock;
        SessionGateController gate;
        gate.start();
        // Small steps bring the gate to the refresh without using up its limit. The big jump must
        // come after the refresh has begun, since the limit counts from there.
        QVERIFY(spinUntil(
            [&] { return gate.validationStep() == SessionGateController::ValidationStep::refreshingToken; },
            20000, [&] { clock.advance(20); }));
        // 12.5 s lies past the 12 s limit and well short of the 60 s the server would take, so
        // only the limit can end this wait.
        clock.advance(12500);
        QVERIFY(settle(gate, &clock));
        QVERIFY(gate.validationFailed());
        QCOMPARE(gate.validationMessage(),
                 QStringLiteral("O servidor demorou a validar sua sessao. Tente novamente."));

        gate.retry();
        QVERIFY(settle(gate, &clock));
        QVERIFY2(!gate.validationFailed(), qPrintable(gate.validationMessage()));
        QCOMPARE(gate.screen(), Screen::Home);
    }

    void unreadableStoredSession()
    {
        storeSession(standin_seed::demoLogin, standin_seed::demoPassword, 0);
        QFile file(SessionStorageService::sessionFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"access_token\":\"x\"}"); // no account: cannot be parsed
        file.close();
        // Drops the session that signing in left in memory, so the gate has only the file to go
        // by. The file is written again afterwards for that reason.
        runTask(SessaoService::instance().clear());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This is valid JSON but not an object, so no session can be read from it.
        file.write("[]");
        file.close();

        SessionGateController gate;
        gate.start();
        QVERIFY(settle(gate));
        QCOMPARE(gate.screen(), Screen::Login);
        // A file that cannot be read is removed, unlike one whose refresh was refused, because a
        // retry could do nothing with it.
        QVERIFY(!QFile::exists(SessionStorageService::sessionFile()));
    }

    void newerValidationWins()
    {
        // The delayed failure is used up by the first refresh, so the second run gets a normal
        // answer and reaches the home while the first is still waiting.
        storeSession(standin_seed::demoLogin, standin_seed::demoPassword, 0);
        // The first refresh fails, but late; a retry started meanwhile decides.
        QVERIFY(m_standin->setFault({.file = QStringLiteral("auth_service_v1.php"),
                                     .endpoint = QStringLiteral("player_auth_refresh"),
                                     .delayMs = 1500,
                                     .status = 500,
                                     .body = QByteArray(R"({"status":"error","message":"x","dados":null})"),
                                     .times = 1}));
        SessionGateController gate;
        gate.start();
        // The retry must not come too early: the first run has to have its request on the way, or
        // there would be no late answer to ignore.
        QVERIFY(spinUntil([&] { return gate.auth()->isLoading() && gate.validationGeneration() == 1; }));
        gate.retry(); // overtakes the first run while its refresh is on the way
        QVERIFY(spinUntil([&] { return gate.screen() == Screen::Home; }));
        QCOMPARE(gate.validationGeneration(), 2);
        // The first run's late failure reaches the auth controller; the gate
        // ignores it.
        QVERIFY(spinUntil([&] { return !gate.auth()->errorMessage().isEmpty(); }, 20000));
        QVERIFY(!gate.validationFailed());
        QCOMPARE(gate.screen(), Screen::Home);
    }

    void handedSessionsNeedNoServerCall()
    {
        SessionGateController gate;
        gate.start();
        QVERIFY(settle(gate));
        QCOMPARE(gate.screen(), Screen::Login);
        gate.showRegister();
        QCOMPARE(gate.screenKey(), QStringLiteral("prehome-register"));
        gate.showLogin();
        QCOMPARE(gate.screenKey(), QStringLiteral("prehome-login"));

        AuthService auth;
        AuthSessionModel guest = runTask(auth.login(QString::fromUtf8(standin_seed::guestLogin),
                                                    QString::fromUtf8(standin_seed::guestPassword)));
        // The guest signs in first, while the server still answers. After this its calls are
        // dropped, and the screens below are compared without a wait, so the gate has to decide
        // from the session alone.
        QVERIFY(m_standin->setFault({.file = QStringLiteral("auth_service_v1.php"), .drop = true}));
        gate.acceptSession(guest);
        QCOMPARE(gate.screen(), Screen::Onboarding);
        QCOMPARE(gate.startAtList(), false);

        // A finished onboarding: catalog ready, still a guest, no profile.
        AuthSessionModel done = guest.copyWith({.account = guest.account.copyWith(AccountModel::ready)});
        // A ready catalog outweighs the guest state: the same account that went to the onboarding
        // above now goes on to the profile page.
        gate.acceptOnboardingSession(done);
        QCOMPARE(gate.screen(), Screen::Profiles);
        ProfileModel profile;
        // The profile is made up here and unknown to the server; its id 77 only has to turn up at
        // the end of the key.
        profile.id = 77;
        profile.accountId = guest.account.id;
        gate.acceptSession(done.copyWith({.selectedProfile = profile}));
        QCOMPARE(gate.screen(), Screen::Home);
        QCOMPARE(gate.screenKey(), QStringLiteral("home-%1-77").arg(guest.account.id));
    }

    // The kind of failure decides, not its wording. A time limit gets the fixed sentence, while a
    // business failure that mentions a timeout keeps its own text. Blank text is replaced by a
    // general message, and other text is only trimmed.
    void friendlyErrors_data()
    {
        QTest::addColumn<Failure::Kind>("kind");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << Failure::Kind::business << "  "
                               << "Nao foi possivel validar sua sessao agora.";
        QTest::newRow("wait limit") << Failure::Kind::timeLimit << "Timeout: 12 s"
                                    << "O servidor demorou a validar sua sessao. Tente novamente.";
        QTest::newRow("gateway text") << Failure::Kind::connection << " Sem conexao com o servidor. "
                                      << "Sem conexao com o servidor.";
        QTest::newRow("gateway time-out keeps its text")
            << Failure::Kind::connection << "O servidor demorou a responder. Tente novamente."
            << "O servidor demorou a responder. Tente novamente.";
        QTest::newRow("server text naming a timeout") << Failure::Kind::business << "Timeout no provedor."
                                                      << "Timeout no provedor.";
    }

    void friendlyErrors()
    {
        QFETCH(Failure::Kind, kind);
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        // The function is static, so the wording is tested without a gate or a request.
        QCOMPARE(SessionGateController::friendlyValidationError(Failure(kind, failure)), shown);
    }
};

// No window is opened here, so a core application with an event loop is enough.
QTEST_GUILESS_MAIN(SessionGateTest)
#include "tst_session_gate.moc"
