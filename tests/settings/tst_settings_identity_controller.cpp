// The settings overlay's account and password tabs over a fake backend: the
// identity save, the e-mail code's countdown on a fake clock and its
// confirmation, and the password change, each with its message and session
// rules (the stored session read back from a temporary data folder).

#include "SettingsOverlay.h"

#include "controller/settings/SettingsIdentityController.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

// Each test follows one pattern: start an action, check the state while its call is open, then
// answer that call by hand through last()->resolve() or fail(). The two-row tests run the same
// steps for an accepted and a refused answer, because what a refusal must leave untouched matters
// as much as what success changes.
class SettingsIdentityControllerTest : public SettingsOverlayTest
{
    Q_OBJECT

private Q_SLOTS:
    void identitySave_data();
    void identitySave();
    void codeCountdown();
    void codeConfirmation_data();
    void codeConfirmation();
    void passwordChange_data();
    void passwordChange();
};

void SettingsIdentityControllerTest::identitySave_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("saved") << true;
    QTest::newRow("refused") << false;
}

void SettingsIdentityControllerTest::identitySave()
{
    QFETCH(bool, accepted);
    Overlay o;
    // Comes before the first action, because the test answers every call itself and checks the
    // state in between.
    holdAll(o);
    // A code is sent and typed first so that there is a running countdown and a code for the save
    // to clear, or, when refused, to leave alone.
    o.view->identity()->sendEmailValidationCode();
    o.settings->sendCodeCall.last()->resolve(Done{});
    o.view->identity()->setEmailCode(QStringLiteral("123"));
    o.view->identity()->setLogin(QStringLiteral(" joao2 "));
    o.view->identity()->setOwnerName(QStringLiteral("Joao  S."));
    o.view->identity()->setEmail(QStringLiteral("novo@example.com"));
    // A read on its way when the save lands is no longer the one shown.
    o.view->reload();

    o.view->identity()->saveIdentity();
    QVERIFY(o.view->identity()->savingIdentity());
    // The message of the code sent above is gone while the save runs.
    QVERIFY(!o.view->hasMessage());
    QCOMPARE(o.settings->identityCall.args.first(),
             (IdentityArgs{QStringLiteral(" joao2 "), QStringLiteral("Joao  S."),
                           QStringLiteral("novo@example.com")}));

    // The answer's login is "joao2" while the field holds " joao2 ". The difference lets the
    // checks below tell the typed text from the server's.
    AccountModel changed = settingsAccount();
    changed.login = QStringLiteral("joao2");
    changed.email = QStringLiteral("novo@example.com");
    if (accepted)
        o.settings->identityCall.last()->resolve(changed);
    else
        o.settings->identityCall.last()->fail(QStringLiteral("Login ja cadastrado."),
                                              Failure::Kind::business);
    // The end of the save is waited for with the event loop running; the session checks that
    // follow need it to be over.
    QTRY_VERIFY(!o.view->identity()->savingIdentity());

    QCOMPARE(o.view->message(),
             accepted ? QStringLiteral("Dados da conta atualizados.")
                      : QStringLiteral("Login ja cadastrado."));
    // The field keeps what was typed even after success, blanks included; the server's form goes
    // to the session.
    QCOMPARE(o.view->identity()->login(), QStringLiteral(" joao2 "));
    // The session is compared in three places that must agree: the overlay's, the one on disk and
    // the one the session service holds. A refusal leaves all three at the session the overlay
    // opened with.
    const AuthSessionModel expected = accepted ? account_settings::withAccount(o.session, changed)
                                               : o.session;
    QCOMPARE(o.view->currentSession(), expected);
    QCOMPARE(storedNow(), expected);
    QCOMPARE(*SessaoService::instance().session(), expected);
    // An accepted save drops the code, its text and its countdown together. A refused one keeps
    // them, so the user can still confirm the code already sent.
    QCOMPARE(o.view->identity()->codeSent(), !accepted);
    QCOMPARE(o.view->identity()->emailCode(), accepted ? QString() : QStringLiteral("123"));
    QCOMPARE(o.view->identity()->isCountdownRunning(), !accepted);
    // Identity changes are not the home's business.
    QVERIFY(o.told.isEmpty());

    // The late read's answer does not replace what the save showed.
    AccountSettingsModel stale = settingsOf(o.session);
    // A login found nowhere else in the test, so its appearance below could only come from the
    // late read.
    stale.account.login = QStringLiteral("velho");
    o.settings->loadCall.last()->resolve(stale);
    if (accepted) {
        QCOMPARE(o.view->shown()->account.login, QStringLiteral("joao2"));
        // The save replaces the account alone; profiles and selection stay as in the opening
        // session.
        QCOMPARE(o.view->shown()->profiles, o.session.profiles);
        QCOMPARE(o.view->shown()->selectedProfileId, std::optional<qint64>(1));
    }
}

