// The settings overlay's controller over a fake backend: the body's states,
// each action's busy guard, message and session rules (with the stored
// session read back from a temporary data folder after each), the e-mail
// code's countdown on a fake clock, the profile editor and its avatars, the
// profile switch, and answers that come after the overlay has gone.

#include "SettingsFakes.h"

#include "../auth/AuthTestSupport.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/home/HomeScreenController.h"
#include "controller/settings/SettingsViewController.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// Each Overlay puts this into the application's configuration, and profileEditor builds its
// expected avatar addresses from the same value.
const QString avatarBase = QStringLiteral("http://av.test/");

// Reads through a storage service of its own instead of asking the SessaoService singleton, so a
// match means that the session was really written.
AuthSessionModel storedNow()
{
    return test::runTask(SessionStorageService().read()).value();
}

// One overlay over a home, with its fakes, a data folder of its own and the
// session stored as the sign-in left it.
struct Overlay {
    // Declared first so that it is set up before the constructor body stores the session, and
    // destroyed after every other member.
    AuthFixture files;
    std::shared_ptr<FakeSettingsService> settings = std::make_shared<FakeSettingsService>();
    std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
    Navigator navigator;
    AuthSessionModel session;
    // Both route pointers come from the navigator, which may replace the routes. After a profile
    // switch homeRoute serves only for comparing addresses and must not be dereferenced.
    NavigatorRoute *homeRoute = nullptr;
    NavigatorRoute *settingsRoute = nullptr;
    // Filled by a handler that captures this, and the handler can still run once view is gone. An
    // Overlay must therefore stay at one address and outlive its requests.
    QList<AuthSessionModel> told; // sessions handed to the home
    std::unique_ptr<SettingsViewController> view;
    // Member initialisers run before the constructor body, so this keeps the configuration as it
    // was before avatarBaseUrl is replaced.
    AppConfig previousConfig = AppConfig::current();

    // With answerFirstRead false the first read stays open, and the test decides how it ends.
    // Otherwise the overlay starts with its content loaded and the given profile quota.
    explicit Overlay(AuthSessionModel opened = settingsSession(), bool answerFirstRead = true, int quota = 5)
        : session(std::move(opened))
    {
        AppConfig config = previousConfig;
        config.avatarBaseUrl = avatarBase;
        AppConfig::setCurrent(config);
        // The session is stored before the controller exists, so that tests of refused changes can
        // compare the stored session with this starting point.
        test::runTask(SessaoService::instance().save(session));
        // Home and then the overlay give a depth of 2. Tests read a drop to 1 as the overlay
        // having closed.
        homeRoute = navigator.push(AppRoutes::home(), {{QStringLiteral("session"), QVariant::fromValue(session)}},
                                   RouteOptions{});
        settingsRoute = navigator.push(AppRoutes::settings(), {}, RouteOptions{.overlay = true, .backdropBlur = 14});
        // Must precede setSession: the first read is on its way once that returns, and an answer
        // given at once would skip the Loading state.
        settings->loadCall.holdAll();
        view = std::make_unique<SettingsViewController>(
            SettingsViewController::Services{settings, auth});
        view->setNavigator(&navigator);
        view->setRoute(settingsRoute);
        // Set before the session, so no session change can be reported before told is listening.
        view->setSessionChangedHandler([this](const AuthSessionModel &s) { told.append(s); });
        view->setSession(session);
        if (answerFirstRead)
            settings->loadCall.last()->resolve(settingsOf(session, quota));
    }
    ~Overlay()
    {
        // The controller goes first, so ending the held requests reaches no live view. A test may
        // have reset it already, and resetting an empty pointer does nothing. The configuration is
        // put back last.
        view.reset();
        settings->endUnanswered();
        auth->selectProfileCall.endUnanswered();
        AppConfig::setCurrent(previousConfig);
    }
};

// The default of 5 equals the Overlay's default quota, so a test that is not about quotas sees no
// change in it.
ProfileMutationResult mutation(QList<ProfileModel> profiles, int maxProfiles = 5)
{
    return ProfileMutationResult{std::move(profiles), maxProfiles};
}

// Lets one data-driven test cover every action. A new value needs a case in start, calls and busy,
// and a row in secondStartIgnored_data.
enum class Action { identity, sendCode, confirmCode, password, saveProfile, deleteProfile };

// Starts an action with the least input it accepts. The password action runs with its three fields
// empty and still sends a request, because the controller leaves that check to the service.
void start(Overlay &o, Action action)
{
    SettingsViewController &v = *o.view;
    switch (action) {
    case Action::identity: v.saveIdentity(); break;
    case Action::sendCode: v.sendEmailValidationCode(); break;
    case Action::confirmCode: v.confirmEmailValidationCode(); break;
    case Action::password: v.changePassword(); break;
    case Action::saveProfile:
        // On a second start the editor is still open from the first, so only the save is tried
        // again and the guard under test is the one on saving.
        if (!v.editorOpen())
            v.startCreateProfile();
        // Long enough to pass the two-letter minimum; a shorter name would be refused before any
        // request and the count would stay 0.
        v.setProfileName(QStringLiteral("Novo"));
        v.saveProfile();
        break;
    case Action::deleteProfile:
        // A deletion takes two steps: the question records the profile, and only the answer sends
        // the request.
        v.confirmDeleteProfile(settingsProfile(2, QStringLiteral("Rui")));
        v.answerDeleteProfile(true);
        break;
    }
}

// Counts what reached the fake service. For saveProfile that means creations, because start opens
// the editor for a new profile; updates are not included.
int calls(const Overlay &o, Action action)
{
    switch (action) {
    case Action::identity: return o.settings->identityCall.count();
    case Action::sendCode: return o.settings->sendCodeCall.count();
    case Action::confirmCode: return o.settings->confirmCodeCall.count();
    case Action::password: return o.settings->passwordCall.count();
    case Action::saveProfile: return o.settings->createCall.count();
    case Action::deleteProfile: return o.settings->deleteCall.count();
    }
    // Reached only by a value outside the enum. As -1 is no possible count, a comparison with it
    // fails.
    return -1;
}

