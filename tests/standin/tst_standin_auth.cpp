// The stand-in's authentication endpoints, over plain HTTP: the keys the
// client reads, the registration rules, token rotation and profile choice.

#include "support/Standin.h"

#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QTest>

using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

namespace {
// Exercises sign-in, registration, token refresh and profile choice against one server, started
// before the first test and stopped after the last. Its data lasts for the whole run: registered
// accounts stay and used tokens remain used, so tests that need a token sign in for a new one.
// Successful answers are compared by their exact set of keys, and refusals go through one helper
// that checks status, text and empty payload together. Rows that need values known only at run
// time carry a placeholder word, which the test replaces.
const QString authFile = QStringLiteral("auth_service_v1.php");

// The token with its first character changed: well-formed, but never issued.
QString alteredToken(QString token)
{
    // Choosing between two letters guarantees a change: "xab" becomes "yab" and "cab" becomes
    // "xab". The length stays the same, so a refusal is not due to the token's size. The token
    // must not be empty, as its first character is read.
    token[0] = token.at(0) == QLatin1Char('x') ? QLatin1Char('y') : QLatin1Char('x');
    return token;
}

// Sets ignore the order of the keys but fail on a missing key as well as on an extra one.
QSet<QString> keysOf(const QJsonObject &o)
{
    // Kept in a variable because both iterators must come from the same list. Two calls of keys()
    // would give two lists.
    const QStringList keys = o.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

QSet<QString> keySet(std::initializer_list<const char *> names)
{
    QSet<QString> out;
    for (const char *n : names)
        out.insert(QString::fromLatin1(n));
    return out;
}

const QSet<QString> accountKeys = keySet(
    {"id", "login", "owner_name", "email", "email_verified", "catalog_setup_status"});
// The avatar_url key is required even for a profile without a picture, where its value is null.
const QSet<QString> profileKeys = keySet({"id", "account_id", "name", "avatar_url"});

// Adds the device keys the endpoints ask for. A parameter of the same name would be overwritten by
// the device's value.
QJsonObject withDevice(QJsonObject params)
{
    const QJsonObject device = Standin::deviceKeys();
    for (auto it = device.begin(); it != device.end(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

// Fills in all five fields, so a row that tests an absent one has to build its parameters itself.
QJsonObject registration(const QString &login, const QString &password, const QString &confirm,
                         const QString &owner, const QString &email)
{
    return withDevice({{"login", login},
                       {"password", password},
                       {"password_confirm", confirm},
                       {"owner_name", owner},
                       {"email", email}});
}

// A failed check here returns only from this helper. The calling test is marked as failed but
// carries on with its next line.
void verifyErrorEnvelope(const StandinReply &reply, int httpStatus, const QString &message)
{
    QCOMPARE(reply.httpStatus, httpStatus);
    QCOMPARE(reply.envelope.value("status").toString(), QStringLiteral("error"));
    QCOMPARE(reply.message(), message);
    // The key has to be there with an explicit null: an absent key reads as undefined, for which
    // isNull() is false.
    QVERIFY(reply.envelope.value("dados").isNull());
}
} // namespace

class StandinAuthTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Standin> m_standin;

    // Sends no access token, since the refresh token in the parameters is what identifies the
    // session.
    StandinReply refresh(const QString &token) const
    {
        return m_standin->call(authFile, "player_auth_refresh", withDevice({{"refresh_token", token}}));
    }
    // The id is a raw JSON value so that a caller can pass on an id exactly as an answer gave it.
    StandinReply select(const QString &accessToken, const QJsonValue &profileId) const
    {
        return m_standin->call(authFile, "player_perfil_selecionar", withDevice({{"profile_id", profileId}}),
                               accessToken);
    }

private slots:
    void initTestCase()
    {
        m_standin = std::make_unique<Standin>();
        // When this fails, Qt Test runs none of the tests, which would otherwise each fail for
        // want of a server.
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    void cleanupTestCase() { m_standin.reset(); }

    void seededSignIn_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        // Decides whether the answer must carry a refresh token. It is independent of the catalog
        // status: the pending playlist row has a token and no catalog yet.
        QTest::addColumn<bool>("subscriber");
        QTest::addColumn<QString>("catalogStatus");
        QTest::addColumn<QStringList>("profiles");

        QTest::newRow("demo") << seed::demoLogin << seed::demoPassword << true << "ready"
                              << QStringList{"Ana", "Bruno", "Infantil"};
        // The login is matched without regard to case, and the answer gives it in lower case, here
        // "demo".
        QTest::newRow("login in other letter case")
            << "DEMO" << seed::demoPassword << true << "ready" << QStringList{"Ana", "Bruno", "Infantil"};
        QTest::newRow("one profile") << seed::oneProfileLogin << seed::oneProfilePassword << true << "ready"
                                     << QStringList{"Carla"};
        QTest::newRow("five profiles") << seed::fiveProfilesLogin << seed::fiveProfilesPassword << true
                                       << "ready" << QStringList{"Pai", "Mae", "Joao", "Maria", "Visitas"};
        QTest::newRow("guest") << seed::guestLogin << seed::guestPassword << false << "pending_m3u"
                               << QStringList{};
        QTest::newRow("pending playlist")
            << seed::pendingLogin << seed::pendingPassword << true << "pending_m3u" << QStringList{"Paula"};
        // This account signs in like the others. Its refusal shows only when its token is
        // refreshed, in refreshRefused().
        QTest::newRow("refresh refused")
            << seed::expiredLogin << seed::expiredPassword << true << "ready" << QStringList{"Eva", "Davi"};
    }

    void seededSignIn()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, subscriber);
        QFETCH(QString, catalogStatus);
        QFETCH(QStringList, profiles);

        const StandinReply reply = m_standin->login(login, password);
        QCOMPARE(reply.httpStatus, 200);
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
        const QJsonObject dados = reply.dados();

        QSet<QString> expectedKeys = keySet({"access_token", "expires_in", "account", "profiles"});
        // Without this the guest row would fail, as its answer must not contain the key at all,
        // not even as null.
        if (subscriber)
            expectedKeys.insert("refresh_token");
        QCOMPARE(keysOf(dados), expectedKeys);
        QVERIFY(dados.value("access_token").isString());
        QVERIFY(dados.value("access_token").toString().size() >= 32);
        if (subscriber) {
            QVERIFY(dados.value("refresh_token").toString().size() >= 32);
            QVERIFY(dados.value("refresh_token") != dados.value("access_token"));
        }
        // A value that is not a JSON number reads as 0 here and fails too, so this also checks the
        // type.
        QCOMPARE(dados.value("expires_in").toDouble(), 3600.0);

        const QJsonObject account = dados.value("account").toObject();
        QCOMPARE(keysOf(account), accountKeys);
        QVERIFY(account.value("id").isDouble());
        QCOMPARE(account.value("login").toString(), login.toLower());
        QVERIFY(account.value("owner_name").isString());
        QVERIFY(account.value("email").isString());
        QVERIFY(account.value("email_verified").isBool());
        QCOMPARE(account.value("catalog_setup_status").toString(), catalogStatus);

        QStringList names;
        for (const QJsonValue &v : dados.value("profiles").toArray()) {
            const QJsonObject p = v.toObject();
            QCOMPARE(keysOf(p), profileKeys);
            QVERIFY(p.value("id").isDouble());
            // Ties each profile to the account in the same answer.
            QCOMPARE(p.value("account_id"), account.value("id"));
            // The slash after the base matters: with a base ending in ":80", an address on port
            // 8080 would pass without it.
            QVERIFY(p.value("avatar_url").isNull()
                    || p.value("avatar_url").toString().startsWith(m_standin->baseUrl() + "/"));
            names << p.value("name").toString();
        }
        // The lists are compared in order. Other tests rely on this order when they pick a profile
        // by its index.
        QCOMPARE(names, profiles);
    }

    void refusedSignIn_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("message");

        QTest::newRow("wrong password") << withDevice({{"login", seed::demoLogin}, {"password", "demo12345"}})
                                        << "Login ou senha invalidos.";
        // The password is compared as typed. Trimming it would turn "demo1234 " into the right one
        // and let this row sign in.
        QTest::newRow("password with a blank kept")
            << withDevice({{"login", seed::demoLogin}, {"password", "demo1234 "}})
            << "Login ou senha invalidos.";
        // The text is the same as for a wrong password, so the answer does not tell whether the
        // login exists.
        QTest::newRow("unknown login")
            << withDevice({{"login", "ninguem"}, {"password", "demo1234"}}) << "Login ou senha invalidos.";
        // Fields that are present but empty get a request to fill them in, whereas an absent
        // field, as in the next row, is reported by its parameter name.
        QTest::newRow("empty fields")
            << withDevice({{"login", ""}, {"password", ""}}) << "Informe login e senha.";
        QTest::newRow("password missing")
            << withDevice({{"login", seed::demoLogin}}) << "Parametro obrigatorio ausente: password.";
        // The number 12 is refused for its type and not turned into the text "12".
        QTest::newRow("login not text") << withDevice({{"login", 12}, {"password", "demo1234"}})
                                        << "Parametro invalido: login deve ser texto.";
        // Built without withDevice(), so the login and password are right and only the device keys
        // are absent.
        QTest::newRow("device keys missing")
            << QJsonObject{{"login", seed::demoLogin}, {"password", seed::demoPassword}}
            << "Parametro obrigatorio ausente: device_id.";
    }

