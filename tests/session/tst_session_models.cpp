/*
 * Checks that the account, profile and session models survive the trip to JSON and back, how they
 * read good and bad input, and what copyWith keeps or replaces. The tables pair a short JSON text
 * with the fields expected from it, or with a ParseError; rows that must fail stop after the
 * exception check, so their remaining columns are fillers. Output is also compared as text, which
 * pins key order, explicit nulls and the exact digits of numbers. The tests share no changeable
 * state, as each builds its own models.
 */
#include "model/AccountModel.h"
#include "model/AuthSessionModel.h"
#include "model/JsonReader.h"
#include "model/ProfileModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace telvora;

// Makes the nested type usable as a test data column. The macro has to stand outside any namespace
// and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(telvora::AuthSessionModel::Changes)

namespace {

// Parses the text of a row. The assertion catches a typing error in the row itself: without it,
// broken JSON would become an empty object, and a row that expects a ParseError would pass for the
// wrong reason.
QJsonObject object(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    Q_ASSERT(doc.isObject());
    return doc.object();
}

// The account id 7 matches the one in makeAccount().
ProfileModel makeProfile(qint64 id, const QString &name, std::optional<QString> avatar = std::nullopt)
{
    ProfileModel p;
    p.id = id;
    p.accountId = 7;
    p.name = name;
    p.avatarUrl = std::move(avatar);
    return p;
}

// Fills the optional fields and uses values other than the defaults (verified, ready), so a field
// lost on the way shows up as a difference.
AccountModel makeAccount()
{
    AccountModel a;
    a.id = 7;
    a.login = QStringLiteral("maria");
    a.ownerName = QStringLiteral("Maria Souza");
    a.email = QStringLiteral("maria@example.com");
    a.emailVerified = true;
    a.catalogSetupStatus = AccountModel::ready;
    return a;
}

// A small account that parses, for session rows that test some other key.
const QByteArray accountJson = R"({"id":7,"login":"maria"})";

} // namespace

class SessionModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void keyOrder();
    void numbersKeepTheirDigits_data();
    void numbersKeepTheirDigits();
    void account_data();
    void account();
    void profile_data();
    void profile();
    void session_data();
    void session();
    void copyWith_data();
    void copyWith();
    void accountCopyWith();
};

void SessionModelsTest::roundTrip_data()
{
    QTest::addColumn<AuthSessionModel>("session");

    // The fullest case: a profile with an avatar, one without, and a selected profile.
    AuthSessionModel subscriber;
    subscriber.accessToken = QStringLiteral("access-1");
    subscriber.refreshToken = QStringLiteral("refresh-1");
    subscriber.expiresIn = 3600;
    subscriber.account = makeAccount();
    subscriber.profiles = {makeProfile(1, QStringLiteral("Ana"), QStringLiteral("/avatars/a.png")),
                           makeProfile(2, QStringLiteral("Beto"))};
    subscriber.sessionKind = AuthSessionModel::subscriber;
    subscriber.selectedProfile = subscriber.profiles[0];
    QTest::newRow("subscriber with selected profile") << subscriber;

    AuthSessionModel guest;
    guest.accessToken = QStringLiteral("guest-access");
    // A null QString compares equal to an empty one, so the row holds whichever of the two comes
    // back from JSON.
    guest.refreshToken = QString();
    guest.account.id = 9;
    guest.sessionKind = AuthSessionModel::guest;
    QTest::newRow("guest with empty refresh token") << guest;

    // Keeps the tokens and the kind of the subscriber but drops the optional values and the
    // profiles, so the nulls and the empty list are what this row tests.
    AuthSessionModel bare = subscriber;
    bare.account.ownerName.reset();
    bare.account.email.reset();
    bare.account.emailVerified = false;
    bare.profiles.clear();
    bare.selectedProfile.reset();
    QTest::newRow("no optional values") << bare;

    AuthSessionModel otherKind = subscriber;
    // The kind is free text and not an enum: a value with no constant of its own must come back
    // unchanged.
    otherKind.sessionKind = QStringLiteral("revendedor");
    QTest::newRow("unknown kind kept") << otherKind;
}

// Writes the session, reads it back and writes it again. Comparing the models finds values lost or
// changed in reading; comparing the two texts also finds a written field that the equality
// operator would overlook.
void SessionModelsTest::roundTrip()
{
    QFETCH(AuthSessionModel, session);
    const QByteArray text = session.toJson().toJson();
    const AuthSessionModel back = AuthSessionModel::fromJson(object(text));
    QCOMPARE(back, session);
    QCOMPARE(back.toJson().toJson(), text);
}

