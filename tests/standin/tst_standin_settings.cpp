// The stand-in's account settings on auth_service_v1.php
// (player_conta_configuracoes, player_conta_atualizar_identidade,
// player_conta_email_validacao_enviar / _confirmar,
// player_conta_alterar_senha) on a fresh seed: every refusal a 400 with its
// text and no change, the e-mail code read back through the control call,
// its lifetime reached through the stand-in's clock rather than waited for.

#include "support/Standin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

namespace {
const QString authFile = QStringLiteral("auth_service_v1.php");
// One text answers several states: no code was ever sent, the code is wrong, it was dropped after
// too many tries, replaced by a newer one, or already spent. The tests tell these apart through
// the control call.
const QString invalidCode = QStringLiteral("Codigo de validacao invalido.");
// Answered only while the code is still held but its lifetime is over, so it differs from a
// dropped code, which gets invalidCode.
const QString expiredCode = QStringLiteral("Codigo de validacao expirado. Solicite um novo codigo.");

// Knows the seed passwords only, keyed by the seed logins. An unlisted login gives an empty
// string, so after a login or password change a test must pass the old login or the new password
// itself.
QString passwordOf(const QString &login)
{
    const QHash<QString, QString> passwords{
        {seed::demoLogin, seed::demoPassword},
        {seed::oneProfileLogin, seed::oneProfilePassword},
        {seed::guestLogin, seed::guestPassword},
    };
    return passwords.value(login);
}

// Returns the id of the first profile with exactly this name, or -1 when the list is empty or the
// name is not in it.
qint64 idOf(const QJsonArray &profiles, const QString &name)
{
    for (const QJsonValue &p : profiles) {
        if (p[QStringLiteral("name")].toString() == name)
            return p[QStringLiteral("id")].toInteger();
    }
    return -1;
}

// Fills all three fields, as text and untrimmed, so a row can spoil one value and keep the others
// valid. Rows about a missing field or a wrong type build their object by hand.
QJsonObject identity(const QString &login, const QString &ownerName, const QString &email)
{
    return {{QStringLiteral("login"), login},
            {QStringLiteral("owner_name"), ownerName},
            {QStringLiteral("email"), email}};
}

// Holds all three fields in each case, even when empty. The row about an absent confirmation
// therefore writes its own object.
QJsonObject passwords(const QString &current, const QString &next, const QString &confirm)
{
    return {{QStringLiteral("current_password"), current},
            {QStringLiteral("new_password"), next},
            {QStringLiteral("confirm_password"), confirm}};
}
} // namespace

// The helpers build on each other: token() signs in, call() reaches an account endpoint with that
// token, and accountOf(), issueCode() and confirm() go through call(). Most cases act and then
// read the account again, so they check what was stored as well as what was answered. The choice
// of account matters: the demo account starts with a verified e-mail and three profiles, the
// one-profile account with an unverified e-mail, which sending a code requires.
class StandinSettingsTest : public QObject
{
    Q_OBJECT

private:
    // QtTest runs init() and cleanup() around every data row, so each row has its own server and
    // clock. The _data functions run before init() and must not use this pointer.
    std::unique_ptr<Standin> m_standin;

    // The access token of a sign-in, or of the profile `profile` chosen after it.
    QString token(const QString &login, const QString &profile = {}, const QString &password = {})
    {
        // An empty password argument means the seed password, so this helper cannot be used to
        // sign in with an empty one on purpose.
        const StandinReply signIn = m_standin->login(login,
                                                     password.isEmpty() ? passwordOf(login) : password);
        // An answer without an access_token becomes an empty string here, which is why callers
        // that depend on the token check it with isEmpty().
        const QString account = signIn.dados().value(QStringLiteral("access_token")).toString();
        if (profile.isEmpty())
            return account;
        // Choosing a profile takes the account token and yields a second token bound to that
        // profile. The request carries the device keys besides the profile's id, and the id comes
        // from the sign-in's own list.
        QJsonObject params = Standin::deviceKeys();
        params.insert(QStringLiteral("profile_id"),
                      idOf(signIn.dados().value(QStringLiteral("profiles")).toArray(), profile));
        return m_standin->call(authFile, QStringLiteral("player_perfil_selecionar"), params, account)
            .dados()
            .value(QStringLiteral("access_token"))
            .toString();
    }

    // Adds the common prefix, so "alterar_senha" is sent as "player_conta_alterar_senha". Actions
    // on profiles have another prefix and go through m_standin->call() directly.
    StandinReply call(const QString &endpoint, const QJsonObject &params, const QString &bearer)
    {
        return m_standin->call(authFile, QStringLiteral("player_conta_") + endpoint, params, bearer);
    }

    // Reads the stored account through the settings endpoint. Tests compare it with an earlier
    // read or with a reply's account to see whether a change took hold.
    QJsonObject accountOf(const QString &bearer)
    {
        return call(QStringLiteral("configuracoes"), {}, bearer)
            .dados()
            .value(QStringLiteral("account"))
            .toObject();
    }