    void refusedSignIn()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QString, message);
        verifyErrorEnvelope(m_standin->call(authFile, "player_auth_login", params), 400, message);
    }

    void registerThenSignIn()
    {
        // An unusual text, so that finding it in the database files below could only come from
        // this registration.
        const QString password = QStringLiteral("Segredo-Unico-8812");
        const StandinReply created = m_standin->call(
            authFile, "player_auth_register",
            registration("nova.conta", password, password, "  Nova Pessoa ", "nova@exemplo.com"));
        QCOMPARE(created.httpStatus, 200);
        QVERIFY2(created.isSuccess(), qPrintable(created.message()));

        // A new account has neither profiles nor catalog: a guest session.
        const QJsonObject dados = created.dados();
        // There is no refresh_token among the keys, as for the seeded guest.
        QCOMPARE(keysOf(dados), keySet({"access_token", "expires_in", "account", "profiles"}));
        QCOMPARE(dados.value("profiles").toArray().size(), 0);
        const QJsonObject account = dados.value("account").toObject();
        QCOMPARE(account.value("login").toString(), QStringLiteral("nova.conta"));
        // The name was sent as "  Nova Pessoa " and is stored without its outer blanks.
        QCOMPARE(account.value("owner_name").toString(), QStringLiteral("Nova Pessoa"));
        QCOMPARE(account.value("email").toString(), QStringLiteral("nova@exemplo.com"));
        // The default of true makes an absent or non-boolean value fail. With the usual default of
        // false it would pass unnoticed.
        QCOMPARE(account.value("email_verified").toBool(true), false);
        QCOMPARE(account.value("catalog_setup_status").toString(), QStringLiteral("pending_m3u"));

        const StandinReply signedIn = m_standin->login("nova.conta", password);
        QVERIFY2(signedIn.isSuccess(), qPrintable(signedIn.message()));
        QCOMPARE(signedIn.dados().value("account").toObject().value("id"), account.value("id"));
        // Each sign-in issues a new access token and does not hand out the one from registration
        // again.
        QVERIFY(signedIn.dados().value("access_token") != dados.value("access_token"));
        verifyErrorEnvelope(m_standin->login("nova.conta", password + "x"), 400, "Login ou senha invalidos.");

        // The password exists on disk only as its hash.
        for (const QString name : {"standin.sqlite", "standin.sqlite-wal"}) {
            QFile file(m_standin->dataDir() + "/" + name);
            // SQLite's write-ahead log may not exist at this moment. When it does, it can hold
            // rows not yet copied to the main file, which is why both are searched.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(name));
        }
    }

    void registrationRules_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("message");

        // Valid under the password rules, so rows that use it are refused for something else.
        const QString ok = QStringLiteral("senha123");
        QTest::newRow("login taken") << registration("demo", ok, ok, "A", "a1@exemplo.com")
                                     << "Login ja cadastrado.";
        QTest::newRow("login taken in other case")
            << registration("Demo", ok, ok, "A", "a2@exemplo.com") << "Login ja cadastrado.";
        QTest::newRow("empty login") << registration("", ok, ok, "A", "a3@exemplo.com") << "Informe o login.";
        // Five characters satisfy the length rule, which leaves the blank as the reason for the
        // refusal.
        QTest::newRow("login with a blank")
            << registration("jo ao", ok, ok, "A", "a4@exemplo.com")
            << "O login deve ter de 3 a 32 caracteres, entre letras, numeros, ponto, hifen e "
               "sublinhado.";
        // Both passwords are equal, so the length of 5 is the only rule broken.
        QTest::newRow("short password") << registration("curta", "12345", "12345", "A", "a5@exemplo.com")
                                        << "A senha deve ter pelo menos 6 caracteres.";
        QTest::newRow("passwords differ")
            << registration("diferente", ok, "senha124", "A", "a6@exemplo.com") << "As senhas nao conferem.";
        QTest::newRow("owner name blank")
            << registration("semnome", ok, ok, "   ", "a7@exemplo.com") << "Informe o nome do titular.";
        QTest::newRow("e-mail empty") << registration("semmail", ok, ok, "A", "") << "Informe o e-mail.";
        // There is an "@" with text on both sides, but the domain has no dot.
        QTest::newRow("e-mail without domain")
            << registration("mailruim", ok, ok, "A", "a@b") << "Informe um e-mail valido.";
        // The e-mail is compared without regard to case, like the login.
        QTest::newRow("e-mail taken")
            << registration("mailusado", ok, ok, "A", "DEMO@telvora.test") << "E-mail ja cadastrado.";
        // The login "x1" is shorter than 3 characters, yet the answer names the absent field:
        // presence is checked before the rules on content.
        QTest::newRow("confirmation missing")
            << withDevice({{"login", "x1"}, {"password", ok}, {"owner_name", "A"}, {"email", "e@x.com"}})
            << "Parametro obrigatorio ausente: password_confirm.";
    }

    void registrationRules()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QString, message);
        verifyErrorEnvelope(m_standin->call(authFile, "player_auth_register", params), 400, message);
        // A refused registration creates nothing: the login stays free.
        const QString login = params.value("login").toString();
        // Had the account been created, this password would open it. The demo login is left out
        // because it exists anyway, so a refusal there would prove nothing, and an empty login
        // names no account.
        if (!login.isEmpty() && login.compare("demo", Qt::CaseInsensitive) != 0)
            verifyErrorEnvelope(m_standin->login(login, params.value("password").toString()), 400,
                                "Login ou senha invalidos.");
    }

    void refreshRotates()
    {
        const QJsonObject first = m_standin->login(seed::demoLogin, seed::demoPassword).dados();
        const QString firstRefresh = first.value("refresh_token").toString();
        QVERIFY(!firstRefresh.isEmpty());

        const StandinReply renewed = refresh(firstRefresh);
        QCOMPARE(renewed.httpStatus, 200);
        QVERIFY2(renewed.isSuccess(), qPrintable(renewed.message()));
        const QJsonObject dados = renewed.dados();
        // A renewal answers with the same keys as a subscriber's sign-in, so a client can read
        // both in one way.
        QCOMPARE(keysOf(dados),
                 keySet({"access_token", "refresh_token", "expires_in", "account", "profiles"}));
        const QString secondRefresh = dados.value("refresh_token").toString();
        QVERIFY(!secondRefresh.isEmpty());
        QVERIFY(secondRefresh != firstRefresh);
        QVERIFY(dados.value("access_token") != first.value("access_token"));
        // Only the tokens change. Account and profiles must equal those of the sign-in.
        QCOMPARE(dados.value("account"), first.value("account"));
        QCOMPARE(dados.value("profiles"), first.value("profiles"));

        // The used token is gone; the new one works once.
        verifyErrorEnvelope(refresh(firstRefresh), 401, "Sessao expirada. Entre novamente.");
        // This also shows that the refused second use of the first token did not take its
        // successor down with it.
        QVERIFY(refresh(secondRefresh).isSuccess());
        verifyErrorEnvelope(refresh(secondRefresh), 401, "Sessao expirada. Entre novamente.");

        // The renewed access token is accepted by a protected endpoint.
        const qint64 profileId = dados.value("profiles").toArray().at(0).toObject().value("id").toInteger();
        // The second renewal has already happened by now, so a later rotation does not cancel the
        // access token of an earlier one.
        QVERIFY(select(dados.value("access_token").toString(), profileId).isSuccess());
    }

    void refreshRefused_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expireKind"); // expired through the control call first
        QTest::addColumn<bool>("replaceToken");  // send a made-up token instead

        // Nothing is expired or altered in this row: the freshly issued token is refused because
        // of the account.
        QTest::newRow("account whose refresh is refused")
            << seed::expiredLogin << seed::expiredPassword << QString() << false;
        QTest::newRow("refresh token expired")
            << seed::oneProfileLogin << seed::oneProfilePassword << "refresh" << false;
        QTest::newRow("all tokens expired")
            << seed::oneProfileLogin << seed::oneProfilePassword << "all" << false;
        QTest::newRow("made-up token") << seed::demoLogin << seed::demoPassword << QString() << true;
    }

    void refreshRefused()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, expireKind);
        QFETCH(bool, replaceToken);

        QString token = m_standin->login(login, password).dados().value("refresh_token").toString();
        // An empty token would be refused for another reason, and alteredToken() needs a first
        // character to change.
        QVERIFY(!token.isEmpty());
        // The count must be above zero, or the refusal below would not come from an expiry.
        if (!expireKind.isEmpty())
            QVERIFY(m_standin->expireTokens(login, expireKind) > 0);
        if (replaceToken)
            token = alteredToken(token);
        verifyErrorEnvelope(refresh(token), 401, "Sessao expirada. Entre novamente.");
    }

    void refreshWithEmptyToken()
    {
        // The key is sent with an empty text. The answer is the 401 of an ended session and not
        // the 400 of an absent parameter.
        verifyErrorEnvelope(refresh(QString()), 401, "Sessao expirada. Entre novamente.");
    }

    void selectProfile()
    {
        const QJsonObject signIn = m_standin->login(seed::demoLogin, seed::demoPassword).dados();
        const QJsonObject bruno = signIn.value("profiles").toArray().at(1).toObject();
        // Guards the index above: if the seeded order changed, the test would stop here and not go
        // on with another profile.
        QCOMPARE(bruno.value("name").toString(), QStringLiteral("Bruno"));

        const StandinReply reply = select(signIn.value("access_token").toString(), bruno.value("id"));
        QCOMPARE(reply.httpStatus, 200);
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
        const QJsonObject dados = reply.dados();
        // Compared with a sign-in, the answer has the single "profile" in place of the "profiles"
        // list.
        QCOMPARE(keysOf(dados),
                 keySet({"profile", "access_token", "refresh_token", "expires_in", "account"}));
        // The whole object must match the one from the sign-in list, not just the id.
        QCOMPARE(dados.value("profile").toObject(), bruno);
        QCOMPARE(dados.value("account"), signIn.value("account"));
        QCOMPARE(dados.value("expires_in").toDouble(), 3600.0);
        const QString profileToken = dados.value("access_token").toString();
        QVERIFY(!profileToken.isEmpty());
        QVERIFY(profileToken != signIn.value("access_token").toString());

        // The sign-in's earlier refresh token stopped working; the new one,
        // bound to the profile, works.
        verifyErrorEnvelope(refresh(signIn.value("refresh_token").toString()), 401,
                            "Sessao expirada. Entre novamente.");
        QVERIFY(refresh(dados.value("refresh_token").toString()).isSuccess());

        // A profile token can choose another profile of the same account.
        const QJsonObject ana = signIn.value("profiles").toArray().at(0).toObject();
        // The refresh token issued with this access token was used up just above, and the access
        // token still has to work.
        const StandinReply again = select(profileToken, ana.value("id"));
        QVERIFY2(again.isSuccess(), qPrintable(again.message()));
        QCOMPARE(again.dados().value("profile").toObject(), ana);
    }

    void guestSelectsWithoutRefreshToken()
    {
        // The guest has no profile yet; one of another account is refused, and
        // the guest's answers never carry a refresh token.
        const QJsonObject guest = m_standin->login(seed::guestLogin, seed::guestPassword).dados();
        const QJsonObject demo = m_standin->login(seed::demoLogin, seed::demoPassword).dados();
        // A real id taken from another account, so the refusal is about who owns the profile and
        // not about whether it exists.
        const QJsonValue demoProfile = demo.value("profiles").toArray().at(0).toObject().value("id");
        // The guest's token is accepted as such: the status is 400 for the profile, not 401 for
        // the token.
        verifyErrorEnvelope(select(guest.value("access_token").toString(), demoProfile), 400,
                            "Perfil nao encontrado.");
    }

    void selectRefused_data()
    {
        QTest::addColumn<QString>("token"); // "valid", "none", "made-up", "expired"
        QTest::addColumn<QJsonValue>("profileId");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("message");

        // The token is checked before the profile, so the id in the three 401 rows plays no part
        // in the result.
        QTest::newRow("no token") << "none" << QJsonValue(1) << 401 << "Token de acesso ausente.";
        QTest::newRow("made-up token")
            << "made-up" << QJsonValue(1) << 401 << "Token de acesso invalido ou expirado.";
        QTest::newRow("expired token")
            << "expired" << QJsonValue(1) << 401 << "Token de acesso invalido ou expirado.";
        // The real id is known only once the server has answered, so the row carries a text that
        // selectRefused() swaps for it.
        QTest::newRow("profile of another account")
            << "valid" << QJsonValue("<demo profile>") << 400 << "Perfil nao encontrado.";
        QTest::newRow("unknown profile") << "valid" << QJsonValue(999999) << 400 << "Perfil nao encontrado.";
        QTest::newRow("profile id as text") << "valid" << QJsonValue("1") << 400
                                            << "Parametro invalido: profile_id deve ser um numero inteiro.";
        // 1.5 is a JSON number, so checking for a number alone would let it through. It must be
        // neither cut nor rounded to an id.
        QTest::newRow("profile id with a fraction")
            << "valid" << QJsonValue(1.5) << 400
            << "Parametro invalido: profile_id deve ser um numero inteiro.";
        // A default QJsonValue is null, which selectRefused() takes as a sign to leave the
        // parameter out.
        QTest::newRow("profile id missing")
            << "valid" << QJsonValue() << 400 << "Parametro obrigatorio ausente: profile_id.";
    }

    void selectRefused()
    {
        QFETCH(QString, token);
        QFETCH(QJsonValue, profileId);
        QFETCH(int, httpStatus);
        QFETCH(QString, message);

        // The caller is "pendente".
        if (profileId == QJsonValue("<demo profile>")) {
            // Signs in as the demo account and takes its first profile, which the caller does not
            // own.
            profileId = m_standin->login(seed::demoLogin, seed::demoPassword)
                            .dados()
                            .value("profiles")
                            .toArray()
                            .at(0)
                            .toObject()
                            .value("id");
        }
        // A new sign-in for each row, so the expiry done in one row cannot spoil the token of the
        // next.
        QString bearer = m_standin->login(seed::pendingLogin, seed::pendingPassword)
                             .dados()
                             .value("access_token")
                             .toString();
        // "valid" matches none of the branches and keeps the token as issued. The expiry works on
        // the account's tokens on the server, so it has to follow the sign-in, and the text in
        // bearer stays the same.
        if (token == "none")
            bearer.clear();
        else if (token == "made-up")
            bearer = alteredToken(bearer);
        else if (token == "expired")
            QVERIFY(m_standin->expireTokens(seed::pendingLogin, "access") > 0);

        // Built by hand and not through select(), which would always send a profile_id, even for
        // the row that must not have one.
        QJsonObject params = Standin::deviceKeys();
        if (!profileId.isUndefined() && !profileId.isNull())
            params.insert("profile_id", profileId);
        verifyErrorEnvelope(m_standin->call(authFile, "player_perfil_selecionar", params, bearer), httpStatus,
                            message);
    }
};

QTEST_GUILESS_MAIN(StandinAuthTest)
#include "tst_standin_auth.moc"