void SessionModelsTest::keyOrder()
{
    AuthSessionModel s;
    s.account = makeAccount();
    s.profiles = {makeProfile(1, QStringLiteral("Ana"))};
    // A QJsonObject would sort its keys and put "account" second; this list requires the order in
    // which the model writes them.
    QCOMPARE(s.toJson().keys(),
             QStringList({"access_token", "refresh_token", "expires_in", "account", "profiles",
                          "session_kind", "selected_profile"}));
    QCOMPARE(s.account.toJson().keys(),
             QStringList({"id", "login", "owner_name", "email", "email_verified", "catalog_setup_status"}));
    QCOMPARE(s.profiles[0].toJson().keys(), QStringList({"id", "account_id", "name", "avatar_url"}));

    // Absent optional values are written as null, not left out.
    AccountModel bare;
    bare.id = 3;
    // The compiler joins the two raw literals into one text without a space or line break, so the
    // compact form is required as well. It also fixes the defaults: an empty login is written as
    // "" while the unset owner name is null.
    const QByteArray expected = R"({"id":3,"login":"","owner_name":null,"email":null,"email_verified":false,)"
                                R"("catalog_setup_status":"pending_m3u"})";
    QCOMPARE(bare.toJson().toJson(), expected);
    // The key list above has already proved that the key is there, since a failed QCOMPARE ends
    // the test, so the result of find can be dereferenced.
    QCOMPARE(s.toJson().find(QStringLiteral("selected_profile"))->isNull(), true);
}

void SessionModelsTest::account_data()
{
    // The QByteArray(...) around each text in the rows is needed: QTest turns a bare literal into
    // a QString, which doesn't fit this column. For the same reason ids are written as qint64(...)
    // and not as plain int.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("emailVerified");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("pendingM3u");

    QTest::newRow("real id truncated")
        << QByteArray(R"({"id":12.9})") << true << qint64(12) << false << "pending_m3u" << true;
    // Truncation goes towards zero: -3.7 gives -3, where rounding down would give -4.
    QTest::newRow("negative real id truncated")
        << QByteArray(R"({"id":-3.7})") << true << qint64(-3) << false << "pending_m3u" << true;
    QTest::newRow("id as text fails")
        << QByteArray(R"({"id":"12"})") << false << qint64(0) << false << "" << false;
    // The id has no default: missing and null fail just as text does, while login and the status
    // may be left out.
    QTest::newRow("id missing fails")
        << QByteArray(R"({"login":"x"})") << false << qint64(0) << false << "" << false;
    QTest::newRow("id null fails") << QByteArray(R"({"id":null})") << false << qint64(0) << false << ""
                                   << false;
    // Unlike the text fields, a wrong type is no error here: 1 and "true" both read as false, and
    // the account still parses.
    QTest::newRow("email_verified 1 is false") << QByteArray(R"({"id":1,"email_verified":1})") << true
                                               << qint64(1) << false << "pending_m3u" << true;
    QTest::newRow("email_verified text is false") << QByteArray(R"({"id":1,"email_verified":"true"})") << true
                                                  << qint64(1) << false << "pending_m3u" << true;
    QTest::newRow("email_verified true") << QByteArray(R"({"id":1,"email_verified":true})") << true
                                         << qint64(1) << true << "pending_m3u" << true;
    // Null counts as absent and gives the default, "pending_m3u".
    QTest::newRow("status null is pending") << QByteArray(R"({"id":1,"catalog_setup_status":null})") << true
                                            << qint64(1) << false << "pending_m3u" << true;
    QTest::newRow("status ready") << QByteArray(R"({"id":1,"catalog_setup_status":"ready"})") << true
                                  << qint64(1) << false << "ready" << false;
    // An unfamiliar status is kept as sent and doesn't count as pending.
    QTest::newRow("status other text") << QByteArray(R"({"id":1,"catalog_setup_status":"importing"})") << true
                                       << qint64(1) << false << "importing" << false;
    // A wrong type must fail and not fall back to the pending default.
    QTest::newRow("status number fails")
        << QByteArray(R"({"id":1,"catalog_setup_status":1})") << false << qint64(0) << false << "" << false;
    QTest::newRow("login number fails")
        << QByteArray(R"({"id":1,"login":5})") << false << qint64(0) << false << "" << false;
    QTest::newRow("owner_name number fails")
        << QByteArray(R"({"id":1,"owner_name":5})") << false << qint64(0) << false << "" << false;
    // The field is optional, but that covers absent or null, not a value of another type.
    QTest::newRow("email object fails")
        << QByteArray(R"({"id":1,"email":{}})") << false << qint64(0) << false << "" << false;
}

