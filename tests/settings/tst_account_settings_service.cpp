// The account settings' requests (endpoint, keys in order, bearer, values as
// given) against a scripted peer, and the rules by which their answers are
// read.

#include "support/AuthTestSupport.h"

#include "service/settings/AccountSettingsService.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// Names the service call that run() makes, so that one data-driven test can cover the eight
// requests with the same checks.
enum class Operation {
    load,
    identity,
    sendCode,
    confirmCode,
    password,
    create,
    update,
    remove
};

// Runs one operation with fixed arguments; the answer is not read.
QCoro::Task<> run(const AccountSettingsService &service, Operation op, std::optional<QString> avatar)
{
    // requestShape() expects this very token back as "Bearer tok-1", so the two texts change
    // together.
    const QString token = QStringLiteral("tok-1");
    switch (op) {
    case Operation::load: co_await service.load(token); break;
    // The outer blanks, the doubled blank and the capitals are deliberate: trimming, collapsing or
    // lower-casing on the client would show up as a difference in the recorded body.
    case Operation::identity:
        co_await service.updateIdentity(token, QStringLiteral(" joao "), QStringLiteral("Joao  Silva"),
                                        QStringLiteral("JOAO@example.com "));
        break;
    case Operation::sendCode: co_await service.sendEmailValidationCode(token); break;
    // With its leading zero the code survives only as text; sent as a number, "0123" would arrive
    // as 123.
    case Operation::confirmCode: co_await service.confirmEmailValidationCode(token, QStringLiteral("0123")); break;
    case Operation::password:
        // The current password is empty and the two new ones differ. A check made on the client
        // would stop this call before it reached the peer, and the test, which counts one request,
        // would fail.
        co_await service.changePassword(token, QString(), QStringLiteral("nova1"), QStringLiteral("nova2"));
        break;
    // The avatar goes through as the row gave it, because an absent one, an empty one and a real
    // address are told apart only inside the service.
    case Operation::create: co_await service.createProfile(token, QStringLiteral(" Ana "), avatar); break;
    case Operation::update: co_await service.updateProfile(token, 42, QStringLiteral("Ana"), avatar); break;
    case Operation::remove: co_await service.deleteProfile(token, 42); break;
    }
}

// Wraps the call in a coroutine whose result runTask() can hand back. Its frame keeps a mere
// reference to the service: the temporary that callers pass lives to the end of their full
// expression, which is also where runTask() is called. Storing the task and running it in a later
// statement would leave that reference dangling.
QCoro::Task<AccountSettingsModel> loadFrom(const AccountSettingsService &service)
{
    auto settings = co_await service.load(QStringLiteral("tok"));
    co_return settings;
}

// The identity save and the code confirmation both answer with an account, so `confirm` picks the
// call and accountAnswer() reads the two by the same rules. The service is held by reference here
// too.
QCoro::Task<AccountModel> accountFrom(const AccountSettingsService &service, bool confirm)
{
    if (confirm) {
        auto account = co_await service.confirmEmailValidationCode(QStringLiteral("tok"), QStringLiteral("1"));
        co_return account;
    }
    // What is sent does not matter here, since the peer's answer is scripted beforehand; null
    // texts will do.
    auto account = co_await service.updateIdentity(QStringLiteral("tok"), QString(), QString(), QString());
    co_return account;
}

// The account object that the answers below are built around. The tests compare its login "joao",
// its id 7 and its verified flag, so a change here has to be carried into them.
const QByteArray account = R"({"id":7,"login":"joao","email_verified":true})";

} // namespace

// Lets QTest keep an Operation in a data column and fetch it back. The macro specialises a Qt
// template, so it stands outside the unnamed namespace, after the enum and before the first
// addColumn<Operation>().
Q_DECLARE_METATYPE(Operation)

class AccountSettingsServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestShape_data();
    void requestShape();
    void settingsAnswer_data();
    void settingsAnswer();
    void accountAnswer_data();
    void accountAnswer();
    void profileMutationAnswer_data();
    void profileMutationAnswer();
    void serverRefusalKeepsItsText();
};

