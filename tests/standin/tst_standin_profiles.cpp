// The stand-in's profile changes on auth_service_v1.php (player_perfil_criar,
// player_perfil_atualizar, player_perfil_excluir): every case of the table
// on a fresh seed, each answer the account's whole list in the sign-in
// answers' form with the quota, each refusal a 400 with its message and no
// change.

#include "support/Standin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

namespace {
const QString authFile = QStringLiteral("auth_service_v1.php");

// The login-to-password table behind signInProfiles() and token(). A login that is not listed
// gives an empty string, so a row using another seeded account needs its pair added here first, or
// its sign-ins go out with an empty password.
QString passwordOf(const QString &login)
{
    const QHash<QString, QString> passwords{
        {seed::demoLogin, seed::demoPassword},
        {seed::oneProfileLogin, seed::oneProfilePassword},
        {seed::fiveProfilesLogin, seed::fiveProfilesPassword},
        {seed::guestLogin, seed::guestPassword},
        {seed::pendingLogin, seed::pendingPassword},
    };
    return passwords.value(login);
}

// Keeps the order and the duplicates of the array, so comparing the result with a QStringList also
// checks where a profile stands and how often a name occurs.
QStringList namesOf(const QJsonArray &profiles)
{
    QStringList names;
    for (const QJsonValue &p : profiles)
        names.append(p[QStringLiteral("name")].toString());
    return names;
}

// The id of the first profile called `name` in a sign-in answer; -1 if none.
qint64 idOf(const QJsonArray &profiles, const QString &name)
{
    for (const QJsonValue &p : profiles) {
        if (p[QStringLiteral("name")].toString() == name)
            return p[QStringLiteral("id")].toInteger();
    }
    // changes() rejects this value with its id > 0 check. token() does not look at it and would
    // send -1 as the profile_id.
    return -1;
}
} // namespace

class StandinProfilesTest : public QObject
{
    Q_OBJECT

private:
    // Set by init() and emptied by cleanup(); the helpers below dereference it without a check, so
    // they may only be called from a running case.
    std::unique_ptr<Standin> m_standin;

    QJsonArray signInProfiles(const QString &login)
    {
        return m_standin->login(login, passwordOf(login)).dados().value(QStringLiteral("profiles")).toArray();
    }

