// The settings overlay's controller over a fake backend: the body's states,
// the message line and the reload, each action's busy guard, answers that
// come after the overlay has gone (with the stored session read back from a
// temporary data folder), and the session closing returns.

#include "SettingsOverlay.h"

#include "controller/settings/SettingsViewController.h"

#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

// Drives the settings controller while the test plays the server: an action records a call on the
// fake backend, and the test later resolves or fails that call and looks at what the controller
// shows or what was stored. Each slot builds its own Overlay, so no state passes from one to the
// next. A call has to be started before last() can answer it, and checks placed between the start
// and the answer cover the waiting state.
class SettingsViewControllerTest : public SettingsOverlayTest
{
    Q_OBJECT

private Q_SLOTS:
    void firstRead();
    void failedReadAndRetry();
    void reloadKeepsPanelsAndRefillsIdentity();
    void secondStartIgnored_data();
    void secondStartIgnored();
    void lateAnswersStillStore();
    void closeReturnsTheSession();
};

void SettingsViewControllerTest::firstRead()
{
    AuthSessionModel session = settingsSession();
    // The owner name and e-mail are optional in the account. Clearing them makes the identity
    // panel show empty text for both.
    session.account.ownerName.reset();
    session.account.email.reset();
    Overlay o(session, false);
    QCOMPARE(o.view->body(), SettingsViewController::Body::Loading);
    // Comparing the whole list proves two things at once: one read was made, and it carried this
    // session's token.
    QCOMPARE(o.settings->loadCall.tokens, QStringList{QStringLiteral("token-ana")});

    o.settings->loadCall.last()->resolve(settingsOf(session, 4));
    QCOMPARE(o.view->body(), SettingsViewController::Body::Content);
    QCOMPARE(o.view->identity()->ownerName(), QString());
    QCOMPARE(o.view->identity()->email(), QString());
    QCOMPARE(o.view->identity()->login(), QStringLiteral("joao"));
    QCOMPARE(o.view->profiles()->profileQuota(), 4);
    // The count comes from the session's three profiles and the limit from the answer's quota of
    // 4.
    QCOMPARE(o.view->profiles()->profileCountText(), QStringLiteral("3/4 perfis criados"));
    QCOMPARE(o.view->profiles()->shownSelectedProfileIdValue(), qint64(1));
    QCOMPARE(o.view->currentTab(), SettingsViewController::Tab::Identity);
}

void SettingsViewControllerTest::failedReadAndRetry()
{
    Overlay o(settingsSession(), false);
    o.settings->loadCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));
    QCOMPARE(o.view->body(), SettingsViewController::Body::Error);
    QCOMPARE(o.view->future()->errorMessage(), QStringLiteral("Sem conexao com o servidor."));

    // After a failure there is no content to keep on screen, so the retry goes back to the
    // spinner.
    o.view->reload();
    QCOMPARE(o.view->body(), SettingsViewController::Body::Loading);
    o.settings->loadCall.last()->resolve(settingsOf(o.session));
    QCOMPARE(o.view->body(), SettingsViewController::Body::Content);

    // A later failed read shows the error again, and its retry the spinner.
    o.view->reload();
    o.settings->loadCall.last()->fail(QStringLiteral("Erro interno do servidor."), Failure::Kind::server);
    QCOMPARE(o.view->body(), SettingsViewController::Body::Error);
    // Content had been shown before this failure, yet the retry still shows the spinner: what
    // counts is the error on screen, not an earlier success.
    o.view->reload();
    QCOMPARE(o.view->body(), SettingsViewController::Body::Loading);
}