    // Sends a code and reads it back through the control call.
    QString issueCode(const QString &login, const QString &bearer)
    {
        // The send's answer tells only the lifetime, not the code, so the code has to be fetched
        // separately. A refused send gives an empty string, which callers check before they go on.
        const StandinReply sent = call(QStringLiteral("email_validacao_enviar"), {}, bearer);
        if (!sent.isSuccess())
            return {};
        return m_standin->emailCode(login);
    }

    // Returns the whole reply, because callers need the message and status of a refusal as much as
    // the success.
    StandinReply confirm(const QString &code, const QString &bearer)
    {
        return call(QStringLiteral("email_validacao_confirmar"), {{QStringLiteral("code"), code}}, bearer);
    }

    // A six-digit code that is not `code`.
    static QString wrongCode(const QString &code)
    {
        // A drawn code can itself be 000000, and then 000001 is used. For 482913 the result is
        // 000000. Both keep the six-digit form, so the refusal is about the value and not the
        // shape.
        return code == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    }

    // Moves the clock forward by this many seconds from where it stands, so two calls with 600 add
    // up to 1200. Access tokens age by the same clock, which limits how far a case can go with one
    // token.
    bool advanceClock(int seconds)
    {
        return m_standin
            ->postJson(QStringLiteral("/__standin/advance_clock"), {{QStringLiteral("seconds"), seconds}})
            .isSuccess();
    }

private slots:
    void init()
    {
        // Every case starts from the seed.
        m_standin = std::make_unique<Standin>();
        // A failed check here makes QtTest skip the test function, so the cases can use m_standin
        // without testing it for null.
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    // Runs after a failed case too, so the server of one row is gone before the next row starts
    // its own.
    void cleanup() { m_standin.reset(); }

    // One request per row, each on a fresh seed. Refusals start from values that would be accepted
    // and spoil as little as possible, so the expected text points at one rule.
    void answers_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonObject>("params");
        // Picks the branch in answers(): true expects 200 and a body that depends on the endpoint,
        // false expects 400, null data and an unchanged account.
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");

        const QString demo = seed::demoLogin;
        const QString one = seed::oneProfileLogin;
        // The owner and e-mail as seeded. Rows that test the login send these unchanged, so no
        // other field can cause the refusal.
        const QString demoOwner = QStringLiteral("Conta Demonstracao");
        const QString demoEmail = QStringLiteral("demo@telvora.test");
        const QString updated = QStringLiteral("Dados da conta atualizados.");
        const QString loginRule = QStringLiteral(
            "O login deve ter de 3 a 32 caracteres, entre letras, numeros, ponto, hifen e sublinhado.");

        QTest::newRow("identity, new values")
            << demo << "atualizar_identidade" << identity("demo.novo", "Outro Nome", "novo@telvora.test")
            << true << updated;
        // The uniqueness checks must leave out the account itself, or saving the form without a
        // change would be refused as already registered.
        QTest::newRow("identity, the same values")
            << demo << "atualizar_identidade" << identity(demo, demoOwner, demoEmail) << true << updated;
        // Differs from the stored login only in case. It must be accepted although logins are
        // compared without case, and answers() then expects "DEMO" back as sent, not lowered.
        QTest::newRow("identity, its own login in capitals")
            << demo << "atualizar_identidade" << identity("DEMO", demoOwner, demoEmail) << true << updated;
        QTest::newRow("identity, its own e-mail in capitals")
            << demo << "atualizar_identidade" << identity(demo, demoOwner, "DEMO@Telvora.test") << true
            << updated;
        // Only spaces count as missing, so the answer asks for the login instead of quoting the
        // rule on its length and characters.
        QTest::newRow("identity, blank login")
            << demo << "atualizar_identidade" << identity("   ", demoOwner, demoEmail) << false
            << "Informe o login.";
        // Two characters, one below the minimum of three.
        QTest::newRow("identity, login too short")
            << demo << "atualizar_identidade" << identity("ab", demoOwner, demoEmail) << false << loginRule;
        // Five characters, so the length is fine and only the space inside breaks the rule. Spaces
        // at the ends are trimmed instead, as identityChange() shows.
        QTest::newRow("identity, login with a space")
            << demo << "atualizar_identidade" << identity("de mo", demoOwner, demoEmail) << false
            << loginRule;
        QTest::newRow("identity, another account's login")
            << demo << "atualizar_identidade" << identity(one, demoOwner, demoEmail) << false
            << "Login ja cadastrado.";
        // The other account's login is stored as "um_perfil". Without a comparison that ignores
        // case, two accounts could differ in capitals alone.
        QTest::newRow("identity, another account's login in capitals")
            << demo << "atualizar_identidade" << identity("UM_PERFIL", demoOwner, demoEmail) << false
            << "Login ja cadastrado.";
        QTest::newRow("identity, blank owner")
            << demo << "atualizar_identidade" << identity(demo, "  ", demoEmail) << false
            << "Informe o nome do titular.";
        QTest::newRow("identity, blank e-mail")
            << demo << "atualizar_identidade" << identity(demo, demoOwner, " ") << false
            << "Informe o e-mail.";
        // Has a name, an @ and a host, but no dot in the host, which is enough to be refused.
        QTest::newRow("identity, e-mail without a dot")
            << demo << "atualizar_identidade" << identity(demo, demoOwner, "demo@telvora") << false
            << "Informe um e-mail valido.";
        QTest::newRow("identity, another account's e-mail")
            << demo << "atualizar_identidade" << identity(demo, demoOwner, "carla@telvora.test") << false
            << "E-mail ja cadastrado.";
        QTest::newRow("identity, another account's e-mail in capitals")
            << demo << "atualizar_identidade" << identity(demo, demoOwner, "CARLA@telvora.test") << false
            << "E-mail ja cadastrado.";
        // An absent field is told apart from a blank one: this names the parameter, while the
        // blank e-mail above gets the text meant for the user.
        QTest::newRow("identity, e-mail missing")
            << demo << "atualizar_identidade" << QJsonObject{{"login", demo}, {"owner_name", demoOwner}}
            << false << "Parametro obrigatorio ausente: email.";
        // A number is refused and not turned into the text "7", which would otherwise fail on the
        // login's length with another message.
        QTest::newRow("identity, login not text")
            << demo << "atualizar_identidade"
            << QJsonObject{{"login", 7}, {"owner_name", demoOwner}, {"email", demoEmail}} << false
            << "Parametro invalido: login deve ser texto.";

        // The one-profile account is used because its e-mail is unverified in the seed. The demo
        // account's is verified, so the same request is refused in the next row.
        QTest::newRow("send, unverified e-mail")
            << one << "email_validacao_enviar" << QJsonObject{} << true << "Codigo enviado.";
        QTest::newRow("send, verified e-mail")
            << demo << "email_validacao_enviar" << QJsonObject{} << false << "Este email ja foi validado.";
        // The code has the right form but none is pending. The answer is the same as for a wrong
        // code.
        QTest::newRow("confirm, no code sent")
            << one << "email_validacao_confirmar" << QJsonObject{{"code", "123456"}} << false << invalidCode;
        // The same digits as a JSON number. The type is checked before the code, so the answer is
        // about the parameter and not invalidCode.
        QTest::newRow("confirm, code as a number")
            << one << "email_validacao_confirmar" << QJsonObject{{"code", 123456}} << false
            << "Parametro invalido: code deve ser texto.";

        QTest::newRow("password, changed")
            << one << "alterar_senha" << passwords(seed::oneProfilePassword, "nova123", "nova123") << true
            << "Senha alterada com sucesso.";
        // Exactly the minimum length, paired with the five-character row below to fix the limit
        // between 5 and 6.
        QTest::newRow("password, six characters")
            << one << "alterar_senha" << passwords(seed::oneProfilePassword, "123456", "123456") << true
            << "Senha alterada com sucesso.";
        QTest::newRow("password, current wrong")
            << one << "alterar_senha" << passwords("errada1234", "nova123", "nova123") << false
            << "Senha atual incorreta.";
        // An empty current password is a wrong one, not a missing parameter, since the field is
        // present.
        QTest::newRow("password, current empty")
            << one << "alterar_senha" << passwords("", "nova123", "nova123") << false
            << "Senha atual incorreta.";
        // Both the current and the new password are bad here. The expected text fixes the order of
        // the checks: the current password comes first, and the length is looked at only after it.
        QTest::newRow("password, current wrong before a short new one")
            << one << "alterar_senha" << passwords("errada1234", "123", "123") << false
            << "Senha atual incorreta.";
        QTest::newRow("password, five characters")
            << one << "alterar_senha" << passwords(seed::oneProfilePassword, "12345", "12345") << false
            << "A nova senha deve ter pelo menos 6 caracteres.";
        // Both new values have seven characters, so the length rule passes and only the last digit
        // makes them differ.
        QTest::newRow("password, confirmation differs")
            << one << "alterar_senha" << passwords(seed::oneProfilePassword, "nova123", "nova124") << false
            << "As senhas nao conferem.";
        // The current password is right and the confirmation agrees, so the only thing left to
        // refuse is that nothing would change.
        QTest::newRow("password, the current one again")
            << one << "alterar_senha"
            << passwords(seed::oneProfilePassword, seed::oneProfilePassword, seed::oneProfilePassword)
            << false << "A nova senha deve ser diferente da atual.";
        QTest::newRow("password, confirmation missing")
            << one << "alterar_senha"
            << QJsonObject{{"current_password", seed::oneProfilePassword}, {"new_password", "nova123"}}
            << false << "Parametro obrigatorio ausente: confirm_password.";
    }
    void answers()
    {
        QFETCH(QString, login);
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, params);
        QFETCH(bool, accepted);
        QFETCH(QString, message);