// Leaves out the settings read, which Overlay holds itself, and the profile switch, which belongs
// to the other fake and is held by the tests that need it.
void holdAll(Overlay &o)
{
    o.settings->identityCall.holdAll();
    o.settings->sendCodeCall.holdAll();
    o.settings->confirmCodeCall.holdAll();
    o.settings->passwordCall.holdAll();
    o.settings->createCall.holdAll();
    o.settings->updateCall.holdAll();
    o.settings->deleteCall.holdAll();
}

bool busy(const SettingsViewController &v, Action action)
{
    switch (action) {
    case Action::identity: return v.savingIdentity();
    case Action::sendCode: return v.sendingCode();
    case Action::confirmCode: return v.confirmingCode();
    case Action::password: return v.changingPassword();
    // Saving and deleting a profile share one flag, so either blocks the other. The remaining
    // actions each have their own.
    case Action::saveProfile:
    case Action::deleteProfile: return v.savingProfile();
    }
    return false;
}

QStringList namesOf(const QList<ProfileModel> &profiles)
{
    QStringList names;
    for (const ProfileModel &p : profiles)
        names.append(p.name);
    return names;
}

} // namespace

// QFETCH and addColumn carry values in a QVariant, which needs the enum known to the meta-type
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Action)

class SettingsViewControllerTest : public QObject
{
    Q_OBJECT

private:
    // One clock for the whole run: requests that outlive a test function
    // keep none of its timers.
    std::unique_ptr<FakeClock> m_clock;

private Q_SLOTS:
    // Comes before the first Overlay, so every controller's timers run on the fake clock. Its time
    // carries on from test to test, which is why tests advance it by differences.
    void initTestCase() { m_clock = std::make_unique<FakeClock>(); }
    void cleanupTestCase() { m_clock.reset(); }

    // Qt Test runs these slots in the order declared. A slot ending in _data is not a test itself
    // but supplies the rows for the function of the same name.
    void firstRead();
    void failedReadAndRetry();
    void reloadKeepsPanelsAndRefillsIdentity();
    void identitySave_data();
    void identitySave();
    void secondStartIgnored_data();
    void secondStartIgnored();
    void codeCountdown();
    void codeConfirmation_data();
    void codeConfirmation();
    void passwordChange_data();
    void passwordChange();
    void profileSessionRules_data();
    void profileSessionRules();
    void failedProfileChangeKeepsEverything();
    void profileEditor();
    void profileNameRules_data();
    void profileNameRules();
    void quotaChecks();
    void deleteDialog_data();
    void deleteDialog();
    void profileSwitch_data();
    void profileSwitch();
    void quickSecondSwitchIgnored();
    void lateAnswersStillStore();
    void lateSwitch_data();
    void lateSwitch();
    void closeReturnsTheSession();
};

void SettingsViewControllerTest::firstRead()
{
    AuthSessionModel session = settingsSession();
    // Both fields are optional in the account. Without them the form must show empty texts.
    session.account.ownerName.reset();
    session.account.email.reset();
    Overlay o(session, false);
    QCOMPARE(o.view->body(), SettingsViewController::Body::Loading);
    // A single token in the list means that opening the overlay sends one read and not one per
    // setter.
    QCOMPARE(o.settings->loadCall.tokens, QStringList{QStringLiteral("token-ana")});

    o.settings->loadCall.last()->resolve(settingsOf(session, 4));
    QCOMPARE(o.view->body(), SettingsViewController::Body::Content);
    QCOMPARE(o.view->ownerName(), QString());
    QCOMPARE(o.view->email(), QString());
    QCOMPARE(o.view->login(), QStringLiteral("joao"));
    QCOMPARE(o.view->profileQuota(), 4);
    // The text sets the number of profiles against the quota from the answer: three profiles and a
    // quota of 4 give "3/4".
    QCOMPARE(o.view->profileCountText(), QStringLiteral("3/4 perfis criados"));
    QCOMPARE(o.view->shownSelectedProfileIdValue(), qint64(1));
    QCOMPARE(o.view->currentTab(), SettingsViewController::Tab::Identity);
}

void SettingsViewControllerTest::failedReadAndRetry()
{
    Overlay o(settingsSession(), false);
    o.settings->loadCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));
    QCOMPARE(o.view->body(), SettingsViewController::Body::Error);
    QCOMPARE(o.view->future()->errorMessage(), QStringLiteral("Sem conexao com o servidor."));

    // With no content to keep on screen, a retry goes back to Loading. Over loaded content a
    // reload leaves the body alone, as reloadKeepsPanelsAndRefillsIdentity checks.
    o.view->reload();
    QCOMPARE(o.view->body(), SettingsViewController::Body::Loading);
    o.settings->loadCall.last()->resolve(settingsOf(o.session));
    QCOMPARE(o.view->body(), SettingsViewController::Body::Content);

    // A later failed read shows the error again, and its retry the spinner.
    o.view->reload();
    // An earlier success does not protect the body: once this read fails, Error takes the place of
    // the content.
    o.settings->loadCall.last()->fail(QStringLiteral("Erro interno do servidor."), Failure::Kind::server);
    QCOMPARE(o.view->body(), SettingsViewController::Body::Error);
    o.view->reload();
    QCOMPARE(o.view->body(), SettingsViewController::Body::Loading);
}