// A failing row returns after the exception check, so its id, status and flags are never compared.
void SessionModelsTest::account()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    if (!parses) {
        QVERIFY_THROWS_EXCEPTION(ParseError, AccountModel::fromJson(object(json)));
        return;
    }
    const AccountModel a = AccountModel::fromJson(object(json));
    // QTEST fetches the named column and compares it with the value; the types have to agree,
    // hence the qint64 column.
    QTEST(a.id, "id");
    QTEST(a.emailVerified, "emailVerified");
    QTEST(a.catalogSetupStatus, "status");
    QTEST(a.isCatalogPendingM3u(), "pendingM3u");
}

void SessionModelsTest::profile_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("avatar"); // "<none>" for none

    // The path is not joined to a server address by the model; that is left to whoever uses it.
    QTest::newRow("relative avatar kept as sent")
        << QByteArray(R"({"id":1,"account_id":7,"name":"Ana","avatar_url":"/img/a.png"})") << true << "Ana"
        << "/img/a.png";
    // The two absent fields differ: the name becomes an empty text, the avatar stays without a
    // value.
    QTest::newRow("name and avatar absent") << QByteArray(R"({"id":1,"account_id":7})") << true << ""
                                            << "<none>";
    // Also shows that a real account_id is accepted. Its value is not compared, as the table has
    // no column for it.
    QTest::newRow("avatar null") << QByteArray(R"({"id":1,"account_id":7.5,"avatar_url":null})") << true << ""
                                 << "<none>";
    // Both ids are required; the name and the avatar are not.
    QTest::newRow("account_id missing fails") << QByteArray(R"({"id":1})") << false << ""
                                              << "";
    QTest::newRow("account_id text fails") << QByteArray(R"({"id":1,"account_id":"7"})") << false << ""
                                           << "";
    QTest::newRow("name number fails") << QByteArray(R"({"id":1,"account_id":7,"name":3})") << false << ""
                                       << "";
    QTest::newRow("avatar number fails")
        << QByteArray(R"({"id":1,"account_id":7,"avatar_url":3})") << false << ""
        << "";
}

void SessionModelsTest::profile()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    if (!parses) {
        QVERIFY_THROWS_EXCEPTION(ParseError, ProfileModel::fromJson(object(json)));
        return;
    }
    const ProfileModel p = ProfileModel::fromJson(object(json));
    QTEST(p.name, "name");
    // The marker keeps a missing avatar apart from an empty one, which would compare as "".
    QTEST(p.avatarUrl.value_or(QStringLiteral("<none>")), "avatar");
}