void SettingsIdentityControllerTest::codeCountdown()
{
    Overlay o;
    holdAll(o);
    o.view->identity()->sendEmailValidationCode();
    QVERIFY(o.view->identity()->sendingCode());
    // The code counts as sent when the answer arrives, not when the button is pressed.
    QVERIFY(!o.view->identity()->codeSent());
    o.settings->sendCodeCall.last()->resolve(Done{});
    QVERIFY(!o.view->identity()->sendingCode());
    QVERIFY(o.view->identity()->codeSent());
    QCOMPARE(o.view->message(), QStringLiteral("Enviamos um codigo de validacao para seu email."));
    // The countdown starts from 900 seconds, shown as 15:00.
    QCOMPARE(o.view->identity()->codeExpiryText(), QStringLiteral("Expira em 15:00"));
    QVERIFY(o.view->identity()->codeInputEnabled());

    m_clock->advance(1000);
    QCOMPARE(o.view->identity()->codeExpiryText(), QStringLiteral("Expira em 14:59"));
    // The clock takes milliseconds. Of 899 seconds, 834 pass and 65 are left, shown as 01:05 with
    // both parts padded to two digits.
    m_clock->advance((899 - 65) * 1000);
    QCOMPARE(o.view->identity()->secondsLeft(), 65);
    QCOMPARE(o.view->identity()->codeExpiryText(), QStringLiteral("Expira em 01:05"));

    // Sent again: back to 900, on one timer.
    o.view->identity()->sendEmailValidationCode();
    o.settings->sendCodeCall.last()->resolve(Done{});
    QCOMPARE(o.view->identity()->secondsLeft(), 900);
    // One second must take off exactly one. Had the first timer kept running beside the new one,
    // 898 would be left.
    m_clock->advance(1000);
    QCOMPARE(o.view->identity()->secondsLeft(), 899);

    // Set up after the second send, so it counts just the change at expiry.
    QSignalSpy inputs(o.view->identity(), &SettingsIdentityController::codeInputEnabledChanged);
    // From 899, 898 seconds leave 1: the input stays open through the last second and closes at 0.
    m_clock->advance(898 * 1000);
    QCOMPARE(o.view->identity()->secondsLeft(), 1);
    QVERIFY(o.view->identity()->codeInputEnabled());
    m_clock->advance(1000);
    QCOMPARE(o.view->identity()->secondsLeft(), 0);
    QVERIFY(o.view->identity()->codeExpired());
    QCOMPARE(o.view->identity()->codeExpiryText(), QStringLiteral("Codigo expirado"));
    QVERIFY(!o.view->identity()->codeInputEnabled());
    // One signal for the whole stretch, so the ticks themselves do not announce a change.
    QCOMPARE(inputs.count(), 1);
    QVERIFY(!o.view->identity()->isCountdownRunning());
    // Expiry does not undo the sending: the code remains "sent", which is a state apart from
    // "expired".
    QVERIFY(o.view->identity()->codeSent());

    // A failed send keeps the state as it was.
    o.view->identity()->sendEmailValidationCode();
    o.settings->sendCodeCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));
    // The countdown restarts on a successful answer only, so a failure leaves the expired state
    // and just shows its message.
    QCOMPARE(o.view->identity()->secondsLeft(), 0);
    QCOMPARE(o.view->message(), QStringLiteral("Sem conexao com o servidor."));
}

void SettingsIdentityControllerTest::codeConfirmation_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("validated") << true;
    QTest::newRow("wrong code") << false;
}