void SettingsViewControllerTest::reloadKeepsPanelsAndRefillsIdentity()
{
    Overlay o;
    holdAll(o);
    // Leaves a message and a sent code behind, the first of which a reload must clear and the
    // second of which it must keep.
    o.view->sendEmailValidationCode();
    o.settings->sendCodeCall.last()->resolve(Done{});
    QVERIFY(o.view->hasMessage());
    o.view->selectTab(SettingsViewController::Tab::Password);
    o.view->setLogin(QStringLiteral("outro"));
    o.view->setEmailCode(QStringLiteral("12"));
    o.view->setNewPassword(QStringLiteral("segredo"));

    // The message goes as soon as the reload starts, while the unsaved login stays in the field
    // until the answer arrives.
    o.view->reload();
    QVERIFY(!o.view->hasMessage());
    QCOMPARE(o.view->body(), SettingsViewController::Body::Content);
    QCOMPARE(o.view->login(), QStringLiteral("outro"));

    AccountSettingsModel fresh = settingsOf(o.session);
    // The owner's name differs from the one in the session, so finding it in the form proves that
    // the fields were filled from the answer.
    fresh.account.ownerName = QStringLiteral("Joao da Silva");
    o.settings->loadCall.last()->resolve(fresh);
    QCOMPARE(o.view->login(), QStringLiteral("joao"));
    QCOMPARE(o.view->ownerName(), QStringLiteral("Joao da Silva"));
    // Only the identity fields are refilled. The half-typed code, the password, the sent state and
    // the chosen tab belong to the user's other work and survive.
    QCOMPARE(o.view->emailCode(), QStringLiteral("12"));
    QCOMPARE(o.view->newPassword(), QStringLiteral("segredo"));
    QVERIFY(o.view->codeSent());
    QCOMPARE(o.view->currentTab(), SettingsViewController::Tab::Password);
}

void SettingsViewControllerTest::identitySave_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("saved") << true;
    QTest::newRow("refused") << false;
}

void SettingsViewControllerTest::identitySave()
{
    QFETCH(bool, accepted);
    Overlay o;
    holdAll(o);
    // A code is already running when the save starts. An accepted save must drop it together with
    // its countdown, because the e-mail has changed; a refused one must leave it usable.
    o.view->sendEmailValidationCode();
    o.settings->sendCodeCall.last()->resolve(Done{});
    o.view->setEmailCode(QStringLiteral("123"));
    // The blanks around the login and the double space in the name must reach the service
    // untouched. Unlike profile names, these fields are not trimmed here.
    o.view->setLogin(QStringLiteral(" joao2 "));
    o.view->setOwnerName(QStringLiteral("Joao  S."));
    o.view->setEmail(QStringLiteral("novo@example.com"));
    // A read on its way when the save lands is no longer the one shown.
    o.view->reload();

    o.view->saveIdentity();
    QVERIFY(o.view->savingIdentity());
    QVERIFY(!o.view->hasMessage());
    QCOMPARE(o.settings->identityCall.args.first(),
             (IdentityArgs{QStringLiteral(" joao2 "), QStringLiteral("Joao  S."), QStringLiteral("novo@example.com")}));

    // The answer holds the login without blanks, so the test can tell the typed text from the
    // saved value.
    AccountModel changed = settingsAccount();
    changed.login = QStringLiteral("joao2");
    changed.email = QStringLiteral("novo@example.com");
    if (accepted)
        o.settings->identityCall.last()->resolve(changed);
    else
        o.settings->identityCall.last()->fail(QStringLiteral("Login ja cadastrado."), Failure::Kind::business);
    // An accepted save also stores the session, which may take further turns of the event loop
    // before the busy flag falls.
    QTRY_VERIFY(!o.view->savingIdentity());

    QCOMPARE(o.view->message(), accepted ? QStringLiteral("Dados da conta atualizados.")
                                         : QStringLiteral("Login ja cadastrado."));
    // The field keeps what was typed even after success: the saved "joao2" goes into the session
    // and the shown account, not back into the form.
    QCOMPARE(o.view->login(), QStringLiteral(" joao2 "));
    // An accepted save replaces the account alone, so profiles, selection and tokens must come out
    // equal to those of the opening session.
    const AuthSessionModel expected = accepted ? account_settings::withAccount(o.session, changed) : o.session;
    // The controller, the stored copy and the singleton must all agree, or a later part of the
    // application could go on with the old account.
    QCOMPARE(o.view->currentSession(), expected);
    QCOMPARE(storedNow(), expected);
    QCOMPARE(*SessaoService::instance().session(), expected);
    QCOMPARE(o.view->codeSent(), !accepted);
    QCOMPARE(o.view->emailCode(), accepted ? QString() : QStringLiteral("123"));
    QCOMPARE(o.view->isCountdownRunning(), !accepted);
    // Identity changes are not the home's business.
    QVERIFY(o.told.isEmpty());

    // The late read's answer does not replace what the save showed.
    AccountSettingsModel stale = settingsOf(o.session);
    // The old read answers with a login found nowhere else, so its appearance would show that it
    // had overwritten the save. The profiles and the selected id 1 must also come through the save
    // unchanged.
    stale.account.login = QStringLiteral("velho");
    o.settings->loadCall.last()->resolve(stale);
    if (accepted) {
        QCOMPARE(o.view->shown()->account.login, QStringLiteral("joao2"));
        QCOMPARE(o.view->shown()->profiles, o.session.profiles);
        QCOMPARE(o.view->shown()->selectedProfileId, std::optional<qint64>(1));
    }
}

void SettingsViewControllerTest::secondStartIgnored_data()
{
    QTest::addColumn<Action>("action");
    QTest::newRow("identity") << Action::identity;
    QTest::newRow("code sent") << Action::sendCode;
    QTest::newRow("code confirmed") << Action::confirmCode;
    QTest::newRow("password") << Action::password;
    QTest::newRow("profile saved") << Action::saveProfile;
    QTest::newRow("profile deleted") << Action::deleteProfile;
}

void SettingsViewControllerTest::secondStartIgnored()
{
    QFETCH(Action, action);
    Overlay o;
    holdAll(o);
    // The request is held and stays unanswered, so the second start meets a busy controller. It
    // must be dropped and not queued: the count stays at 1.
    start(o, action);
    QCOMPARE(calls(o, action), 1);
    QVERIFY(busy(*o.view, action));
    start(o, action);
    QCOMPARE(calls(o, action), 1);
    // Other actions are free to run meanwhile.
    const Action other = action == Action::password ? Action::identity : Action::password;
    start(o, other);
    QCOMPARE(calls(o, other), 1);
}