        const QString bearer = token(login);
        QVERIFY(!bearer.isEmpty());
        // Taken before the request, as the reference for refused rows. It goes through the same
        // endpoint as the later read, so the two can be compared whole.
        const QJsonObject before = accountOf(bearer);
        const StandinReply reply = call(endpoint, params, bearer);
        // Compared first, since QCOMPARE leaves the function on failure and an unexpected text
        // says more about the cause than a bare status.
        QCOMPARE(reply.message(), message);
        if (!accepted) {
            QCOMPARE(reply.httpStatus, 400);
            QCOMPARE(reply.envelope.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
            // The key must be there with a JSON null. An absent key would read as undefined, for
            // which isNull() is false.
            QVERIFY(reply.envelope.value(QStringLiteral("dados")).isNull());
            QCOMPARE(accountOf(bearer), before); // nothing changed
            // The account's fields do not show its password, so a sign-in with the seed password
            // covers the refused password changes.
            QVERIFY(m_standin->login(login, passwordOf(login)).isSuccess());
            return;
        }
        QCOMPARE(reply.httpStatus, 200);
        QVERIFY(reply.isSuccess());
        const QJsonObject dados = reply.dados();
        if (endpoint == QLatin1String("atualizar_identidade")) {
            QCOMPARE(dados.keys(), QStringList{"account"});
            const QJsonObject account = dados.value(QStringLiteral("account")).toObject();
            // The reply must match a fresh read made with the token from before the change, which
            // therefore also has to survive a new login name.
            QCOMPARE(account, accountOf(bearer));
            // These compare with the raw input, which works because the accepted rows have no
            // spaces at the ends. Trimmed values belong to identityChange().
            QCOMPARE(account.value(QStringLiteral("login")), params.value(QStringLiteral("login")));
            QCOMPARE(account.value(QStringLiteral("owner_name")), params.value(QStringLiteral("owner_name")));
            QCOMPARE(account.value(QStringLiteral("email")), params.value(QStringLiteral("email")));
        } else if (endpoint == QLatin1String("email_validacao_enviar")) {
            // The lifetime in seconds, so a code lasts 15 minutes. codeRules() checks both sides
            // of this limit.
            QCOMPARE(dados, (QJsonObject{{"expires_in", 900}}));
        } else {
            // Only the accepted password changes get here, as no accepted row confirms a code. The
            // raw envelope is checked as well, so that success carries an empty object and not the
            // null of a refusal.
            QCOMPARE(dados, QJsonObject{});
            QCOMPARE(reply.envelope.value(QStringLiteral("dados")), QJsonValue(QJsonObject{}));
        }
    }