    // The access token of a sign-in, or of the profile `profile` chosen after it.
    QString token(const QString &login, const QString &profile = {})
    {
        // One sign-in supplies both the account's token and the list in which the profile's id is
        // looked up.
        const StandinReply signIn = m_standin->login(login, passwordOf(login));
        const QString account = signIn.dados().value(QStringLiteral("access_token")).toString();
        if (profile.isEmpty())
            return account;
        // The selection call sends the device keys together with the profile_id and is authorised
        // by the account's token. The token returned is the one from the selection's own answer;
        // if that answer carries none the result is empty, which changes() checks for before going
        // on.
        QJsonObject params = Standin::deviceKeys();
        params.insert(QStringLiteral("profile_id"),
                      idOf(signIn.dados().value(QStringLiteral("profiles")).toArray(), profile));
        return m_standin->call(authFile, QStringLiteral("player_perfil_selecionar"), params, account)
            .dados()
            .value(QStringLiteral("access_token"))
            .toString();
    }

private slots:
    void init()
    {
        // Every case starts from the seed.
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    void cleanup() { m_standin.reset(); }

    // The values of a row must be streamed in the order of the columns. Qt Test turns the plain
    // literals into QString for the string columns, reading them as UTF-8, which the accented
    // names depend on.
    void changes_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("scope");    // "": the account's token; else the profile chosen
        QTest::addColumn<QString>("endpoint"); // criar, atualizar, excluir
        QTest::addColumn<QString>(
            "target"); // profile: "Name" of the account, "login/Name" of another, "#<id>"
        // Sent exactly as written, blanks included, for criar and atualizar. The excluir rows
        // leave it empty because changes() does not send it for them.
        QTest::addColumn<QString>("name");
        // Otherwise the complete message, compared as a whole and not as a fragment.
        QTest::addColumn<QString>("refusal"); // empty: success
        // The names expected after the call, in order. For a refusal this is the seeded list,
        // since nothing may have changed.
        QTest::addColumn<QStringList>("after");

        const QString demo = seed::demoLogin;
        const QString one = seed::oneProfileLogin;
        const QString five = seed::fiveProfilesLogin;
        const QString guest = seed::guestLogin;
        const QString shortName = QStringLiteral("Informe um nome de perfil.");
        const QString full = QStringLiteral("Limite de perfis atingido.");
        const QString unknown = QStringLiteral("Perfil nao encontrado.");
        const QString last = QStringLiteral("A conta precisa manter pelo menos um perfil.");
        const QStringList demoProfiles{"Ana", "Bruno", "Infantil"};

        // The padded "  Carlos  " must come back as "Carlos", and a new profile goes to the end of
        // the list.
        QTest::newRow("create, account token") << demo << ""
                                               << "criar"
                                               << ""
                                               << "  Carlos  "
                                               << "" << QStringList{"Ana", "Bruno", "Infantil", "Carlos"};
        QTest::newRow("create, profile token") << demo << "Ana"
                                               << "criar"
                                               << ""
                                               << "Duda"
                                               << "" << QStringList{"Ana", "Bruno", "Infantil", "Duda"};
        // The shortest name accepted: "Lu" passes here, while the single "L" and "B" further down
        // are refused.
        QTest::newRow("create, two characters") << one << ""
                                                << "criar"
                                                << ""
                                                << "Lu"
                                                << "" << QStringList{"Carla", "Lu"};
        // Names need not be unique within an account, so "Ana" appears twice afterwards.
        QTest::newRow("create, name of another profile")
            << demo << ""
            << "criar"
            << ""
            << "Ana"
            << "" << QStringList{"Ana", "Bruno", "Infantil", "Ana"};
        QTest::newRow("create, accents") << one << ""
                                         << "criar"
                                         << ""
                                         << "Mãe Zé"
                                         << "" << QStringList{"Carla", "Mãe Zé"};
        // The guest starts without profiles, so the answer holds just the new one. The rule about
        // keeping at least one profile applies to deleting, not to an account that has none yet.
        QTest::newRow("create, first profile of a guest") << guest << ""
                                                          << "criar"
                                                          << ""
                                                          << "Primeiro"
                                                          << "" << QStringList{"Primeiro"};
        // "  L  " is five characters as sent but one after trimming, so the refusal shows that the
        // length is measured on the trimmed name.
        QTest::newRow("create, one character after trimming") << demo << ""
                                                              << "criar"
                                                              << ""
                                                              << "  L  " << shortName << demoProfiles;
        QTest::newRow("create, blank") << demo << ""
                                       << "criar"
                                       << ""
                                       << "   " << shortName << demoProfiles;
        // The account already holds five profiles, the quota that max_profiles reports. "Sexto" is
        // itself a valid name, so the refusal can only come from the quota.
        QTest::newRow("create, quota full")
            << five << ""
            << "criar"
            << ""
            << "Sexto" << full << QStringList{"Pai", "Mae", "Joao", "Maria", "Visitas"};
        // The new name is trimmed as on creation, and the profile keeps its place: "Beto" stands
        // where "Bruno" stood.
        QTest::newRow("update") << demo << ""
                                << "atualizar"
                                << "Bruno"
                                << " Beto "
                                << "" << QStringList{"Ana", "Beto", "Infantil"};
        QTest::newRow("update, its own profile token") << demo << "Bruno"
                                                       << "atualizar"
                                                       << "Bruno"
                                                       << "Beto"
                                                       << "" << QStringList{"Ana", "Beto", "Infantil"};
        // The quota limits creation only; an account with five profiles can still rename one.
        QTest::newRow("update, quota full") << five << ""
                                            << "atualizar"
                                            << "Visitas"
                                            << "Avós"
                                            << "" << QStringList{"Pai", "Mae", "Joao", "Maria", "Avós"};
        QTest::newRow("update, one character") << demo << ""
                                               << "atualizar"
                                               << "Bruno"
                                               << "B" << shortName << demoProfiles;
        QTest::newRow("update, unknown profile") << demo << ""
                                                 << "atualizar"
                                                 << "#999999"
                                                 << "Beto" << unknown << demoProfiles;
        // The id sent here really exists, but under another account. The answer has to be the same
        // as for an id that does not exist, so it does not reveal the foreign profile. The login
        // before the slash must be one that passwordOf() knows.
        QTest::newRow("update, another account's profile") << demo << ""
                                                           << "atualizar"
                                                           << "um_perfil/Carla"
                                                           << "Beto" << unknown << demoProfiles;
        QTest::newRow("delete") << demo << ""
                                << "excluir"
                                << "Infantil"
                                << ""
                                << "" << QStringList{"Ana", "Bruno"};
        // The token was issued for the very profile being deleted, and the call must still
        // succeed.
        QTest::newRow("delete, the chosen profile") << demo << "Ana"
                                                    << "excluir"
                                                    << "Ana"
                                                    << ""
                                                    << "" << QStringList{"Bruno", "Infantil"};
        // Deleting Carla would leave the account with no profile, so the call is refused and she
        // stays.
        QTest::newRow("delete, the last profile") << one << ""
                                                  << "excluir"
                                                  << "Carla"
                                                  << "" << last << QStringList{"Carla"};
        QTest::newRow("delete, unknown profile") << demo << ""
                                                 << "excluir"
                                                 << "#999999"
                                                 << "" << unknown << demoProfiles;
        QTest::newRow("delete, another account's profile") << demo << ""
                                                           << "excluir"
                                                           << "um_perfil/Carla"
                                                           << "" << unknown << demoProfiles;
    }
    // Runs one row: it records the list, obtains the token, resolves the target to an id, makes
    // the call and signs in again. The reply is then checked against both the row and that second
    // sign-in, so a right answer with a wrong stored state fails, and the reverse too.
    void changes()
    {
        QFETCH(QString, login);
        QFETCH(QString, scope);
        QFETCH(QString, endpoint);
        QFETCH(QString, target);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QFETCH(QStringList, after);

        // Has to be read before the call, as it is the reference for "nothing changed" and for the
        // profiles that must stay as they were.
        const QJsonArray before = signInProfiles(login);
        const QString bearer = token(login, scope);
        QVERIFY(!bearer.isEmpty());

        QJsonObject params;
        // The create rows have no target and so send no profile_id at all.
        if (!target.isEmpty()) {
            // "#999999" is sent as that number without a lookup. "um_perfil/Carla" is split at the
            // first slash, and Carla's id is read from a sign-in to um_perfil. A plain name is
            // looked up in the account's own list.
            qint64 id = -1;
            if (target.startsWith(QLatin1Char('#')))
                id = target.mid(1).toLongLong();
            else if (target.contains(QLatin1Char('/')))
                id = idOf(signInProfiles(target.section(QLatin1Char('/'), 0, 0)),
                          target.section(QLatin1Char('/'), 1));
            else
                id = idOf(before, target);
            // Stops a row whose target name was not found. Otherwise -1 would be sent, and a row
            // expecting the unknown-profile refusal could pass for the wrong reason.
            QVERIFY(id > 0);
            params.insert(QStringLiteral("profile_id"), id);
        }
        // A blank name is still sent, so those rows test the refusal of the value and not of an
        // absent parameter.
        if (endpoint != QLatin1String("excluir"))
            params.insert(QStringLiteral("name"), name);

        const StandinReply reply = m_standin->call(authFile, QStringLiteral("player_perfil_") + endpoint,
                                                   params, bearer);
        // Read before the branch because both outcomes are checked against it.
        const QJsonArray now = signInProfiles(login);
        if (!refusal.isEmpty()) {
            QCOMPARE(reply.httpStatus, 400);
            QCOMPARE(reply.envelope.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
            QCOMPARE(reply.message(), refusal);
            QCOMPARE(now, before); // nothing changed
            // Equality with the earlier list would also hold if the seed differed from what the
            // row assumes; this ties it to the row's names.
            QCOMPARE(namesOf(now), after);
            return;
        }
        QCOMPARE(reply.httpStatus, 200);
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
        const QJsonArray answered = reply.dados().value(QStringLiteral("profiles")).toArray();
        QCOMPARE(namesOf(answered), after);
        QCOMPARE(reply.dados().value(QStringLiteral("max_profiles")), QJsonValue(5));
        // The list in exactly the form (and order) a sign-in answers it.
        QCOMPARE(answered, now);
        for (const QJsonValue &p : answered) {
            const QJsonObject profile = p.toObject();
            // keys() returns the names sorted, so the expected list has to be alphabetical. An
            // additional key fails the check as well as an absent one, and avatar_url must be
            // present even when it is null.
            QCOMPARE(profile.keys(), (QStringList{"account_id", "avatar_url", "id", "name"}));
            // The ids must be JSON numbers; a numeric string such as "1" would fail.
            QVERIFY(profile.value(QStringLiteral("id")).isDouble());
            QVERIFY(profile.value(QStringLiteral("account_id")).isDouble());
        }
        // Profiles not named keep their ids and looks.
        for (const QJsonValue &p : before) {
            // Leaves out the profile that was renamed or deleted, and any name no longer in the
            // answer. When Bruno becomes Beto, Ana and Infantil are the ones checked.
            if (p[QStringLiteral("name")].toString() == target
                || !namesOf(answered).contains(p[QStringLiteral("name")].toString()))
                continue;
            // Compares whole objects, so a changed id, account or avatar counts as not kept. The
            // position does not matter here; the comparison of names above covers it.
            bool kept = false;
            for (const QJsonValue &q : answered)
                kept = kept || q == p;
            QVERIFY2(kept, qPrintable(p[QStringLiteral("name")].toString()));
        }
    }

    void newProfilesGetTheSeededLook()
    {
        // "um_perfil" has Carla at index 0; index 1 gets an avatar of the
        // second style, index 2 none (every third), index 3 the fourth style.
        const QString bearer = token(seed::oneProfileLogin);
        QJsonArray profiles;
        // Every answer holds the whole list, so after the third creation the last one has Carla
        // and the three new profiles in order of creation.
        for (const QString name : {QStringLiteral("Lia Rosa"), QStringLiteral("Tom"), QStringLiteral("Ivo")})
            profiles = m_standin
                           ->call(authFile, QStringLiteral("player_perfil_criar"),
                                  {{QStringLiteral("name"), name}}, bearer)
                           .dados()
                           .value(QStringLiteral("profiles"))
                           .toArray();
        // Ends the case before the fixed indexes below could run past a shorter list.
        QCOMPARE(profiles.size(), 4);
        // The seed in the address is the login and the name joined by a hyphen, with the space in
        // the name also a hyphen: "Lia Rosa" gives um_perfil-Lia-Rosa.
        QCOMPARE(profiles[1][QStringLiteral("avatar_url")].toString(),
                 m_standin->baseUrl()
                     + QStringLiteral("/avatars/personas/png?seed=um_perfil-Lia-Rosa&size=96"));
        // Needs an explicit JSON null. An absent key would be undefined, for which isNull() is
        // false.
        QVERIFY(profiles[2][QStringLiteral("avatar_url")].isNull());
        QCOMPARE(profiles[3][QStringLiteral("avatar_url")].toString(),
                 m_standin->baseUrl() + QStringLiteral("/avatars/fun-emoji/png?seed=um_perfil-Ivo&size=96"));
        // The profile ids grow and the account is the caller's.
        const qint64 account = profiles[0][QStringLiteral("account_id")].toInteger();
        for (qsizetype i = 1; i < profiles.size(); ++i) {
            QVERIFY(profiles[i][QStringLiteral("id")].toInteger()
                    > profiles[i - 1][QStringLiteral("id")].toInteger());
            QCOMPARE(profiles[i][QStringLiteral("account_id")].toInteger(), account);
        }
    }

    void avatarAddressOfTheSettings()
    {
        // The settings send "avatar_url"; an edit without one keeps it.
        const QString bearer = token(seed::oneProfileLogin);
        const QString avatar = QStringLiteral("https://avatares.exemplo.test/lia.png");
        QJsonArray profiles = m_standin
                                  ->call(authFile, QStringLiteral("player_perfil_criar"),
                                         {{QStringLiteral("name"), QStringLiteral("Lia")},
                                          {QStringLiteral("avatar_url"), avatar}},
                                         bearer)
                                  .dados()
                                  .value(QStringLiteral("profiles"))
                                  .toArray();
        // Carla holds index 0 in this account, so the created profile is at index 1.
        QCOMPARE(profiles[1][QStringLiteral("avatar_url")].toString(), avatar);
        profiles = m_standin
                       ->call(authFile, QStringLiteral("player_perfil_atualizar"),
                              {{QStringLiteral("profile_id"), profiles[1][QStringLiteral("id")]},
                               {QStringLiteral("name"), QStringLiteral("Lia B")}},
                              bearer)
                       .dados()
                       .value(QStringLiteral("profiles"))
                       .toArray();
        // Shows that the edit took effect, so the unchanged avatar below is not merely the result
        // of an ignored call.
        QCOMPARE(profiles[1][QStringLiteral("name")].toString(), QStringLiteral("Lia B"));
        QCOMPARE(profiles[1][QStringLiteral("avatar_url")].toString(), avatar);
    }

    void tokenOfADeletedProfileStaysTheAccounts()
    {
        // The token has to be fetched while the profile exists, because selecting it needs its id
        // from the sign-in list.
        const QString infantil = token(seed::demoLogin, QStringLiteral("Infantil"));
        const qint64 id = idOf(signInProfiles(seed::demoLogin), QStringLiteral("Infantil"));
        QVERIFY(m_standin
                    ->call(authFile, QStringLiteral("player_perfil_excluir"),
                           {{QStringLiteral("profile_id"), id}}, infantil)
                    .isSuccess());
        // It still speaks for the account, no longer for a profile.
        QVERIFY(m_standin
                    ->call(authFile, QStringLiteral("player_perfil_criar"),
                           {{QStringLiteral("name"), QStringLiteral("Kids")}}, infantil)
                    .isSuccess());
        // Listing the catalog needs a chosen profile. The 400 with this message, and not a 401,
        // shows that the token is still accepted but no longer stands for one.
        const StandinReply catalog = m_standin->call(QStringLiteral("catalog_service_v1.php"),
                                                     QStringLiteral("player_catalog_listar"), {}, infantil);
        QCOMPARE(catalog.httpStatus, 400);
        QCOMPARE(catalog.message(), QStringLiteral("Selecione um perfil para continuar."));
    }

    // The parameters are present and of the right type, so that the refusal is due to the token
    // and not to them.
    void refusedWithoutAValidToken_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonObject>("params");
        QTest::newRow("criar") << "player_perfil_criar" << QJsonObject{{"name", "Novo"}};
        QTest::newRow("atualizar") << "player_perfil_atualizar"
                                   << QJsonObject{{"profile_id", 1}, {"name", "Novo"}};
        QTest::newRow("excluir") << "player_perfil_excluir" << QJsonObject{{"profile_id", 1}};
    }
    void refusedWithoutAValidToken()
    {
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, params);
        // First without a token, then with a text that was never issued as one; both must give
        // 401.
        QCOMPARE(m_standin->call(authFile, endpoint, params).httpStatus, 401);
        QCOMPARE(m_standin->call(authFile, endpoint, params, QStringLiteral("nao-e-um-token")).httpStatus,
                 401);
        // The demo account's names must still be the seeded ones after both calls.
        QCOMPARE(namesOf(signInProfiles(seed::demoLogin)), (QStringList{"Ana", "Bruno", "Infantil"}));
    }

    void mistypedParameters_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("message");
        QTest::newRow("criar without name")
            << "player_perfil_criar" << QJsonObject{} << "Parametro obrigatorio ausente: name.";
        // The text "1" is refused although it could be read as a number: the id must arrive as a
        // JSON integer.
        QTest::newRow("atualizar with a text id")
            << "player_perfil_atualizar" << QJsonObject{{"profile_id", "1"}, {"name", "Novo"}}
            << "Parametro invalido: profile_id deve ser um numero inteiro.";
        QTest::newRow("excluir without id")
            << "player_perfil_excluir" << QJsonObject{} << "Parametro obrigatorio ausente: profile_id.";
    }
    void mistypedParameters()
    {
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, params);
        QFETCH(QString, message);
        // Uses a valid account token, so the call gets past the token check and the 400 comes from
        // the parameters.
        const StandinReply reply = m_standin->call(authFile, endpoint, params, token(seed::demoLogin));
        QCOMPARE(reply.httpStatus, 400);
        QCOMPARE(reply.message(), message);
    }
};

// Runs the cases under a QCoreApplication, which provides an event loop without needing a display.
QTEST_GUILESS_MAIN(StandinProfilesTest)
#include "tst_standin_profiles.moc"