void SettingsViewControllerTest::codeCountdown()
{
    Overlay o;
    holdAll(o);
    o.view->sendEmailValidationCode();
    QVERIFY(o.view->sendingCode());
    // The sent state waits for the service's answer, so no countdown is shown for an e-mail that
    // may not go out.
    QVERIFY(!o.view->codeSent());
    o.settings->sendCodeCall.last()->resolve(Done{});
    QVERIFY(!o.view->sendingCode());
    QVERIFY(o.view->codeSent());
    QCOMPARE(o.view->message(), QStringLiteral("Enviamos um codigo de validacao para seu email."));
    // A code lasts 900 seconds, shown as minutes and seconds with two digits each.
    QCOMPARE(o.view->codeExpiryText(), QStringLiteral("Expira em 15:00"));
    QVERIFY(o.view->codeInputEnabled());

    m_clock->advance(1000);
    QCOMPARE(o.view->codeExpiryText(), QStringLiteral("Expira em 14:59"));
    // One second has already passed, leaving 899. Advancing by 899 - 65 = 834 seconds leaves 65,
    // which reads 01:05.
    m_clock->advance((899 - 65) * 1000);
    QCOMPARE(o.view->secondsLeft(), 65);
    QCOMPARE(o.view->codeExpiryText(), QStringLiteral("Expira em 01:05"));

    // Sent again: back to 900, on one timer.
    o.view->sendEmailValidationCode();
    o.settings->sendCodeCall.last()->resolve(Done{});
    QCOMPARE(o.view->secondsLeft(), 900);
    // If the first countdown's timer were still running beside the new one, this single second
    // would take off two and leave 898.
    m_clock->advance(1000);
    QCOMPARE(o.view->secondsLeft(), 899);

    // Starts with 899 seconds left, so it would catch the input being switched on or off during
    // the countdown. The one change expected is at zero.
    QSignalSpy inputs(o.view.get(), &SettingsViewController::codeInputEnabledChanged);
    // Stops one second short of the end, 899 - 898 = 1, to show that the code can still be typed
    // until the last second.
    m_clock->advance(898 * 1000);
    QCOMPARE(o.view->secondsLeft(), 1);
    QVERIFY(o.view->codeInputEnabled());
    m_clock->advance(1000);
    QCOMPARE(o.view->secondsLeft(), 0);
    QVERIFY(o.view->codeExpired());
    QCOMPARE(o.view->codeExpiryText(), QStringLiteral("Codigo expirado"));
    QVERIFY(!o.view->codeInputEnabled());
    QCOMPARE(inputs.count(), 1);
    // At zero the timer stops and the input locks, but the sent state remains so that the panel
    // can show the expiry and offer a new code.
    QVERIFY(!o.view->isCountdownRunning());
    QVERIFY(o.view->codeSent());

    // A failed send keeps the state as it was.
    o.view->sendEmailValidationCode();
    o.settings->sendCodeCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));
    // The failed resend does not start a new countdown: the code stays expired at 0 and only the
    // message changes.
    QCOMPARE(o.view->secondsLeft(), 0);
    QCOMPARE(o.view->message(), QStringLiteral("Sem conexao com o servidor."));
}

void SettingsViewControllerTest::codeConfirmation_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("validated") << true;
    QTest::newRow("wrong code") << false;
}

void SettingsViewControllerTest::codeConfirmation()
{
    QFETCH(bool, accepted);
    Overlay o;
    holdAll(o);
    QVERIFY(!o.view->emailVerified());
    o.view->sendEmailValidationCode();
    o.settings->sendCodeCall.last()->resolve(Done{});
    // Letters are dropped first and the rest is cut to six digits: "12ab34567" becomes 1234567 and
    // then 123456.
    o.view->setEmailCode(QStringLiteral("12ab34567"));
    QCOMPARE(o.view->emailCode(), QStringLiteral("123456"));
    // Takes the countdown from 900 to 890, so that a restart after a refused code would be noticed
    // below.
    m_clock->advance(10 * 1000);

    o.view->confirmEmailValidationCode();
    // The input is locked while the code is being checked, although the countdown has not run out.
    QVERIFY(!o.view->codeInputEnabled());
    QCOMPARE(o.settings->confirmCodeCall.args.first(), QStringLiteral("123456"));
    const AccountModel verified = settingsAccount(true);
    if (accepted)
        o.settings->confirmCodeCall.last()->resolve(verified);
    else
        o.settings->confirmCodeCall.last()->fail(QStringLiteral("Codigo de validacao invalido."),
                                                 Failure::Kind::business);
    // A validated account is stored as part of the session, so the end of the confirmation may
    // need the event loop.
    QTRY_VERIFY(!o.view->confirmingCode());

    QCOMPARE(o.view->emailVerified(), accepted);
    QCOMPARE(o.view->message(), accepted ? QStringLiteral("Email validado com sucesso.")
                                         : QStringLiteral("Codigo de validacao invalido."));
    // A wrong code stays in the field for correction, with its countdown running. A right one
    // clears the field, the sent state and the timer.
    QCOMPARE(o.view->emailCode(), accepted ? QString() : QStringLiteral("123456"));
    QCOMPARE(o.view->codeSent(), !accepted);
    QCOMPARE(o.view->isCountdownRunning(), !accepted);
    QCOMPARE(storedNow().account.emailVerified, accepted);
    QCOMPARE(o.view->currentSession().account.emailVerified, accepted);
    if (!accepted) {
        m_clock->advance(1000);
        // The refused attempt neither stopped nor restarted the countdown: 890 less one second is
        // 889.
        QCOMPARE(o.view->secondsLeft(), 889);
    }
}