    // The parameters are well formed, and those for the password would be valid for the demo
    // account, so a 401 can only come from the token.
    void refusedWithoutAValidToken_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonObject>("params");
        QTest::newRow("configuracoes") << "configuracoes" << QJsonObject{};
        QTest::newRow("atualizar_identidade")
            << "atualizar_identidade" << identity("outro", "Outro", "outro@telvora.test");
        QTest::newRow("email_validacao_enviar") << "email_validacao_enviar" << QJsonObject{};
        QTest::newRow("email_validacao_confirmar")
            << "email_validacao_confirmar" << QJsonObject{{"code", "123456"}};
        QTest::newRow("alterar_senha")
            << "alterar_senha" << passwords(seed::demoPassword, "nova123", "nova123");
    }
    void refusedWithoutAValidToken()
    {
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, params);
        // First no token at all, then a text that is no token. Both must give 401, not the 400
        // used for refused values.
        QCOMPARE(call(endpoint, params, {}).httpStatus, 401);
        QCOMPARE(call(endpoint, params, QStringLiteral("nao-e-um-token")).httpStatus, 401);
        // Matters for the password row: its parameters name the right current password, so this
        // sign-in would fail if the change had been carried out without a token.
        QVERIFY(m_standin->login(seed::demoLogin, seed::demoPassword).isSuccess());
    }

    void settingsRead_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("profile"); // chosen before the read; empty: none
        // The expected account without its id, which settingsRead() checks for its type and then
        // removes.
        QTest::addColumn<QJsonObject>("account");
        QTest::addColumn<int>("profileCount");

        // Shared by the first two rows, because the account read must not depend on whether the
        // token belongs to the account or to a profile.
        const QJsonObject demo{{"login", "demo"},
                               {"owner_name", "Conta Demonstracao"},
                               {"email", "demo@telvora.test"},
                               {"email_verified", true},
                               {"catalog_setup_status", "ready"}};
        QTest::newRow("account token") << QString(seed::demoLogin) << QString() << demo << 3;
        QTest::newRow("profile token") << QString(seed::demoLogin) << "Bruno" << demo << 3;
        QTest::newRow("unverified e-mail, its only profile") << QString(seed::oneProfileLogin) << "Carla"
                                                             << QJsonObject{{"login", "um_perfil"},
                                                                            {"owner_name", "Carla Souza"},
                                                                            {"email", "carla@telvora.test"},
                                                                            {"email_verified", false},
                                                                            {"catalog_setup_status", "ready"}}
                                                             << 1;
        // An account without profiles still gets a full answer, with an empty list and no selected
        // profile.
        QTest::newRow("guest without profiles") << QString(seed::guestLogin) << QString()
                                                << QJsonObject{{"login", "convidado"},
                                                               {"owner_name", "Convidado Teste"},
                                                               {"email", "convidado@telvora.test"},
                                                               {"email_verified", false},
                                                               {"catalog_setup_status", "pending_m3u"}}
                                                << 0;
    }
    void settingsRead()
    {
        QFETCH(QString, login);
        QFETCH(QString, profile);
        QFETCH(QJsonObject, account);
        QFETCH(int, profileCount);

        // A sign-in of its own, kept as the reference for the account and the profile list.
        // token() signs in again for the read.
        const StandinReply signIn = m_standin->login(login, passwordOf(login));
        const QJsonArray profiles = signIn.dados().value(QStringLiteral("profiles")).toArray();
        const StandinReply reply = call(QStringLiteral("configuracoes"), {}, token(login, profile));
        QCOMPARE(reply.httpStatus, 200);
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
        const QJsonObject dados = reply.dados();
        // keys() returns the names in sorted order, so the expected list must be alphabetical. Any
        // added or dropped field fails here.
        QCOMPARE(dados.keys(), (QStringList{"account", "max_profiles", "profiles", "selected_profile_id"}));

        QJsonObject answered = dados.value(QStringLiteral("account")).toObject();
        QCOMPARE(answered, signIn.dados().value(QStringLiteral("account")).toObject());
        // Checked for being a number and then taken out, since the expected object has no id. The
        // comparison just above has already matched it with the sign-in's.
        QVERIFY(answered.value(QStringLiteral("id")).isDouble());
        answered.remove(QStringLiteral("id"));
        QCOMPARE(answered, account);

        // The whole list in the sign-in answers' form, and the quota.
        QCOMPARE(dados.value(QStringLiteral("profiles")).toArray(), profiles);
        QCOMPARE(profiles.size(), profileCount);
        QCOMPARE(dados.value(QStringLiteral("max_profiles")), QJsonValue(5));

        // The key is present even without a chosen profile and then holds null. With the profile
        // token for Bruno it holds Bruno's id from the same list.
        const QJsonValue selected = dados.value(QStringLiteral("selected_profile_id"));
        if (profile.isEmpty())
            QVERIFY(selected.isNull());
        else
            QCOMPARE(selected, QJsonValue(idOf(profiles, profile)));
    }

    void emailValidationEndToEnd()
    {
        const QString login = seed::oneProfileLogin;
        // A profile's token is used on purpose: the calls about the e-mail must work for it as
        // well as for the account's token.
        const QString bearer = token(login, QStringLiteral("Carla"));
        QCOMPARE(m_standin->emailCode(login), QString()); // nothing pending in the seed

        const StandinReply sent = call(QStringLiteral("email_validacao_enviar"), {}, bearer);
        QVERIFY2(sent.isSuccess(), qPrintable(sent.message()));
        // Calls the control endpoint itself because emailCode() hands back only the code, and the
        // remaining lifetime is needed too.
        const StandinReply pending = m_standin->postJson(QStringLiteral("/__standin/email_code"),
                                                         {{QStringLiteral("login"), login}});
        QVERIFY2(pending.isSuccess(), qPrintable(pending.message()));
        const QString code = pending.dados().value(QStringLiteral("code")).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(code).hasMatch(), qPrintable(code));
        const int left = pending.dados().value(QStringLiteral("expires_in")).toInt();
        // Leaves ten seconds for the real time between the two requests, while an answer above the
        // full 900 would be wrong.
        QVERIFY2(left > 890 && left <= 900, qPrintable(QString::number(left)));

        QCOMPARE(confirm(wrongCode(code), bearer).message(), invalidCode);
        QCOMPARE(m_standin->emailCode(login), code); // one wrong try keeps the code
        QCOMPARE(accountOf(bearer).value(QStringLiteral("email_verified")), QJsonValue(false));

        const StandinReply confirmed = confirm(code, bearer);
        QVERIFY2(confirmed.isSuccess(), qPrintable(confirmed.message()));
        QCOMPARE(confirmed.message(), QStringLiteral("Email validado com sucesso."));
        const QJsonObject account = confirmed.dados().value(QStringLiteral("account")).toObject();
        QCOMPARE(confirmed.dados().keys(), QStringList{"account"});
        QCOMPARE(account.value(QStringLiteral("email_verified")), QJsonValue(true));
        // The reply's account must equal a fresh read, so the verified mark is stored and not just
        // reported.
        QCOMPARE(accountOf(bearer), account);
        QCOMPARE(m_standin->login(login, passwordOf(login))
                     .dados()
                     .value(QStringLiteral("account"))[QStringLiteral("email_verified")],
                 QJsonValue(true));

        // The code is spent; the e-mail needs no other.
        const StandinReply none = m_standin->postJson(QStringLiteral("/__standin/email_code"),
                                                      {{QStringLiteral("login"), login}});
        // With nothing pending the control call itself is refused, the case that emailCode() shows
        // as an empty string at the start of this test.
        QCOMPARE(none.httpStatus, 400);
        QCOMPARE(none.message(), QStringLiteral("Nenhum codigo pendente."));
        // Repeating the right code must not succeed a second time. It gets the text for a code
        // that does not exist.
        QCOMPARE(confirm(code, bearer).message(), invalidCode);
        QCOMPARE(call(QStringLiteral("email_validacao_enviar"), {}, bearer).message(),
                 QStringLiteral("Este email ja foi validado."));
    }

    // Each row moves only one of the two limits, the number of wrong tries or the time, and leaves
    // the other at zero.
    void codeRules_data()
    {
        QTest::addColumn<int>("wrongTries");  // before the right code
        QTest::addColumn<int>("advanceSecs"); // the stand-in's clock moved before the right code
        QTest::addColumn<QString>("message"); // answer to the right code; empty: validated

        // One try below the limit: after four failures the right code is still accepted.
        QTest::newRow("four wrong tries") << 4 << 0 << QString();
        // The fifth failure removes the code, so even the right one is answered as invalid from
        // then on.
        QTest::newRow("five wrong tries drop the code") << 5 << 0 << invalidCode;
        // Ten seconds before the end, not one, since the real time the requests take also counts
        // against the 900.
        QTest::newRow("shortly before its time") << 0 << 890 << QString();
        // The limit itself is already too late: a code is good for less than 900 seconds.
        QTest::newRow("at its time") << 0 << 900 << expiredCode;
        // Within the access token's hour, which the clock moves too.
        QTest::newRow("long after its time") << 0 << 3000 << expiredCode;
    }
    void codeRules()
    {
        QFETCH(int, wrongTries);
        QFETCH(int, advanceSecs);
        QFETCH(QString, message);

        const QString login = seed::oneProfileLogin;
        const QString bearer = token(login);
        // Issued before the clock moves, so the whole advance counts against its lifetime.
        const QString code = issueCode(login, bearer);
        QVERIFY(!code.isEmpty());
        for (int i = 0; i < wrongTries; ++i)
            QCOMPARE(confirm(wrongCode(code), bearer).message(), invalidCode);
        if (advanceSecs > 0)
            QVERIFY(advanceClock(advanceSecs));

        const StandinReply reply = confirm(code, bearer);
        // Read after the confirmation, since this is the value that the attempt may have changed.
        const bool verified = accountOf(bearer).value(QStringLiteral("email_verified")).toBool();
        if (message.isEmpty()) {
            QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
            QVERIFY(verified);
            return;
        }
        QCOMPARE(reply.httpStatus, 400);
        QCOMPARE(reply.message(), message);
        QVERIFY(!verified);
        // An expired code keeps saying so; a dropped one is gone.
        QCOMPARE(confirm(code, bearer).message(), message);
        // Example: after five wrong tries the message is invalidCode and emailCode() is empty, so
        // both sides are true. After 900 seconds the message is expiredCode and the old code is
        // still returned, so both are false.
        QCOMPARE(m_standin->emailCode(login).isEmpty(), message == invalidCode);
        // A fresh code works again.
        const QString fresh = issueCode(login, bearer);
        // Neither an expired nor a dropped code may block a new one, and the tries counted against
        // the old code must not weigh on it.
        QVERIFY(!fresh.isEmpty());
        QVERIFY2(confirm(fresh, bearer).isSuccess(), qPrintable(m_standin->emailCode(login)));
    }

    void aNewCodeReplacesTheEarlierOne()
    {
        const QString login = seed::oneProfileLogin;
        const QString bearer = token(login);
        const QString first = issueCode(login, bearer);
        QVERIFY(!first.isEmpty());
        // Four failures leave the first code one short of being dropped. If the count carried over
        // to the second code, its first wrong try would remove it.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(confirm(wrongCode(first), bearer).message(), invalidCode);
        // Uses up 600 of the first code's 900 seconds, so a lifetime that was carried over would
        // show as about 300.
        QVERIFY(advanceClock(600));
        // A new code (two draws alike are one in a million: draw again then).
        QString second;
        // The empty start value forces the first round, and later rounds run only if the send
        // failed or drew the same code. Equal codes would make the check of the replaced one below
        // meaningless.
        for (int i = 0; i < 3 && (second.isEmpty() || second == first); ++i)
            second = issueCode(login, bearer);
        QVERIFY(!second.isEmpty() && second != first);
        const StandinReply pending = m_standin->postJson(QStringLiteral("/__standin/email_code"),
                                                         {{QStringLiteral("login"), login}});
        QVERIFY(pending.dados().value(QStringLiteral("expires_in")).toInt() > 890); // a new lifetime

        // The replaced code counts as a wrong try against the new one, which is the first of its
        // four.
        QCOMPARE(confirm(first, bearer).message(), invalidCode);
        // The new code counts its own wrong tries: four before, one now, and
        // three more still leave it standing.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(confirm(wrongCode(second), bearer).message(), invalidCode);
        // By now 1200 seconds have passed since the first code, beyond its 900, but only 600 since
        // the second. Success shows that the time runs from the newer send.
        QVERIFY(advanceClock(600)); // 600 s after the second code: still in time
        QVERIFY2(confirm(second, bearer).isSuccess(), qPrintable(second));
    }

    // Covers what a change of identity does to the verified mark and to a pending code. Rows with
    // a code need the one-profile account, as the demo account's verified e-mail gets none.
    void identityChange_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("withCode"); // a code pending before the change
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<bool>("verified"); // email_verified after it
        QTest::addColumn<bool>("codeKept");

        // The mark belongs to the address, so a different one has to be validated anew.
        QTest::newRow("verified, new e-mail")
            << QString(seed::demoLogin) << false
            << identity("demo", "Conta Demonstracao", "outro@telvora.test") << false << false;
        // Capitals do not make a new address, so the mark stays, while the stored text still takes
        // the new spelling.
        QTest::newRow("verified, e-mail only in other capitals")
            << QString(seed::demoLogin) << false
            << identity("demo", "Conta Demonstracao", "Demo@TELVORA.test") << true << false;
        QTest::newRow("verified, new login and owner, values trimmed")
            << QString(seed::demoLogin) << false
            << identity("  demo_2  ", "  Nova Dona ", " demo@telvora.test ") << true << false;
        // The code was sent to the old address and must not validate the new one, so the change
        // drops it.
        QTest::newRow("pending code, new e-mail")
            << QString(seed::oneProfileLogin) << true
            << identity("um_perfil", "Carla Souza", "carla2@telvora.test") << false << false;
        QTest::newRow("pending code, new owner")
            << QString(seed::oneProfileLogin) << true
            << identity("um_perfil", "Carla S.", "carla@telvora.test") << false << true;
        // The login is new but the e-mail differs only in capitals. The code stays and must be
        // found under the new login, so it follows the account and not its name.
        QTest::newRow("pending code, new login")
            << QString(seed::oneProfileLogin) << true
            << identity("carla", "Carla Souza", "CARLA@telvora.test") << false << true;
    }
    void identityChange()
    {
        QFETCH(QString, login);
        QFETCH(bool, withCode);
        QFETCH(QJsonObject, change);
        QFETCH(bool, verified);
        QFETCH(bool, codeKept);

        // Taken before the change and used to the end, so it also shows that a token outlives a
        // renamed login.
        const QString bearer = token(login, QString());
        const QString code = withCode ? issueCode(login, bearer) : QString();
        QCOMPARE(code.isEmpty(), !withCode);

        const StandinReply reply = call(QStringLiteral("atualizar_identidade"), change, bearer);
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
        const QJsonObject account = reply.dados().value(QStringLiteral("account")).toObject();
        // The expected values are trimmed here because the server stores them so: "  demo_2  "
        // becomes "demo_2". The later lookups and sign-ins use this form.
        const QString newLogin = change.value(QStringLiteral("login")).toString().trimmed();
        QCOMPARE(account.value(QStringLiteral("login")).toString(), newLogin);
        QCOMPARE(account.value(QStringLiteral("owner_name")).toString(),
                 change.value(QStringLiteral("owner_name")).toString().trimmed());
        QCOMPARE(account.value(QStringLiteral("email")).toString(),
                 change.value(QStringLiteral("email")).toString().trimmed());
        // Must come before the confirmation below, which turns the mark to true in the rows where
        // the code was kept.
        QCOMPARE(account.value(QStringLiteral("email_verified")), QJsonValue(verified));
        QCOMPARE(accountOf(bearer), account);

        // The pending code goes with the e-mail it was sent to.
        QCOMPARE(m_standin->emailCode(newLogin), codeKept ? code : QString());
        // A kept code must still work, and a dropped one must be refused even though its digits
        // are right.
        if (withCode)
            QCOMPARE(confirm(code, bearer).isSuccess(), codeKept);

        // The account signs in under its new login only (unless only the case changed).
        QVERIFY(m_standin->login(newLogin, passwordOf(login)).isSuccess());
        // The old login is tried with its seed password, so the refusal can only be due to the
        // name. Rows that keep the login are left out, since there the sign-in would rightly
        // succeed.
        if (newLogin.compare(login, Qt::CaseInsensitive) != 0)
            QCOMPARE(m_standin->login(login, passwordOf(login)).message(),
                     QStringLiteral("Login ou senha invalidos."));
    }

    void aChangedEmailCanBeValidatedAgain()
    {
        const QString bearer = token(seed::demoLogin);
        // The demo account starts verified and would be refused a code. The new address clears the
        // mark, which is what lets the send below go through.
        QVERIFY(call(QStringLiteral("atualizar_identidade"),
                     identity(seed::demoLogin, QStringLiteral("Conta Demonstracao"),
                              QStringLiteral("novo@telvora.test")),
                     bearer)
                    .isSuccess());
        const QString code = issueCode(seed::demoLogin, bearer);
        QVERIFY(!code.isEmpty());
        QVERIFY(confirm(code, bearer).isSuccess());
        QCOMPARE(accountOf(bearer).value(QStringLiteral("email_verified")), QJsonValue(true));
    }

    void passwordChange()
    {
        const QString login = seed::demoLogin;
        // Two tokens from before the change, one bound to a profile and one to the account, to see
        // that both live on. The new passwords are passed by hand below, as passwordOf() knows
        // only the seed's.
        const QString before = token(login, QStringLiteral("Ana"));
        const QString accountToken = token(login);
        const StandinReply changed = call(
            QStringLiteral("alterar_senha"),
            passwords(seed::demoPassword, QStringLiteral("Nova senha 1"), QStringLiteral("Nova senha 1")),
            accountToken);
        QVERIFY2(changed.isSuccess(), qPrintable(changed.message()));

        const StandinReply old = m_standin->login(login, seed::demoPassword);
        QCOMPARE(old.httpStatus, 400);
        QCOMPARE(old.message(), QStringLiteral("Login ou senha invalidos."));
        QVERIFY(m_standin->login(login, QStringLiteral("Nova senha 1")).isSuccess());

        // Tokens issued before keep working, with their profile.
        QCOMPARE(call(QStringLiteral("configuracoes"), {}, before).httpStatus, 200);
        // A 200 alone would not show that the token is still tied to Ana. The selected profile
        // must still be set.
        QVERIFY(!call(QStringLiteral("configuracoes"), {}, before)
                     .dados()
                     .value(QStringLiteral("selected_profile_id"))
                     .isNull());
        QCOMPARE(call(QStringLiteral("configuracoes"), {}, accountToken).httpStatus, 200);

        // The next change checks against the new password.
        QCOMPARE(call(QStringLiteral("alterar_senha"),
                      passwords(seed::demoPassword, QStringLiteral("outra123"), QStringLiteral("outra123")),
                      accountToken)
                     .message(),
                 QStringLiteral("Senha atual incorreta."));
        // The same request as the refused one except for the current password, so the refusal just
        // before did not store "outra123".
        QVERIFY(call(QStringLiteral("alterar_senha"),
                     passwords(QStringLiteral("Nova senha 1"), QStringLiteral("outra123"),
                               QStringLiteral("outra123")),
                     accountToken)
                    .isSuccess());
        QVERIFY(m_standin->login(login, QStringLiteral("outra123")).isSuccess());
    }

    // An avatar address may be sent in full or as a path. Both must be answered in full, with the
    // server's own host and port.
    void avatarAddressOfAnEdit_data()
    {
        QTest::addColumn<QString>("sent");     // "PORT" stands for the stand-in's port
        QTest::addColumn<QString>("answered"); // likewise

        QTest::newRow("absolute address of this server")
            << "http://127.0.0.1:PORT/avatars/shapes/png?seed=x&size=96"
            << "http://127.0.0.1:PORT/avatars/shapes/png?seed=x&size=96";
        QTest::newRow("path on this server") << "/avatars/shapes/png?seed=y&size=96"
                                             << "http://127.0.0.1:PORT/avatars/shapes/png?seed=y&size=96";
    }
    void avatarAddressOfAnEdit()
    {
        QFETCH(QString, sent);
        QFETCH(QString, answered);
        // The port is known only once init() has started the server, after the rows were built, so
        // it is put in here. QFETCH makes copies, and changing them leaves the table alone.
        const QString port = QString::number(m_standin->port());
        sent.replace(QStringLiteral("PORT"), port);
        answered.replace(QStringLiteral("PORT"), port);

        const QString bearer = token(seed::demoLogin);
        // The id is looked up by name in a sign-in's list, so only the name depends on the seed.
        const qint64 id = idOf(m_standin->login(seed::demoLogin, seed::demoPassword)
                                   .dados()
                                   .value(QStringLiteral("profiles"))
                                   .toArray(),
                               QStringLiteral("Infantil")); // seeded without an avatar
        const StandinReply reply = m_standin->call(authFile, QStringLiteral("player_perfil_atualizar"),
                                                   {{QStringLiteral("profile_id"), id},
                                                    {QStringLiteral("name"), QStringLiteral("Infantil")},
                                                    {QStringLiteral("avatar_url"), sent}},
                                                   bearer);
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
        const QJsonArray profiles = reply.dados().value(QStringLiteral("profiles")).toArray();
        // The demo account has three profiles, and the edited one is expected to stay third, at
        // index 2, in the reply's list.
        QCOMPARE(profiles[2][QStringLiteral("avatar_url")].toString(), answered);
        // Stored: the settings read and the next sign-in answer it the same.
        QCOMPARE(call(QStringLiteral("configuracoes"), {}, bearer)
                     .dados()
                     .value(QStringLiteral("profiles"))
                     .toArray(),
                 profiles);
    }
};

// Runs the cases with a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(StandinSettingsTest)
#include "tst_standin_settings.moc"