void SettingsViewControllerTest::reloadKeepsPanelsAndRefillsIdentity()
{
    Overlay o;
    holdAll(o);
    o.view->identity()->sendEmailValidationCode();
    o.settings->sendCodeCall.last()->resolve(Done{});
    // Makes sure a message is on show, or the check that the reload clears it would pass for
    // nothing.
    QVERIFY(o.view->hasMessage());
    o.view->selectTab(SettingsViewController::Tab::Password);
    // The login is a field the server's answer fills. The code and the new password below are
    // typed only here, so a reload has nothing to put in their place.
    o.view->identity()->setLogin(QStringLiteral("outro"));
    o.view->identity()->setEmailCode(QStringLiteral("12"));
    o.view->identity()->setNewPassword(QStringLiteral("segredo"));

    o.view->reload();
    // The message goes as the reload starts, before any answer. The content stays visible
    // meanwhile, and so does the unsaved login.
    QVERIFY(!o.view->hasMessage());
    QCOMPARE(o.view->body(), SettingsViewController::Body::Content);
    QCOMPARE(o.view->identity()->login(), QStringLiteral("outro"));

    AccountSettingsModel fresh = settingsOf(o.session);
    // A value that differs from the session's shows that the fields are filled from the new answer
    // and not from the old session.
    fresh.account.ownerName = QStringLiteral("Joao da Silva");
    o.settings->loadCall.last()->resolve(fresh);
    // The answer wins over the unsaved edit: "outro" becomes "joao" again.
    QCOMPARE(o.view->identity()->login(), QStringLiteral("joao"));
    QCOMPARE(o.view->identity()->ownerName(), QStringLiteral("Joao da Silva"));
    QCOMPARE(o.view->identity()->emailCode(), QStringLiteral("12"));
    QCOMPARE(o.view->identity()->newPassword(), QStringLiteral("segredo"));
    QVERIFY(o.view->identity()->codeSent());
    QCOMPARE(o.view->currentTab(), SettingsViewController::Tab::Password);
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
    start(o, action);
    QCOMPARE(calls(o, action), 1);
    // The busy state must hold while the first call is unanswered, as it is what the second start
    // runs into.
    QVERIFY(busy(*o.view, action));
    start(o, action);
    // The count stays at 1, so the second start was dropped and not queued or sent.
    QCOMPARE(calls(o, action), 1);
    // Other actions are free to run meanwhile.
    const Action other = action == Action::password ? Action::identity : Action::password;
    // The password row pairs with identity and the other rows with password, so the two actions
    // always differ.
    start(o, other);
    QCOMPARE(calls(o, other), 1);
}

void SettingsViewControllerTest::lateAnswersStillStore()
{
    Overlay o;
    holdAll(o);
    o.view->identity()->setLogin(QStringLiteral("joao2"));
    o.view->identity()->saveIdentity();
    o.view->profiles()->startEditProfile(settingsProfile(1, QStringLiteral("Ana")));
    o.view->profiles()->setProfileName(QStringLiteral("Aninha"));
    o.view->profiles()->saveProfile();
    o.view->identity()->sendEmailValidationCode();
    // The controller is destroyed with three calls still open. Their answers below must reach the
    // store without going through it.
    o.view.reset();

    AccountModel changed = settingsAccount();
    changed.login = QStringLiteral("joao2");
    o.settings->identityCall.last()->resolve(changed);
    // The store is polled because the change need not be written by the time resolve() returns.
    QTRY_COMPARE(storedNow().account.login, QStringLiteral("joao2"));
    o.settings->sendCodeCall.last()->resolve(Done{});
    const QList<ProfileModel> renamed{settingsProfile(1, QStringLiteral("Aninha")), o.session.profiles.at(1)};
    o.settings->updateCall.last()->resolve(mutation(renamed));
    QTRY_COMPARE(o.told.size(), 1);
    // Both changes apply to the one current session of the overlay.
    const AuthSessionModel stored = storedNow();
    QCOMPARE(stored.account.login, QStringLiteral("joao2"));
    // The renamed profile is the selected one, so its copy inside the session has to change along
    // with it.
    QCOMPARE(stored.selectedProfile->name, QStringLiteral("Aninha"));
    // The one notice equals the final session with both changes in it. Work on a copy taken when
    // each action began would have lost the new login.
    QCOMPARE(o.told.first(), stored);
}

void SettingsViewControllerTest::closeReturnsTheSession()
{
    Overlay o;
    QVariant result;
    // Connected before closing, since the signal may come during closeSettings().
    connect(o.settingsRoute, &NavigatorRoute::completed, this, [&] { result = o.settingsRoute->result(); });
    o.view->closeSettings();
    // If the signal never came, the cast of the empty QVariant would give a default session and
    // the comparison would fail.
    QCOMPARE(qvariant_cast<AuthSessionModel>(result), o.session);
    QCOMPARE(o.navigator.depth(), 1);
}

QTEST_GUILESS_MAIN(SettingsViewControllerTest)
#include "tst_settings_view_controller.moc"