void SettingsViewControllerTest::passwordChange_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("changed") << true;
    QTest::newRow("refused") << false;
}

void SettingsViewControllerTest::passwordChange()
{
    QFETCH(bool, accepted);
    Overlay o;
    holdAll(o);
    // The leading blank is part of the password and must be sent as typed.
    o.view->setCurrentPassword(QStringLiteral(" velha"));
    o.view->setNewPassword(QStringLiteral("nova"));
    // An empty confirmation that differs from the new password is still sent. The controller does
    // not compare the two; the refusal comes from the service.
    o.view->setConfirmPassword(QString());
    o.view->changePassword();
    QCOMPARE(o.settings->passwordCall.args.first(),
             (PasswordArgs{QStringLiteral(" velha"), QStringLiteral("nova"), QString()}));
    if (accepted)
        o.settings->passwordCall.last()->resolve(Done{});
    else
        o.settings->passwordCall.last()->fail(QStringLiteral("As senhas nao conferem."), Failure::Kind::business);
    // Checked without waiting, since a password change stores no session and ends as soon as the
    // answer arrives.
    QVERIFY(!o.view->changingPassword());
    QCOMPARE(o.view->message(), accepted ? QStringLiteral("Senha alterada com sucesso.")
                                         : QStringLiteral("As senhas nao conferem."));
    // Success empties the fields so that no password lingers in the form, while a refusal keeps
    // them for another try.
    QCOMPARE(o.view->currentPassword(), accepted ? QString() : QStringLiteral(" velha"));
    QCOMPARE(o.view->newPassword(), accepted ? QString() : QStringLiteral("nova"));
    QCOMPARE(o.view->currentSession(), o.session);
    QCOMPARE(storedNow(), o.session);
}

void SettingsViewControllerTest::profileSessionRules_data()
{
    QTest::addColumn<qint64>("selectedBefore"); // 0: none
    QTest::addColumn<QList<ProfileModel>>("returned");
    QTest::addColumn<qint64>("selectedAfter"); // 0: none
    QTest::addColumn<QString>("selectedName");

    const ProfileModel ana = settingsProfile(1, QStringLiteral("Ana"), QStringLiteral("http://img.test/a.png"));
    const ProfileModel renamed = settingsProfile(1, QStringLiteral("Aninha"), QStringLiteral("http://av.test/b.png"));
    const ProfileModel rui = settingsProfile(2, QStringLiteral("Rui"));
    QTest::newRow("selected profile kept") << qint64(1) << QList<ProfileModel>{ana, rui} << qint64(1) << "Ana";
    QTest::newRow("selected profile renamed")
        << qint64(1) << QList<ProfileModel>{renamed, rui} << qint64(1) << "Aninha";
    // When the selected profile is missing from the answer the selection becomes empty; it does
    // not move on to Rui.
    QTest::newRow("selected profile gone") << qint64(1) << QList<ProfileModel>{rui} << qint64(0) << "";
    QTest::newRow("none selected stays none") << qint64(0) << QList<ProfileModel>{ana, rui} << qint64(0) << "";
}

void SettingsViewControllerTest::profileSessionRules()
{
    QFETCH(qint64, selectedBefore);
    QFETCH(QList<ProfileModel>, returned);
    QFETCH(qint64, selectedAfter);
    QFETCH(QString, selectedName);

    Overlay o(settingsSession(selectedBefore));
    holdAll(o);
    // Every row sends the same edit and differs only in the answer. In the first row the answer
    // still says "Ana" although "Aninha" was typed, so the session has to follow the answer.
    o.view->startEditProfile(settingsProfile(1, QStringLiteral("Ana")));
    o.view->setProfileName(QStringLiteral("Aninha"));
    o.view->saveProfile();
    // The quota of 4 differs from the 5 the overlay opened with, which shows that the limit is
    // taken from each answer too.
    o.settings->updateCall.last()->resolve(mutation(returned, 4));
    QTRY_VERIFY(!o.view->savingProfile());

    const AuthSessionModel session = o.view->currentSession();
    QCOMPARE(session.profiles, returned);
    QCOMPARE(session.selectedProfile.has_value(), selectedAfter != 0);
    if (selectedAfter) {
        QCOMPARE(session.selectedProfile->id, selectedAfter);
        QCOMPARE(session.selectedProfile->name, selectedName);
        // In the rows that keep a selection, profile 1 comes first in the answer. The renamed row
        // also brings a new picture, so the whole selected profile must be refreshed and not just
        // its name.
        QCOMPARE(session.selectedProfile->avatarUrl, returned.first().avatarUrl);
    }
    // Tokens, account and kind stay as they were.
    QCOMPARE(session.accessToken, o.session.accessToken);
    QCOMPARE(session.refreshToken, o.session.refreshToken);
    QCOMPARE(session.account, o.session.account);
    QCOMPARE(session.sessionKind, o.session.sessionKind);
    QCOMPARE(storedNow(), session);
    // The home shows the profiles, so it is told once, and with the same session that was stored.
    QCOMPARE(o.told, QList<AuthSessionModel>{session});
    QCOMPARE(o.view->profileQuota(), 4);
    QCOMPARE(o.view->shown()->profiles, returned);
    QCOMPARE(o.view->shown()->maxProfiles, 4);
    // The view reports a missing selection as -1, whereas the table above writes it as 0.
    QCOMPARE(o.view->shownSelectedProfileIdValue(), selectedAfter ? selectedAfter : qint64(-1));
    QCOMPARE(o.view->message(), QStringLiteral("Perfil atualizado com sucesso."));
    // A successful save closes the editor and clears its name and avatar, so the next one opened
    // does not inherit them.
    QVERIFY(!o.view->editorOpen());
    QCOMPARE(o.view->profileName(), QString());
    QVERIFY(!o.view->selectedAvatar());
}