// `keys` is the complete list of body keys in the order they are written, "endpoint" included.
// `values` holds the other keys with their expected values, and stays empty where the endpoint is
// the whole body.
void AccountSettingsServiceTest::requestShape_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<std::optional<QString>>("avatar");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QJsonObject>("values");

    const std::optional<QString> none;
    // An optional that does hold a text, though an empty one. It differs from `none` in type
    // state, yet both must leave avatar_url out of the body.
    const std::optional<QString> empty = QString();
    // The address has an escaped blank and an ampersand, so decoding it or escaping it a second
    // time would change the text that arrives.
    const std::optional<QString> address = QStringLiteral("http://img.test/shapes/png?seed=a%20b-0&size=96");
    QTest::newRow("settings read") << Operation::load << none << "player_conta_configuracoes"
                                   << QStringList{"endpoint"} << QJsonObject{};
    // Texts go exactly as typed: the server decides.
    QTest::newRow("identity") << Operation::identity << none << "player_conta_atualizar_identidade"
                              << QStringList{"endpoint", "login", "owner_name", "email"}
                              << QJsonObject{{"login", " joao "},
                                             {"owner_name", "Joao  Silva"},
                                             {"email", "JOAO@example.com "}};
    QTest::newRow("code sent") << Operation::sendCode << none << "player_conta_email_validacao_enviar"
                               << QStringList{"endpoint"} << QJsonObject{};
    QTest::newRow("code confirmed") << Operation::confirmCode << none << "player_conta_email_validacao_confirmar"
                                    << QStringList{"endpoint", "code"} << QJsonObject{{"code", "0123"}};
    // An empty current password still gets its key, with "" as the value. The avatar is treated
    // otherwise: when empty, its key disappears.
    QTest::newRow("password, empty and differing")
        << Operation::password << none << "player_conta_alterar_senha"
        << QStringList{"endpoint", "current_password", "new_password", "confirm_password"}
        << QJsonObject{{"current_password", ""}, {"new_password", "nova1"}, {"confirm_password", "nova2"}};
    QTest::newRow("new profile, no avatar") << Operation::create << none << "player_perfil_criar"
                                            << QStringList{"endpoint", "name"} << QJsonObject{{"name", " Ana "}};
    // The same expectation as the row before, reached from an optional that holds "". Testing
    // has_value() alone in the service would send an empty avatar_url and fail here.
    QTest::newRow("new profile, empty avatar") << Operation::create << empty << "player_perfil_criar"
                                               << QStringList{"endpoint", "name"} << QJsonObject{{"name", " Ana "}};
    QTest::newRow("new profile with avatar")
        << Operation::create << address << "player_perfil_criar" << QStringList{"endpoint", "name", "avatar_url"}
        << QJsonObject{{"name", " Ana "}, {"avatar_url", *address}};
    // Without an avatar the key is left out, not sent as null; the exact key list would show
    // either.
    QTest::newRow("profile change, no avatar")
        << Operation::update << none << "player_perfil_atualizar" << QStringList{"endpoint", "profile_id", "name"}
        << QJsonObject{{"profile_id", 42}, {"name", "Ana"}};
    QTest::newRow("profile change with avatar")
        << Operation::update << address << "player_perfil_atualizar"
        << QStringList{"endpoint", "profile_id", "name", "avatar_url"}
        << QJsonObject{{"profile_id", 42}, {"name", "Ana"}, {"avatar_url", *address}};
    // profile_id is the JSON number 42. The type check in requestShape() would refuse "42".
    QTest::newRow("profile deleted") << Operation::remove << none << "player_perfil_excluir"
                                     << QStringList{"endpoint", "profile_id"} << QJsonObject{{"profile_id", 42}};
}