void SettingsIdentityControllerTest::codeConfirmation()
{
    QFETCH(bool, accepted);
    Overlay o;
    holdAll(o);
    QVERIFY(!o.view->identity()->emailVerified());
    o.view->identity()->sendEmailValidationCode();
    o.settings->sendCodeCall.last()->resolve(Done{});
    o.view->identity()->setEmailCode(QStringLiteral("12ab34567"));
    // Letters are dropped first and the rest is cut to six digits: "12ab34567" gives 1234567, then
    // 123456.
    QCOMPARE(o.view->identity()->emailCode(), QStringLiteral("123456"));
    m_clock->advance(10 * 1000);

    o.view->identity()->confirmEmailValidationCode();
    // The input is closed while the confirmation is on its way, although the code has 890 seconds
    // left.
    QVERIFY(!o.view->identity()->codeInputEnabled());
    QCOMPARE(o.settings->confirmCodeCall.args.first(), QStringLiteral("123456"));
    const AccountModel verified = settingsAccount(true);
    if (accepted)
        o.settings->confirmCodeCall.last()->resolve(verified);
    else
        o.settings->confirmCodeCall.last()->fail(QStringLiteral("Codigo de validacao invalido."),
                                                 Failure::Kind::business);
    QTRY_VERIFY(!o.view->identity()->confirmingCode());

    QCOMPARE(o.view->identity()->emailVerified(), accepted);
    QCOMPARE(o.view->message(),
             accepted ? QStringLiteral("Email validado com sucesso.")
                      : QStringLiteral("Codigo de validacao invalido."));
    QCOMPARE(o.view->identity()->emailCode(), accepted ? QString() : QStringLiteral("123456"));
    QCOMPARE(o.view->identity()->codeSent(), !accepted);
    QCOMPARE(o.view->identity()->isCountdownRunning(), !accepted);
    // Read back from disk, so the verified flag is shown to outlast the running program, and a
    // wrong code to leave the stored session unverified.
    QCOMPARE(storedNow().account.emailVerified, accepted);
    QCOMPARE(o.view->currentSession().account.emailVerified, accepted);
    if (!accepted) {
        m_clock->advance(1000);
        // A refused code does not stop or restart the countdown: 900 less the 10 seconds before
        // and the 1 after is 889.
        QCOMPARE(o.view->identity()->secondsLeft(), 889);
    }
}

void SettingsIdentityControllerTest::passwordChange_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("changed") << true;
    QTest::newRow("refused") << false;
}

void SettingsIdentityControllerTest::passwordChange()
{
    QFETCH(bool, accepted);
    Overlay o;
    holdAll(o);
    o.view->identity()->setCurrentPassword(QStringLiteral(" velha"));
    o.view->identity()->setNewPassword(QStringLiteral("nova"));
    // The confirmation stays empty and so differs from the new password, yet the call must go out
    // with the three texts as typed; the leading blank of the current one is part of it.
    o.view->identity()->setConfirmPassword(QString());
    o.view->identity()->changePassword();
    QCOMPARE(o.settings->passwordCall.args.first(),
             (PasswordArgs{QStringLiteral(" velha"), QStringLiteral("nova"), QString()}));
    if (accepted)
        o.settings->passwordCall.last()->resolve(Done{});
    else
        o.settings->passwordCall.last()->fail(QStringLiteral("As senhas nao conferem."),
                                              Failure::Kind::business);
    QVERIFY(!o.view->identity()->changingPassword());
    QCOMPARE(o.view->message(),
             accepted ? QStringLiteral("Senha alterada com sucesso.")
                      : QStringLiteral("As senhas nao conferem."));
    // Success empties the fields, while a refusal keeps them for another try. The confirmation is
    // not compared, being empty in both cases.
    QCOMPARE(o.view->identity()->currentPassword(), accepted ? QString() : QStringLiteral(" velha"));
    QCOMPARE(o.view->identity()->newPassword(), accepted ? QString() : QStringLiteral("nova"));
    // The password is no part of the session: neither outcome may change it, in memory or on disk.
    QCOMPARE(o.view->currentSession(), o.session);
    QCOMPARE(storedNow(), o.session);
}

QTEST_GUILESS_MAIN(SettingsIdentityControllerTest)
#include "tst_settings_identity_controller.moc"