void SettingsViewControllerTest::failedProfileChangeKeepsEverything()
{
    Overlay o;
    holdAll(o);
    o.view->startCreateProfile();
    o.view->setProfileName(QStringLiteral("Novo"));
    // Taken before the save so that the avatar chosen automatically can be compared after the
    // failure.
    const std::optional<QString> avatar = o.view->selectedAvatar();
    o.view->saveProfile();
    // As the service fails an answer whose profile list is missing.
    o.settings->createCall.last()->fail(QStringLiteral("profiles: required list missing"), Failure::Kind::parse);
    // On failure nothing is stored, so the flag falls at once and the editor stays open with its
    // input for another try.
    QVERIFY(!o.view->savingProfile());
    QCOMPARE(o.view->message(), QStringLiteral("profiles: required list missing"));
    QVERIFY(o.view->editorOpen());
    QCOMPARE(o.view->profileName(), QStringLiteral("Novo"));
    QCOMPARE(o.view->selectedAvatar(), avatar);
    QCOMPARE(o.view->currentSession(), o.session);
    QCOMPARE(storedNow(), o.session);
    QCOMPARE(o.view->shown()->profiles, o.session.profiles);
    QVERIFY(o.told.isEmpty());
}

void SettingsViewControllerTest::profileEditor()
{
    Overlay o;
    holdAll(o);
    // The address of the first option for a seed: the "-0" is the option's position in the list.
    // The seed joins the login, the name if there is one, the profile id or "novo", and the
    // shuffle counter.
    const auto first = [](const QString &seed) {
        return avatarBase + QStringLiteral("shapes/png?seed=") + seed + QStringLiteral("-0&size=96");
    };

    o.view->startCreateProfile();
    QVERIFY(o.view->editorOpen());
    QVERIFY(!o.view->editingExisting());
    // Opening the editor for a new profile raises the counter from 0 to 1, and the name is still
    // empty, hence "joao-novo-1".
    QCOMPARE(o.view->avatarShuffleCounter(), 1);
    QCOMPARE(o.view->selectedAvatar(), std::optional<QString>(first(QStringLiteral("joao-novo-1"))));
    QCOMPARE(o.view->avatarOptions().size(), 8);

    // Typing alone leaves the options; the next change follows the name.
    o.view->setProfileName(QStringLiteral("Ana Maria"));
    QCOMPARE(o.view->avatarOptions().first(), first(QStringLiteral("joao-novo-1")));
    o.view->shuffleProfileAvatars();
    QCOMPARE(o.view->avatarShuffleCounter(), 2);
    // The shuffle takes in the typed name and the raised counter, and the blank in the name is
    // percent-encoded for the address.
    QCOMPARE(o.view->avatarOptions().first(), first(QStringLiteral("joao-Ana%20Maria-novo-2")));
    // Each shuffle also moves the selection to the new first option, dropping whatever was
    // selected before.
    QCOMPARE(o.view->selectedAvatar(), std::optional<QString>(o.view->avatarOptions().first()));

    const QString third = o.view->avatarOptions().at(2);
    o.view->selectProfileAvatar(third);
    QCOMPARE(o.view->selectedAvatarText(), third);

    // The selected address stays when the options move on.
    o.view->setProfileName(QStringLiteral("Bia"));
    // Going to the profiles tab rebuilds the options with the new name, which is how the chosen
    // address falls out of the list.
    o.view->selectTab(SettingsViewController::Tab::Profiles);
    QVERIFY(!o.view->avatarOptions().contains(third));
    QCOMPARE(o.view->selectedAvatarText(), third);
    o.view->saveProfile();
    // The id is empty for a creation. The avatar sent is the selected address, even though it is
    // no longer on offer.
    QCOMPARE(o.settings->createCall.args.first(), (ProfileArgs{std::nullopt, QStringLiteral("Bia"), third}));
    // Ends the running save, as the next one would be ignored while the profile flag is set.
    o.settings->createCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));

    // An edit starts from the stored avatar, made editable.
    o.view->startEditProfile(settingsProfile(2, QStringLiteral("Rui"), QStringLiteral("http://av.test/x/svg?seed=r")));
    QVERIFY(o.view->editingExisting());
    QCOMPARE(o.view->profileName(), QStringLiteral("Rui"));
    // Editing an existing profile does not raise the counter; it stays at the 2 left by the
    // shuffle.
    QCOMPARE(o.view->avatarShuffleCounter(), 2);
    // The stored address asks for an svg, and the editor turns that part into png while keeping
    // the rest, including the seed.
    QCOMPARE(o.view->selectedAvatarText(), QStringLiteral("http://av.test/x/png?seed=r"));
    o.view->saveProfile();
    QCOMPARE(o.settings->updateCall.args.first(),
             (ProfileArgs{2, QStringLiteral("Rui"), QStringLiteral("http://av.test/x/png?seed=r")}));
    o.settings->updateCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));

    // Without an avatar: the first option of its name and id.
    o.view->startEditProfile(settingsProfile(3, QStringLiteral("Bia")));
    // Login joao, name Bia, id 3 and counter 2 make the seed "joao-Bia-3-2"; the shuffle below
    // changes just the last part to 3.
    QCOMPARE(o.view->selectedAvatarText(), first(QStringLiteral("joao-Bia-3-2")));
    o.view->shuffleProfileAvatars();
    QCOMPARE(o.view->selectedAvatarText(), first(QStringLiteral("joao-Bia-3-3")));

    // Cancelling clears the editor as a save does, but leaves no message.
    o.view->cancelProfileEdit();
    QVERIFY(!o.view->editorOpen());
    QVERIFY(!o.view->editingExisting());
    QCOMPARE(o.view->profileName(), QString());
    QVERIFY(!o.view->selectedAvatar());
    QVERIFY(!o.view->hasMessage());
}

void SettingsViewControllerTest::profileNameRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent"); // empty: nothing sent

    // The length is measured after trimming: " A " is three characters long but counts as one
    // letter, below the minimum of two.
    QTest::newRow("one letter between blanks") << " A " << "";
    QTest::newRow("blanks only") << "   " << "";
    QTest::newRow("trimmed") << "  Ana  " << "Ana";
    QTest::newRow("two letters") << "Jo" << "Jo";
}