void AccountSettingsServiceTest::requestShape()
{
    QFETCH(Operation, operation);
    QFETCH(std::optional<QString>, avatar);
    QFETCH(QString, endpoint);
    QFETCH(QStringList, keys);
    QFETCH(QJsonObject, values);

    ScriptedHttpPeer peer;
    // Declared after the peer, so it is destroyed before it: the redirection to the peer's address
    // ends while the peer still exists.
    BackendAt backend(peer.baseUrl());
    // One refusal serves every row. The operations expect different data on success, whereas a
    // business error ends each of them in the same exception, after the request has been recorded.
    peer.enqueue(ScriptedAnswer::json(200, businessError("recusado")));

    QVERIFY_THROWS_EXCEPTION(ApiBusinessException, test::runTask(run(AccountSettingsService(), operation, avatar)));
    // Exactly one request also means that a refusal is not tried again. The check has to come
    // before first(), which needs a list that is not empty.
    QCOMPARE(peer.requests().size(), 1);
    const RecordedRequest &request = peer.requests().first();
    QCOMPARE(request.target, QByteArray("/telvora_2_0/api/auth_service_v1.php"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
    // The order is read from the raw bytes, since QJsonObject sorts its keys and would hide it.
    // Comparing whole lists also catches a key too many or too few.
    QCOMPARE(keysInOrder(request.body), keys);
    const QJsonObject body = jsonObject(request.body);
    QCOMPARE(body.value("endpoint").toString(), endpoint);
    // Rows with no values skip this loop; the key list and the endpoint have covered them by now.
    // A missing key would read as undefined and so differ from the expected value.
    for (auto it = values.begin(); it != values.end(); ++it) {
        QCOMPARE(body.value(it.key()), it.value());
        // A number stays a number, never text.
        QCOMPARE(body.value(it.key()).type(), it.value().type());
    }
}

// The rows say which parts of a settings answer may be absent. Where `parses` is false the test
// returns before the counts are compared, so the zeros in those rows carry no meaning.
void AccountSettingsServiceTest::settingsAnswer_data()
{
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<int>("profiles");
    QTest::addColumn<int>("maxProfiles");
    QTest::addColumn<qint64>("selectedId"); // -1: none

    const QByteArray a = "\"account\":" + account;
    QTest::newRow("whole") << QByteArray("{" + a + R"(,"profiles":[{"id":1,"account_id":7,"name":"Ana"}],)"
                                         R"("max_profiles":4,"selected_profile_id":1})")
                           << true << 1 << 4 << qint64(1);
    // Only the account is required: a missing list reads as no profiles, a missing quota as 5 and
    // a missing selection as none.
    QTest::newRow("only the account") << QByteArray("{" + a + "}") << true << 0 << 5 << qint64(-1);
    // An explicit null counts as a missing key for these three, with the same defaults.
    QTest::newRow("nulls") << QByteArray("{" + a + R"(,"profiles":null,"max_profiles":null,"selected_profile_id":null})")
                           << true << 0 << 5 << qint64(-1);
    // A fractional quota loses its fraction: 3.9 becomes 3, where rounding would give 4.
    QTest::newRow("real quota truncated") << QByteArray("{" + a + R"(,"max_profiles":3.9})") << true << 0 << 3
                                          << qint64(-1);
    QTest::newRow("no account") << QByteArray(R"({"profiles":[]})") << false << 0 << 0 << qint64(-1);
    // The leniency towards null ends at the account, which fails the read whether it is null or
    // absent.
    QTest::newRow("null account") << QByteArray(R"({"account":null})") << false << 0 << 0 << qint64(-1);
    // A value of the wrong type is an error. It does not fall back to the default 5, which would
    // hide a broken answer behind a plausible number.
    QTest::newRow("quota as text") << QByteArray("{" + a + R"(,"max_profiles":"5"})") << false << 0 << 0
                                   << qint64(-1);
    // One bad element fails the whole answer; it is not skipped to leave a shorter list.
    QTest::newRow("a profile that is not an object") << QByteArray("{" + a + R"(,"profiles":[1]})") << false << 0
                                                     << 0 << qint64(-1);
}

void AccountSettingsServiceTest::settingsAnswer()
{
    QFETCH(QByteArray, dados);
    QFETCH(bool, parses);
    QFETCH(int, profiles);
    QFETCH(int, maxProfiles);
    QFETCH(qint64, selectedId);

    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    // The status is 200 in the failing rows as well, so the error expected there comes from
    // reading the data and not from the HTTP layer.
    peer.enqueue(ScriptedAnswer::json(200, envelope(dados)));
    if (!parses) {
        QVERIFY_THROWS_EXCEPTION(ParseError, test::runTask(loadFrom(AccountSettingsService())));
        return;
    }
    const AccountSettingsModel settings = test::runTask(loadFrom(AccountSettingsService()));
    QCOMPARE(settings.account.login, QStringLiteral("joao"));
    QCOMPARE(settings.profiles.size(), profiles);
    QCOMPARE(settings.maxProfiles, maxProfiles);
    // A missing selection is folded into -1 to match the column, so -1 must never be used as a
    // real id in the rows.
    QCOMPARE(settings.selectedProfileId.value_or(-1), selectedId);
}

void AccountSettingsServiceTest::accountAnswer_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("parses");

    // Both calls get the same three answers, giving six rows with names such as "identity: no
    // account". A rule that held for one call only would show in the name of the failing row.
    for (const bool confirm : {false, true}) {
        const char *name = confirm ? "code confirmed" : "identity";
        QTest::addRow("%s: account", name) << confirm << QByteArray("{\"account\":" + account + "}") << true;
        QTest::addRow("%s: no account", name) << confirm << QByteArray("{}") << false;
        QTest::addRow("%s: account not an object", name) << confirm << QByteArray(R"({"account":[1]})") << false;
    }
}

void AccountSettingsServiceTest::accountAnswer()
{
    QFETCH(bool, confirm);
    QFETCH(QByteArray, dados);
    QFETCH(bool, parses);

    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    peer.enqueue(ScriptedAnswer::json(200, envelope(dados)));
    if (!parses) {
        QVERIFY_THROWS_EXCEPTION(ParseError, test::runTask(accountFrom(AccountSettingsService(), confirm)));
        return;
    }
    const AccountModel a = test::runTask(accountFrom(AccountSettingsService(), confirm));
    // Id and flag come from the shared `account` text, so they show that the nested object was
    // read and not a default model returned.
    QCOMPARE(a.id, 7);
    QVERIFY(a.emailVerified);
}

void AccountSettingsServiceTest::profileMutationAnswer_data()
{
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("maxProfiles");

    QTest::newRow("list and quota")
        << QByteArray(R"({"profiles":[{"id":1,"account_id":7,"name":"Ana"},{"id":4,"account_id":7,"name":"Novo"}],)"
                      R"("max_profiles":6})")
        << true << QStringList{"Ana", "Novo"} << 6;
    // The quota may be missing and then reads as 5, as in the settings read, but an empty list has
    // to be stated.
    QTest::newRow("empty list, no quota") << QByteArray(R"({"profiles":[]})") << true << QStringList{} << 5;
    // An answer that merely omits the list must not read as an account that
    // has no profiles left.
    QTest::newRow("no list") << QByteArray(R"({"max_profiles":5})") << false << QStringList{} << 0;
    // Stricter than the settings read, where "profiles":null means an empty list: here null fails
    // just like an absent key.
    QTest::newRow("null list") << QByteArray(R"({"profiles":null})") << false << QStringList{} << 0;
    QTest::newRow("not a list") << QByteArray(R"({"profiles":{"id":1}})") << false << QStringList{} << 0;
}

void AccountSettingsServiceTest::profileMutationAnswer()
{
    QFETCH(QByteArray, dados);
    QFETCH(bool, parses);
    QFETCH(QStringList, names);
    QFETCH(int, maxProfiles);

    if (!parses) {
        // These rules are tested on the parser directly, with neither peer nor coroutine, so
        // `dados` is the bare object without the envelope used above.
        QVERIFY_THROWS_EXCEPTION(ParseError, ProfileMutationResult::fromJson(jsonObject(dados)));
        return;
    }
    const ProfileMutationResult result = ProfileMutationResult::fromJson(jsonObject(dados));
    // The names are gathered in the order received, so the comparison covers the order of the
    // profiles as well as their number.
    QStringList got;
    for (const ProfileModel &p : result.profiles)
        got.append(p.name);
    QCOMPARE(got, names);
    QCOMPARE(result.maxProfiles, maxProfiles);
}

void AccountSettingsServiceTest::serverRefusalKeepsItsText()
{
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    peer.enqueue(ScriptedAnswer::json(200, businessError("Senha atual incorreta.")));
    try {
        test::runTask(run(AccountSettingsService(), Operation::password, std::nullopt));
        // Reached only if nothing was thrown. Without it, a swallowed refusal would let the test
        // pass with nothing compared.
        QFAIL("the refusal did not reach the caller");
    } catch (const ApiBusinessException &) {
        // current_exception() is the exception being handled only inside this block. The server's
        // sentence must come out of Failure unchanged, since it is what the user reads.
        QCOMPARE(Failure::of(std::current_exception()).message(), QStringLiteral("Senha atual incorreta."));
    }
}

QTEST_GUILESS_MAIN(AccountSettingsServiceTest)
#include "tst_account_settings_service.moc"