void SessionModelsTest::session_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("isGuest");
    QTest::addColumn<bool>("isSubscriber");
    QTest::addColumn<bool>("hasSelected");
    QTest::addColumn<qint64>("expiresIn");

    // The account as a bare key and value, without outer braces, so that a row can wrap it and add
    // keys: "{" + a + "}" is the smallest session used here.
    const QByteArray a = R"("account":)" + accountJson;
    // With no kind given, the refresh token decides: non-empty text means "assinante"; empty,
    // absent or null means "convidado".
    QTest::newRow("no kind, refresh token: subscriber")
        << QByteArray("{" + a + R"(,"refresh_token":"r"})") << true << "assinante" << false << true << false
        << qint64(0);
    QTest::newRow("no kind, empty refresh token: guest")
        << QByteArray("{" + a + R"(,"refresh_token":""})") << true << "convidado" << true << false << false
        << qint64(0);
    QTest::newRow("no kind, refresh token absent: guest")
        << QByteArray("{" + a + "}") << true << "convidado" << true << false << false << qint64(0);
    QTest::newRow("no kind, refresh token null: guest")
        << QByteArray("{" + a + R"(,"refresh_token":null,"session_kind":null})") << true << "convidado"
        << true << false << false << qint64(0);
    // The token is empty, which would mean guest if the kind were derived, so this row proves that
    // the stored kind comes first.
    QTest::newRow("stored kind wins over the token")
        << QByteArray("{" + a + R"(,"refresh_token":"","session_kind":"assinante"})") << true << "assinante"
        << false << true << false << qint64(0);
    // Both checks are false for such a kind, so code must not take "not a guest" to mean a
    // subscriber.
    QTest::newRow("other kind is neither") << QByteArray("{" + a + R"(,"session_kind":"revendedor"})") << true
                                           << "revendedor" << false << false << false << qint64(0);
    QTest::newRow("selected profile null") << QByteArray("{" + a + R"(,"selected_profile":null})") << true
                                           << "convidado" << true << false << false << qint64(0);
    // The nested profile has no name, which is allowed; its two ids are enough.
    QTest::newRow("selected profile object")
        << QByteArray("{" + a + R"(,"selected_profile":{"id":2,"account_id":7}})") << true << "convidado"
        << true << false << true << qint64(0);
    QTest::newRow("real expires_in truncated") << QByteArray("{" + a + R"(,"expires_in":3600.9})") << true
                                               << "convidado" << true << false << false << qint64(3600);
    QTest::newRow("unknown keys ignored") << QByteArray("{" + a + R"(,"extra":[1,2],"tokens_protected":"x"})")
                                          << true << "convidado" << true << false << false << qint64(0);
    // Null means no selection, but another type is an error and is not read as "none".
    QTest::newRow("selected profile number fails") << QByteArray("{" + a + R"(,"selected_profile":5})")
                                                   << false << "" << false << false << false << qint64(0);
    // An error inside the nested profile fails the whole session; the selection is not quietly
    // dropped.
    QTest::newRow("selected profile without id fails")
        << QByteArray("{" + a + R"(,"selected_profile":{"account_id":7}})") << false << "" << false << false
        << false << qint64(0);
    QTest::newRow("account missing fails")
        << QByteArray(R"({"access_token":"a"})") << false << "" << false << false << false << qint64(0);
    QTest::newRow("account list fails")
        << QByteArray(R"({"account":[]})") << false << "" << false << false << false << qint64(0);
    // One bad element fails the whole session; it isn't skipped to keep the rest of the list.
    QTest::newRow("profile element number fails")
        << QByteArray("{" + a + R"(,"profiles":[1]})") << false << "" << false << false << false << qint64(0);
    QTest::newRow("profiles object fails")
        << QByteArray("{" + a + R"(,"profiles":{}})") << false << "" << false << false << false << qint64(0);
    // Digits in a text are not converted, although a real number is accepted and truncated.
    QTest::newRow("expires_in text fails") << QByteArray("{" + a + R"(,"expires_in":"3600"})") << false << ""
                                           << false << false << false << qint64(0);
    QTest::newRow("access token number fails") << QByteArray("{" + a + R"(,"access_token":5})") << false << ""
                                               << false << false << false << qint64(0);
    // A wrong type must not lead to deriving the kind from the token, as null does.
    QTest::newRow("kind number fails") << QByteArray("{" + a + R"(,"session_kind":1})") << false << ""
                                       << false << false << false << qint64(0);
}

void SessionModelsTest::session()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    if (!parses) {
        QVERIFY_THROWS_EXCEPTION(ParseError, AuthSessionModel::fromJson(object(json)));
        return;
    }
    const AuthSessionModel s = AuthSessionModel::fromJson(object(json));
    QTEST(s.sessionKind, "kind");
    QTEST(s.isGuest(), "isGuest");
    QTEST(s.isSubscriber(), "isSubscriber");
    QTEST(s.selectedProfile.has_value(), "hasSelected");
    QTEST(s.expiresIn, "expiresIn");
}