void SettingsViewControllerTest::profileNameRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    Overlay o;
    holdAll(o);
    o.view->startCreateProfile();
    o.view->setProfileName(typed);
    o.view->saveProfile();
    if (sent.isEmpty()) {
        // A bad name is refused on the spot: no request, a message, and no busy flag that would
        // block the corrected try.
        QCOMPARE(o.settings->createCall.count(), 0);
        QCOMPARE(o.view->message(), QStringLiteral("Informe um nome de perfil."));
        QVERIFY(!o.view->savingProfile());
        return;
    }
    QCOMPARE(o.settings->createCall.args.first().name, sent);
    // Answers with the whole list, the old profiles plus the new one, because the session takes
    // its profiles from the answer.
    o.settings->createCall.last()->resolve(
        mutation(o.session.profiles + QList<ProfileModel>{settingsProfile(9, sent)}));
    QTRY_COMPARE(o.view->message(), QStringLiteral("Perfil criado com sucesso."));
}

void SettingsViewControllerTest::quotaChecks()
{
    // Three profiles of three: the button is off and the line shows.
    {
        Overlay o(settingsSession(), true, 3);
        QVERIFY(o.view->quotaReached());
        QVERIFY(!o.view->canAddProfile());
    }
    // The session holds the whole quota while the list shows fewer: the
    // button is on, and pressing it only tells of the limit.
    {
        Overlay o(settingsSession(), false);
        AccountSettingsModel shown = settingsOf(o.session, 3);
        // Leaves two shown profiles under a quota of 3 while the session still has three. The
        // button counts the shown list, 2 of 3, but startCreateProfile counts the session's, 3 of
        // 3, and refuses.
        shown.profiles.removeLast();
        o.settings->loadCall.last()->resolve(shown);
        QVERIFY(o.view->canAddProfile());
        o.view->startCreateProfile();
        QVERIFY(!o.view->editorOpen());
        QCOMPARE(o.view->message(), QStringLiteral("Limite de 3 perfis atingido para esta conta."));
        // The refusal comes before the editor prepares any avatars, so the shuffle counter is not
        // used up.
        QCOMPARE(o.view->avatarShuffleCounter(), 0);
    }
}

void SettingsViewControllerTest::deleteDialog_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Cancelar") << false;
    QTest::newRow("Excluir") << true;
}

void SettingsViewControllerTest::deleteDialog()
{
    QFETCH(bool, confirmed);
    Overlay o;
    holdAll(o);
    o.view->confirmDeleteProfile(settingsProfile(2, QStringLiteral("Rui")));
    QCOMPARE(o.view->deleteQuestion(), QStringLiteral("Deseja excluir o perfil Rui?"));
    // Asking must not send anything yet; the request depends on the answer.
    QCOMPARE(o.settings->deleteCall.count(), 0);
    o.view->answerDeleteProfile(confirmed);
    // The pending question is closed by either answer, so the dialog goes away before the service
    // has replied.
    QVERIFY(!o.view->pendingDeletion());
    QCOMPARE(o.settings->deleteCall.count(), confirmed ? 1 : 0);
    if (!confirmed)
        return;
    QCOMPARE(o.settings->deleteCall.args.first(), qint64(2));
    QVERIFY(o.view->savingProfile());
    // No second question while the deletion runs.
    o.view->confirmDeleteProfile(settingsProfile(3, QStringLiteral("Bia")));
    QVERIFY(!o.view->pendingDeletion());
    // Leaves out the middle profile, so the stored names must be Ana and Bia in their old order.
    o.settings->deleteCall.last()->resolve(mutation({o.session.profiles.at(0), o.session.profiles.at(2)}));
    QTRY_COMPARE(o.view->message(), QStringLiteral("Perfil excluido com sucesso."));
    QCOMPARE(namesOf(storedNow().profiles), (QStringList{"Ana", "Bia"}));
}

void SettingsViewControllerTest::profileSwitch_data()
{
    QTest::addColumn<qint64>("profileId");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("asked");

    QTest::newRow("another profile") << qint64(2) << true << true;
    QTest::newRow("refused") << qint64(2) << false << true;
    // Profile 1 is already selected, so choosing it sends no request.
    QTest::newRow("the current profile") << qint64(1) << true << false;
}

void SettingsViewControllerTest::profileSwitch()
{
    QFETCH(qint64, profileId);
    QFETCH(bool, accepted);
    QFETCH(bool, asked);

    Overlay o;
    o.auth->selectProfileCall.holdAll();
    // The name is left empty because the profile's id is what decides the switch.
    o.view->selectProfile(settingsProfile(profileId, QString()));
    QCOMPARE(o.auth->selectProfileCall.count(), asked ? 1 : 0);
    if (!asked)
        return;
    QVERIFY(o.view->switchingProfile());
    // A switch brings a complete new session from the service, and this exact one must reach the
    // new home.
    const AuthSessionModel renewed = settingsSession(profileId);
    if (accepted)
        o.auth->selectProfileCall.last()->resolve(renewed);
    else
        o.auth->selectProfileCall.last()->fail(QStringLiteral("Perfil nao encontrado."), Failure::Kind::business);
    // Fires whatever is due on the fake clock with no delay, so the navigation can be checked
    // without time passing.
    m_clock->advance(0);
    if (!accepted) {
        QCOMPARE(o.view->message(), QStringLiteral("Perfil nao encontrado."));
        QVERIFY(!o.view->switchingProfile());
        // A refused switch leaves home and overlay as they were, and the message is shown in the
        // overlay.
        QCOMPARE(o.navigator.depth(), 2);
        return;
    }
    // The overlay and the old home are both gone, replaced by one new home route that starts from
    // the renewed session.
    QCOMPARE(o.navigator.depth(), 1);
    const NavigatorRoute *home = o.navigator.currentRoute();
    QVERIFY(home != o.homeRoute);
    QCOMPARE(qvariant_cast<AuthSessionModel>(home->properties().value("session")), renewed);
}

