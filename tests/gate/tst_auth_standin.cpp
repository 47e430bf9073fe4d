// Whole authentication flows against the backend stand-in: sign-in,
// registration, profile choice, token refresh, restore and sign-out.

#include "support/AuthTestSupport.h"

#include "controller/gate/AuthController.h"
#include "service/auth/AuthService.h"
#include "service/session/DeviceIdentityService.h"
#include "support/Standin.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;

// Drives AuthController through complete flows and checks the session it holds, the shared one in
// SessaoService and the stored file against one another. One Standin serves the whole run:
// initTestCase() starts it and cleanupTestCase() ends it. Each test builds its own AuthFixture
// before its controller. Refusals are read from errorMessage(), because the controller's tasks
// report them there and do not throw.
class AuthStandinTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void signIn_data();
    void signIn();
    void registration_data();
    void registration();
    void profileChoiceRefreshAndSignOut();
    void refreshRefusedByServer();

private:
    // Created in initTestCase() and not with the test object, so that a failed start can be
    // reported as a test failure.
    std::unique_ptr<Standin> m_standin;
};

void AuthStandinTest::initTestCase()
{
    m_standin = std::make_unique<Standin>();
    // When this fails in initTestCase(), Qt Test runs none of the test functions, so they need no
    // check of their own.
    QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
}

void AuthStandinTest::cleanupTestCase()
{
    m_standin.reset();
}

void AuthStandinTest::signIn_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("kind");  // empty when the sign-in fails
    QTest::addColumn<QString>("error"); // when it fails
    // This column and the next are read only for a successful sign-in; failing rows fill them with
    // 0 and false.
    QTest::addColumn<int>("profiles");
    QTest::addColumn<bool>("pendingM3u");

    QTest::newRow("subscriber") << standin_seed::demoLogin << standin_seed::demoPassword << "assinante"
                                << "" << 3 << false;
    QTest::newRow("guest has no refresh token")
        << standin_seed::guestLogin << standin_seed::guestPassword << "convidado"
        << "" << 0 << true;
    // A subscriber can be waiting for a catalog too, so the pending state must not be derived from
    // being a guest.
    QTest::newRow("catalog still pending")
        << standin_seed::pendingLogin << standin_seed::pendingPassword << "assinante"
        << "" << 1 << true;
    QTest::newRow("wrong password") << standin_seed::demoLogin << "errada"
                                    << ""
                                    << "Login ou senha invalidos." << 0 << false;
}

void AuthStandinTest::signIn()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, kind);

    AuthFixture fixture;
    AuthController controller;
    test::runTask(controller.login(login, password));
    // Checked before the branch because the loading flag has to be cleared after a refusal as well
    // as after a success.
    QVERIFY(!controller.isLoading());
    if (kind.isEmpty()) {
        QTEST(controller.errorMessage(), "error");
        QVERIFY(!controller.hasSession());
        // A refused sign-in must not leave a file that the next start would restore.
        QVERIFY(!QFile::exists(fixture.sessionFile()));
        return;
    }
    QCOMPARE(controller.errorMessage(), QString());
    const AuthSessionModel s = *controller.session();
    QCOMPARE(s.sessionKind, kind);
    // Holds both ways: a guest has no refresh token, and a session without one is a guest.
    QCOMPARE(s.refreshToken.isEmpty(), kind == QLatin1String("convidado"));
    QVERIFY(!s.accessToken.isEmpty());
    QCOMPARE(s.account.login, login);
    // size() is wider than int, and QTEST needs the exact type of the column.
    QTEST(int(s.profiles.size()), "profiles");
    QTEST(s.account.isCatalogPendingM3u(), "pendingM3u");
    QCOMPARE(fixture.onDisk(), std::optional(s));
    // The token must not be readable in the file as it is, although onDisk() above got the same
    // session back from it.
    QVERIFY(!fixture.sessionBytes().contains(s.accessToken.toUtf8()));
}

// The password is fixed at "segredo123" in the test body, so a row makes a mismatch by changing
// only the confirmation.
void AuthStandinTest::registration_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("error"); // empty: registered

    QTest::newRow("new account") << "nova_conta"
                                 << "segredo123"
                                 << "";
    QTest::newRow("passwords differ") << "outra_conta"
                                      << "segredo999"
                                      << "As senhas nao conferem.";
    QTest::newRow("login taken") << standin_seed::demoLogin << "segredo123"
                                 << "Login ja cadastrado.";
}