// Each row gives a set of changes and the session that copyWith must return. A field left unset in
// the changes keeps the value of the base; a field given, even if empty, replaces it.
void SessionModelsTest::copyWith_data()
{
    QTest::addColumn<AuthSessionModel::Changes>("changes");
    QTest::addColumn<AuthSessionModel>("expected");

    // Must stay equal to the base built in copyWith(): the expected sessions start from this one,
    // the call from the other.
    AuthSessionModel base;
    base.accessToken = QStringLiteral("a");
    base.refreshToken = QStringLiteral("r");
    base.expiresIn = 10;
    base.account = makeAccount();
    base.profiles = {makeProfile(1, QStringLiteral("Ana")), makeProfile(2, QStringLiteral("Beto"))};
    base.sessionKind = AuthSessionModel::subscriber;
    base.selectedProfile = base.profiles[0];

    QTest::newRow("nothing given keeps everything") << AuthSessionModel::Changes{} << base;

    {
        AuthSessionModel e = base;
        e.selectedProfile.reset();
        AuthSessionModel::Changes c;
        // An unset selectedProfile already means "keep", so removing the selection needs this
        // flag. With both given, the flag wins and the second profile is ignored.
        c.clearSelectedProfile = true;
        c.selectedProfile = base.profiles[1];
        QTest::newRow("clear wins over a given profile") << c << e;
    }
    {
        AuthSessionModel e = base;
        e.selectedProfile = base.profiles[1];
        AuthSessionModel::Changes c;
        c.selectedProfile = base.profiles[1];
        QTest::newRow("given profile replaces") << c << e;
    }
    {
        AuthSessionModel e = base;
        e.accessToken = QStringLiteral("a2");
        // Empty, but still given: the copy must end with an empty token and not keep "r". The same
        // holds for the 0 in expiresIn.
        e.refreshToken = QString();
        e.expiresIn = 0;
        e.sessionKind = AuthSessionModel::guest;
        e.profiles = {};
        AuthSessionModel::Changes c;
        c.accessToken = QStringLiteral("a2");
        c.refreshToken = QString();
        c.expiresIn = 0;
        c.sessionKind = AuthSessionModel::guest;
        // The type is spelled out because a plain {} would leave the field unset, which means
        // "keep", instead of giving an empty list.
        c.profiles = QList<ProfileModel>{};
        // The selected profile stays although the list is now empty: copyWith doesn't match one
        // against the other.
        QTest::newRow("empty values given are set, profile kept") << c << e;
    }
    {
        AuthSessionModel e = base;
        // The account is replaced as a whole, so the expected one is made first, with the
        // account's own copyWith.
        e.account = base.account.copyWith(AccountModel::pendingM3u);
        AuthSessionModel::Changes c;
        c.account = e.account;
        QTest::newRow("account replaced") << c << e;
    }
}

// Builds the base anew, because the data function can hand over nothing but its columns.
void SessionModelsTest::copyWith()
{
    QFETCH(AuthSessionModel::Changes, changes);
    QFETCH(AuthSessionModel, expected);
    AuthSessionModel base;
    base.accessToken = QStringLiteral("a");
    base.refreshToken = QStringLiteral("r");
    base.expiresIn = 10;
    base.account = makeAccount();
    base.profiles = {makeProfile(1, QStringLiteral("Ana")), makeProfile(2, QStringLiteral("Beto"))};
    base.sessionKind = AuthSessionModel::subscriber;
    base.selectedProfile = base.profiles[0];
    QCOMPARE(base.copyWith(changes), expected);
}

// The account's copyWith takes just an optional status: a given one replaces it and leaves the
// other fields alone, while std::nullopt returns an equal account.
void SessionModelsTest::accountCopyWith()
{
    const AccountModel a = makeAccount().copyWith(AccountModel::pendingM3u);
    AccountModel expected = makeAccount();
    expected.catalogSetupStatus = AccountModel::pendingM3u;
    QCOMPARE(a, expected);
    QCOMPARE(makeAccount().copyWith(std::nullopt), makeAccount());
}

void SessionModelsTest::numbersKeepTheirDigits_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("zero") << QByteArray("[0]");
    QTest::newRow("negative") << QByteArray("[-42]");
    QTest::newRow("2^53") << QByteArray("[9007199254740992]");
    // The first whole number that a double can't hold: going through one would print
    // 9007199254740992.
    QTest::newRow("2^53 + 1") << QByteArray("[9007199254740993]");
    // As a double this would round up to 9223372036854775808, one past the 64-bit range.
    QTest::newRow("largest 64-bit") << QByteArray("[9223372036854775807]");
    QTest::newRow("smallest 64-bit") << QByteArray("[-9223372036854775808]");
    // A real number must stay real when written; the truncation seen with ids belongs to reading
    // the models.
    QTest::newRow("fraction") << QByteArray("[1.5]");
}

// Parses the number with Qt and writes it with OrderedJson; the text must come back digit for
// digit. The array is there because a JSON document in Qt holds an array or an object at the top,
// not a bare number.
void SessionModelsTest::numbersKeepTheirDigits()
{
    QFETCH(QByteArray, json);
    const QJsonValue parsed = QJsonDocument::fromJson(json).array().at(0);
    QCOMPARE(OrderedJson::array({OrderedJson(parsed)}).toJson(), json);
}

QTEST_GUILESS_MAIN(SessionModelsTest)
#include "tst_session_models.moc"