void SettingsViewControllerTest::quickSecondSwitchIgnored()
{
    Overlay o;
    o.auth->selectProfileCall.holdAll();
    o.view->selectProfile(settingsProfile(2, QString()));
    o.view->selectProfile(settingsProfile(3, QString()));
    QCOMPARE(o.auth->selectProfileCall.count(), 1);
    // The first choice stands: profile 3 was picked while the request for 2 was running, and it is
    // dropped rather than sent afterwards.
    QCOMPARE(o.auth->selectProfileCall.args.first().id, 2);
    o.auth->selectProfileCall.last()->resolve(settingsSession(2));
    m_clock->advance(0);
    QCOMPARE(o.navigator.depth(), 1);
    QCOMPARE(qvariant_cast<AuthSessionModel>(o.navigator.currentRoute()->properties().value("session"))
                 .selectedProfile->id,
             2);
    // A switch and a profile change never overlap either.
    Overlay p;
    // This second overlay saved the configuration set by the first. Locals are destroyed in
    // reverse order, so each puts back what it found and the original returns last.
    holdAll(p);
    start(p, Action::saveProfile);
    p.view->selectProfile(settingsProfile(2, QString()));
    // The creation is still unanswered, and a switch now would replace the session that its answer
    // has to update.
    QCOMPARE(p.auth->selectProfileCall.count(), 0);
}

void SettingsViewControllerTest::lateAnswersStillStore()
{
    Overlay o;
    holdAll(o);
    o.view->setLogin(QStringLiteral("joao2"));
    o.view->saveIdentity();
    o.view->startEditProfile(settingsProfile(1, QStringLiteral("Ana")));
    o.view->setProfileName(QStringLiteral("Aninha"));
    o.view->saveProfile();
    o.view->sendEmailValidationCode();
    // Three requests are open when the controller is destroyed: identity, profile update and code.
    // Their answers arrive below with no view left.
    o.view.reset();

    AccountModel changed = settingsAccount();
    changed.login = QStringLiteral("joao2");
    o.settings->identityCall.last()->resolve(changed);
    // Waits until the identity change is stored before the profile answer is given, which fixes
    // the order in which the two are applied.
    QTRY_COMPARE(storedNow().account.login, QStringLiteral("joao2"));
    // This answer affects only the panel that has gone, so there is nothing to store and it must
    // simply pass without harm.
    o.settings->sendCodeCall.last()->resolve(Done{});
    const QList<ProfileModel> renamed{settingsProfile(1, QStringLiteral("Aninha")), o.session.profiles.at(1)};
    o.settings->updateCall.last()->resolve(mutation(renamed));
    // The handler is still called without a view. One entry is expected because the profile change
    // reports to the home and the identity change does not.
    QTRY_COMPARE(o.told.size(), 1);
    // Both changes apply to the one current session of the overlay.
    const AuthSessionModel stored = storedNow();
    // Finding both the new login and the new name shows that the second answer built on the first
    // one's result. Had it started from the opening session, the login would be back to "joao".
    QCOMPARE(stored.account.login, QStringLiteral("joao2"));
    QCOMPARE(stored.selectedProfile->name, QStringLiteral("Aninha"));
    QCOMPARE(o.told.first(), stored);
}

void SettingsViewControllerTest::lateSwitch_data()
{
    QTest::addColumn<bool>("homeStays");
    QTest::newRow("the home is still there") << true;
    QTest::newRow("no home") << false;
}

void SettingsViewControllerTest::lateSwitch()
{
    QFETCH(bool, homeStays);
    Overlay o;
    // Stands in for the home's controller. Only its being registered as the target matters here,
    // since that decides whether a late switch may navigate.
    auto home = std::make_unique<HomeScreenController>(HomeScreenController::Services::real());
    if (homeStays)
        o.view->setSessionTarget(home.get());
    o.auth->selectProfileCall.holdAll();
    o.view->selectProfile(settingsProfile(3, QString()));
    // The overlay closes with the switch still running, so the depth falls to 1 before any answer
    // exists.
    o.view->closeSettings();
    QCOMPARE(o.navigator.depth(), 1);
    o.view.reset();

    // The server has switched and the stored session is the other profile's:
    // the home below must not go on with the old one.
    o.auth->selectProfileCall.last()->resolve(settingsSession(3));
    m_clock->advance(0);
    if (!homeStays) {
        // With no home registered as the target the route is left alone, and the late answer
        // causes no navigation.
        QCOMPARE(o.navigator.currentRoute(), o.homeRoute);
        return;
    }
    QCOMPARE(o.navigator.depth(), 1);
    // The depth is the same as before the answer, so only the changed route shows that the home
    // was replaced and not stacked on top.
    QVERIFY(o.navigator.currentRoute() != o.homeRoute);
    QCOMPARE(qvariant_cast<AuthSessionModel>(o.navigator.currentRoute()->properties().value("session"))
                 .selectedProfile->id,
             3);
}

void SettingsViewControllerTest::closeReturnsTheSession()
{
    Overlay o;
    QVariant result;
    // Connected before closing, and the result is copied inside the handler, so the route need not
    // be touched once it has completed.
    connect(o.settingsRoute, &NavigatorRoute::completed, this, [&] { result = o.settingsRoute->result(); });
    o.view->closeSettings();
    // Closing without changes still hands back a full session, equal to the opening one, so the
    // caller can take over the result in every case.
    QCOMPARE(qvariant_cast<AuthSessionModel>(result), o.session);
    QCOMPARE(o.navigator.depth(), 1);
}

// No GUI application is needed, because the tests read the controller's properties and the
// navigator's routes directly.
QTEST_GUILESS_MAIN(SettingsViewControllerTest)
#include "tst_settings_view_controller.moc"