void AuthStandinTest::registration()
{
    QFETCH(QString, login);
    QFETCH(QString, confirm);
    QFETCH(QString, error);

    AuthFixture fixture;
    AuthController controller;
    test::runTask(controller.registerAccount(login + QStringLiteral("@example.com"), login,
                                             QStringLiteral("Nova Pessoa"), QStringLiteral("segredo123"),
                                             confirm));
    QCOMPARE(controller.errorMessage(), error);
    if (!error.isEmpty()) {
        QVERIFY(!controller.hasSession());
        return;
    }
    // A new account signs in as a guest until its first import.
    QCOMPARE(controller.session()->sessionKind, QStringLiteral("convidado"));
    QVERIFY(controller.session()->account.isCatalogPendingM3u());
    // The controller must not keep a session of its own that differs from the one the services
    // read.
    QCOMPARE(SessaoService::instance().session(), controller.session());
}

// One long test because each step works on the session left by the one before: sign-in, choice,
// refresh, validation, restart, sign-out. Copies are taken along the way, as the controller's
// session is replaced at each step.
void AuthStandinTest::profileChoiceRefreshAndSignOut()
{
    AuthFixture fixture;
    AuthController controller;
    test::runTask(controller.login(standin_seed::demoLogin, standin_seed::demoPassword));
    QVERIFY2(controller.hasSession(), qPrintable(controller.errorMessage()));
    const AuthSessionModel signedIn = *controller.session();
    // value() returns a default profile when the list is too short, so a wrong seed fails at the
    // name check below and not by reading out of range.
    const ProfileModel bruno = signedIn.profiles.value(1);
    QCOMPARE(bruno.name, QStringLiteral("Bruno"));

    // Profile choice: the profile's own tokens, the list unchanged.
    test::runTask(controller.selectProfile(bruno));
    QVERIFY2(controller.errorMessage().isEmpty(), qPrintable(controller.errorMessage()));
    const AuthSessionModel chosen = *controller.session();
    QCOMPARE(chosen.selectedProfile->id, bruno.id);
    QVERIFY(chosen.accessToken != signedIn.accessToken);
    QCOMPARE(chosen.profiles, signedIn.profiles);
    QCOMPARE(chosen.sessionKind, QStringLiteral("assinante"));

    // Validation of a restored session: refresh, then the profile again.
    test::runTask(controller.refreshSessionToken());
    QVERIFY2(controller.errorMessage().isEmpty(), qPrintable(controller.errorMessage()));
    const AuthSessionModel refreshed = *controller.session();
    // Refreshing changes the refresh token too, so the new one has to replace the old in the
    // stored session.
    QVERIFY(refreshed.refreshToken != chosen.refreshToken);
    // The choice survives the refresh, and the validation that follows depends on it.
    QCOMPARE(refreshed.selectedProfile, chosen.selectedProfile);
    test::runTask(controller.validateSelectedProfile());
    QVERIFY2(controller.errorMessage().isEmpty(), qPrintable(controller.errorMessage()));
    QCOMPARE(controller.session()->selectedProfile, chosen.selectedProfile);

    // A new start restores what was stored last.
    const AuthSessionModel last = *controller.session();
    // The copy is taken after the validation, since a repeated choice may bring new tokens;
    // comparing with an earlier copy could fail.
    QCOMPARE(fixture.onDisk(), std::optional(last));
    // A second controller plays the next start, but in the same process it still shares
    // SessaoService::instance(). That is why the file is compared separately above.
    AuthController restarted;
    test::runTask(restarted.restoreLocalSession());
    QCOMPARE(restarted.session(), std::optional(last));

    // Sign-out: nothing held, nothing stored, the next start is signed out.
    test::runTask(AuthService().logout());
    QVERIFY(!SessaoService::instance().session());
    QVERIFY(!QFile::exists(fixture.sessionFile()));
    AuthController afterSignOut;
    test::runTask(afterSignOut.restoreLocalSession());
    QVERIFY(!afterSignOut.hasSession());
    // Finding nothing to restore is no error and must not show a message.
    QCOMPARE(afterSignOut.errorMessage(), QString());

    // Every request carried this installation's identity.
    QVERIFY(QFile::exists(QFileInfo(fixture.sessionFile()).path() + QStringLiteral("/device.json")));
}

// Uses an account whose sign-in works but whose refresh is refused. The refusal sets a message and
// nothing more: the user is not signed out, and both the held session and the file stay as they
// were.
void AuthStandinTest::refreshRefusedByServer()
{
    AuthFixture fixture;
    AuthController controller;
    test::runTask(controller.login(standin_seed::expiredLogin, standin_seed::expiredPassword));
    QVERIFY2(controller.hasSession(), qPrintable(controller.errorMessage()));
    // Copied before the refresh, as the basis for both comparisons below.
    const AuthSessionModel before = *controller.session();
    test::runTask(controller.refreshSessionToken());
    QCOMPARE(controller.errorMessage(), QStringLiteral("Sessao expirada."));
    QCOMPARE(controller.session(), std::optional(before));
    QCOMPARE(fixture.onDisk(), std::optional(before));
}

QTEST_GUILESS_MAIN(AuthStandinTest)
#include "tst_auth_standin.moc"
