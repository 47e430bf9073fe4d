// The stand-in's Trakt endpoints (trakt_service_v1.php) on a fresh seed: the
// profile's link by device code, confirmed through the control call or the
// simulated site's activation page, with its expiry reached on the
// stand-in's clock; the watched-history import and its failure; the review
// rows it leaves, paged, sent, ignored and sent a page at a time, checked
// against the stand-in's record of what reached Trakt; and the link, jobs and
// rows kept apart per profile.

#include "support/Standin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

namespace {
// The service files the calls go to: token() uses the first to choose a profile, trakt() the
// second for the Trakt endpoints.
const QString authFile = QStringLiteral("auth_service_v1.php");
const QString traktFile = QStringLiteral("trakt_service_v1.php");

const QString invalidAuth = QStringLiteral("Codigo de autorizacao invalido.");
const QString expiredAuth = QStringLiteral("Codigo expirado. Gere um novo codigo.");
const QString pendingAuth = QStringLiteral(
    "Autorizacao ainda pendente no Trakt. Confirme o codigo no site e tente de novo.");
// Answers a row that does not exist, one already sent or ignored, and one that belongs to another
// profile, in the same words.
const QString rowUnavailable = QStringLiteral("Registro nao encontrado ou ja processado.");
const QString connectFirst = QStringLiteral("Conecte o Trakt antes de importar.");
const QString notConfiguredText = QStringLiteral("Trakt nao configurado no servidor.");
// Answers page 0 and page sizes 0 and 101; a page that is missing or not an integer gets a text
// naming the parameter instead.
const QString badPage = QStringLiteral("Pagina invalida.");

// Anchored at the start only: whatever follows the seconds, such as a fraction or an offset, is
// accepted.
const QRegularExpression isoTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}"));

// Sends both keys as integers. The cases for a missing or fractional page build their own object,
// as this one cannot express them.
QJsonObject pageKeys(int page, int pageSize)
{
    return {{QStringLiteral("page"), page}, {QStringLiteral("page_size"), pageSize}};
}

// Keeps the order of the rows, which the paging checks rely on. An item without an integer id
// would come out as 0.
QList<qint64> idsOf(const QJsonArray &items)
{
    // Filled in list order and with duplicates kept, so a repeated row shows up in the
    // comparisons.
    QList<qint64> ids;
    for (const QJsonValue &item : items)
        ids.append(item[QStringLiteral("id")].toInteger());
    return ids;
}

// The rows reconciliation_send_page is expected to send from a page: those whose candidate has
// match_confidence "high", in list order. Medium and low rows are left for the single send. Read
// it from the list before sending, since sent rows leave the list.
QList<qint64> highIdsOf(const QJsonArray &items)
{
    QList<qint64> ids;
    for (const QJsonValue &item : items) {
        if (item[QStringLiteral("candidate")][QStringLiteral("match_confidence")].toString()
            == QLatin1String("high"))
            ids.append(item[QStringLiteral("id")].toInteger());
    }
    return ids;
}

// {"id", "how"} of each recorded send, for comparing with what a test sent.
QList<QPair<qint64, QString>> sendsOf(const QJsonArray &sent)
{
    // Pairs in the order of the record, so comparing the lists also checks the order in which the
    // rows were sent. The other fields, such as profile_id, are dropped and have to be read from
    // the record itself.
    QList<QPair<qint64, QString>> out;
    for (const QJsonValue &s : sent)
        out.append({s[QStringLiteral("id")].toInteger(), s[QStringLiteral("how")].toString()});
    return out;
}
} // namespace

// Each case signs in for a bearer token and passes it to the helpers below, which wrap the Trakt
// endpoints. The token alone decides whose link, jobs and rows a call sees, so a case plays two
// profiles by holding two tokens. Helpers that only prepare a state return bool, because QVERIFY
// returns from the function it stands in and so belongs in the void test functions.
class StandinTraktTest : public QObject
{
    Q_OBJECT

private:
    // Owned for one test function or data row: made in init(), destroyed in cleanup(). The helpers
    // use it unchecked, so they may be called only in between.
    std::unique_ptr<Standin> m_standin;

    // The access token of `profile` of demo chosen after a sign-in, or the
    // account's own token when `profile` is empty.
    QString token(const QString &profile = QStringLiteral("Ana"), const QString &login = seed::demoLogin,
                  const QString &password = seed::demoPassword)
    {
        // Two steps: the sign-in gives an account token and the list of profiles, and choosing a
        // profile, called with that account token, gives a second token bound to the profile.
        const StandinReply signIn = m_standin->login(login, password);
        const QString account = signIn.dados().value(QStringLiteral("access_token")).toString();
        // Stops before the choice of a profile. The refusal cases use this token to reach the
        // endpoints without a profile.
        if (profile.isEmpty())
            return account;
        // The choice of a profile sends the device keys along with profile_id, so the id is added
        // to them instead of replacing them.
        QJsonObject params = Standin::deviceKeys();
        params.insert(QStringLiteral("profile_id"), profileId(signIn.dados(), profile));
        return m_standin->call(authFile, QStringLiteral("player_perfil_selecionar"), params, account)
            .dados()
            .value(QStringLiteral("access_token"))
            .toString();
    }

    // Finds the id by the profile's name in the sign-in payload, so that no case depends on the
    // seed's numbers. Returns -1 when the name is not there, and token() sends that on as it is.
    static qint64 profileId(const QJsonObject &signIn, const QString &name)
    {
        for (const QJsonValue &p : signIn.value(QStringLiteral("profiles")).toArray()) {
            if (p[QStringLiteral("name")].toString() == name)
                return p[QStringLiteral("id")].toInteger();
        }
        return -1;
    }

    // Puts "trakt_" before the endpoint: "status" is called as "trakt_status". The whole reply is
    // returned, for cases that check the HTTP status or the message. An empty bearer stands for a
    // call without a token.
    StandinReply trakt(const QString &endpoint, const QJsonObject &params, const QString &bearer)
    {
        return m_standin->call(traktFile, QStringLiteral("trakt_") + endpoint, params, bearer);
    }

    // Only the payload: a refusal is not visible here, so cases that expect one call trakt() and
    // look at the reply.
    QJsonObject status(const QString &bearer) { return trakt(QStringLiteral("status"), {}, bearer).dados(); }

    // Starts an authorisation for the token's profile. Its payload carries the auth_id and
    // user_code that complete() needs; a second start for the same profile makes the first pair
    // useless.
    StandinReply start(const QString &bearer, const QString &username = QStringLiteral("ana_trakt"))
    {
        return trakt(QStringLiteral("start"), {{QStringLiteral("username"), username}}, bearer);
    }

    // Takes the payload of start() as it came, or with a field changed by the case to provoke a
    // refusal. A field that is absent goes out as 0 or as an empty text.
    StandinReply complete(const QString &bearer, const QJsonObject &started)
    {
        return complete(bearer, started.value(QStringLiteral("auth_id")).toInteger(),
                        started.value(QStringLiteral("user_code")).toString());
    }

    // The id and the code are sent together and must belong to the same authorisation, started by
    // the profile of the bearer.
    StandinReply complete(const QString &bearer, qint64 authId, const QString &code)
    {
        return trakt(QStringLiteral("complete"),
                     {{QStringLiteral("auth_id"), authId}, {QStringLiteral("user_code"), code}}, bearer);
    }

    // Start, confirm and complete: the profile is linked to `username`.
    bool link(const QString &bearer, const QString &username = QStringLiteral("ana_trakt"))
    {
        // The order matters: until the code is authorised, complete() is refused as pending. The
        // chain stops at the first step that fails, so false means the profile was not linked by
        // this call.
        const QJsonObject started = start(bearer, username).dados();
        return m_standin->traktAuthorize(started.value(QStringLiteral("user_code")).toString())
            && complete(bearer, started).isSuccess();
    }

    // Linked, and one import processed: the review rows are there.
    bool linkAndImport(const QString &bearer, const QString &username = QStringLiteral("ana_trakt"))
    {
        // Starting only queues the job, and the second call is what processes it and creates the
        // rows. Without a link the start is refused and the chain ends there. The job's own status
        // is not looked at here.
        return link(bearer, username) && trakt(QStringLiteral("import_watched_start"), {}, bearer).isSuccess()
            && trakt(QStringLiteral("import_watched_process_next"), {}, bearer).isSuccess();
    }

    // The payload holds page, page_size, total and items. The total counts the pending rows of all
    // pages, so it falls as rows are sent or ignored. Pages count from 1.
    QJsonObject list(const QString &bearer, int page, int pageSize = 20)
    {
        return trakt(QStringLiteral("reconciliation_list"), pageKeys(page, pageSize), bearer).dados();
    }

    // With no job yet the reply holds null, which toObject() turns into an empty object. A case
    // can therefore compare with QJsonObject{} to say that there is none.
    QJsonObject latestJob(const QString &bearer)
    {
        return trakt(QStringLiteral("import_watched_status"), {}, bearer)
            .dados()
            .value(QStringLiteral("job"))
            .toObject();
    }

private slots:
    void init()
    {
        // Every case starts from the seed.
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    void cleanup() { m_standin.reset(); }

    // The whole path in order: not linked, started, refused while pending, authorised, completed,
    // and refused once more because the authorisation is used up.
    void linksByDeviceCode()
    {
        const QString ana = token();
        const QString activation = m_standin->baseUrl() + QStringLiteral("/trakt/activate");

        const StandinReply before = trakt(QStringLiteral("status"), {}, ana);
        QCOMPARE(before.httpStatus, 200);
        // Compares the whole payload, so an added or missing key fails as well as a wrong value.
        QCOMPARE(before.dados(),
                 (QJsonObject{{"configured", true},
                              {"connected", false},
                              {"connection", QJsonValue::Null},
                              {"verification_url", activation}}));

        // The spaces around the name are deliberate: the reply must hold it trimmed.
        const StandinReply started = start(ana, QStringLiteral("  ana_trakt "));
        QVERIFY2(started.isSuccess(), qPrintable(started.message()));
        QCOMPARE(started.message(), QStringLiteral("Codigo gerado."));
        const QJsonObject auth = started.dados();
        // Must be a JSON number: complete() refuses an id sent as text, and toInteger() would read
        // such a text as 0.
        QVERIFY(auth.value(QStringLiteral("auth_id")).isDouble());
        QCOMPARE(auth.value(QStringLiteral("username")).toString(), QStringLiteral("ana_trakt"));
        const QString code = auth.value(QStringLiteral("user_code")).toString();
        // Eight capitals or digits from 2 to 9; 0 and 1 are not allowed.
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z2-9]{8}$")).match(code).hasMatch(),
                 qPrintable(code));
        QCOMPARE(auth.value(QStringLiteral("verification_url")).toString(), activation);
        // The lifetime in seconds. The cases at 599 and 600 seconds in completes_data() sit on
        // either side of it and have to move with it.
        QCOMPARE(auth.value(QStringLiteral("expires_in")).toInt(), 600);
        QCOMPARE(auth.value(QStringLiteral("interval_seconds")).toInt(), 5);

        // Completing too early must not use up the authorisation: the same id and code succeed a
        // few lines further down.
        const StandinReply early = complete(ana, auth);
        QCOMPARE(early.httpStatus, 400);
        QCOMPARE(early.message(), pendingAuth);

        QVERIFY(m_standin->traktAuthorize(code));
        const StandinReply done = complete(ana, auth);
        QVERIFY2(done.isSuccess(), qPrintable(done.message()));
        QCOMPARE(done.message(), QStringLiteral("Trakt conectado."));
        // Completing answers with the same payload as a status call, so a client need not ask
        // again.
        QCOMPARE(done.dados(), status(ana));

        const QJsonObject linked = status(ana);
        QCOMPARE(linked.value(QStringLiteral("connected")).toBool(), true);
        const QJsonObject connection = linked.value(QStringLiteral("connection")).toObject();
        QCOMPARE(connection.value(QStringLiteral("username")).toString(), QStringLiteral("ana_trakt"));
        // The key is given as the failure text, so that a failing run names the field.
        for (const char *key : {"connected_at", "last_checked_at", "expires_at"}) {
            const QString time = connection.value(QLatin1String(key)).toString();
            QVERIFY2(isoTime.match(time).hasMatch(), key);
        }
        // Comparing text works as the fields run from year to second at fixed widths, so a later
        // time also sorts later.
        QVERIFY(connection.value(QStringLiteral("expires_at")).toString()
                > connection.value(QStringLiteral("connected_at")).toString());

        // The authorisation is spent, also for the control call.
        QCOMPARE(complete(ana, auth).message(), invalidAuth);
        QVERIFY(!m_standin->traktAuthorize(code));
    }

    // QtTest runs completes() once for each row, with the columns fetched by name. The variant
    // says which part of the request is altered, and the next two columns whether the code is
    // authorised and how far the clock moves before completing.
    void completes_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("authorize");
        QTest::addColumn<int>("advanceSecs");
        QTest::addColumn<QString>("message"); // empty: linked

        QTest::newRow("confirmed") << "own" << true << 0 << "";
        QTest::newRow("confirmed, code in lower case") << "lower case" << true << 0 << "";
        // The two sides of the limit of 600 seconds: at 599 the code still links, at 600 it is
        // already expired.
        QTest::newRow("confirmed, a second before expiry") << "own" << true << 599 << "";
        QTest::newRow("confirmed, expired") << "own" << true << 600 << expiredAuth;
        // Expiry comes before the pending state: the same unconfirmed code is answered as expired
        // at 600 seconds and as pending at 0.
        QTest::newRow("never confirmed, expired") << "own" << false << 600 << expiredAuth;
        QTest::newRow("never confirmed") << "own" << false << 0 << pendingAuth;
        QTest::newRow("confirmed, wrong code") << "wrong code" << true << 0 << invalidAuth;
        QTest::newRow("unknown authorisation") << "unknown id" << true << 0 << invalidAuth;
        QTest::newRow("another profile's authorisation") << "other profile" << true << 0 << invalidAuth;
        QTest::newRow("replaced by a newer start") << "replaced" << true << 0 << invalidAuth;
    }

    // Ana is the one who completes in every row. The steps before that bring the authorisation
    // into the state the row describes, and the checks after it look at the link as well as the
    // reply, since a refusal must leave the profile unlinked.
    void completes()
    {
        QFETCH(QString, variant);
        QFETCH(bool, authorize);
        QFETCH(int, advanceSecs);
        QFETCH(QString, message);

        const QString ana = token();
        const QString bruno = token(QStringLiteral("Bruno"));
        // The profile that starts and the one that completes.
        const QString starter = variant == QLatin1String("other profile") ? bruno : ana;
        // Not const, because some variants change the id or the code in it before it is sent.
        QJsonObject auth = start(starter).dados();
        const QString code = auth.value(QStringLiteral("user_code")).toString();
        // Authorising has to come before the newer start and the clock: a replaced or expired code
        // can no longer be authorised, and this check would fail instead of the one the row is
        // about.
        if (authorize)
            QVERIFY(m_standin->traktAuthorize(code));
        // The second start is made only for its effect. The payload in auth still describes the
        // first one, which is now replaced.
        if (variant == QLatin1String("replaced"))
            QVERIFY(start(ana).isSuccess());
        // The rows that need no delay leave the clock alone.
        if (advanceSecs > 0)
            QVERIFY(m_standin->advanceClock(advanceSecs));

        // The code is authorised as issued and only completed in lower case, which must be
        // accepted.
        if (variant == QLatin1String("lower case"))
            auth[QStringLiteral("user_code")] = code.toLower();
        // Picks a code that cannot equal the issued one: for a code such as "A7KQ2MNP" it sends
        // "BBBBBBBB", and for "K7AQ2MNP", which does not start with A, it sends "AAAAAAAA".
        if (variant == QLatin1String("wrong code"))
            auth[QStringLiteral("user_code")] = code.startsWith(QLatin1Char('A')) ? "BBBBBBBB" : "AAAAAAAA";
        // The code stays right and the id alone is moved by 100, so the refusal is due to the id.
        if (variant == QLatin1String("unknown id"))
            auth[QStringLiteral("auth_id")] = auth.value(QStringLiteral("auth_id")).toInteger() + 100;

        // For "other profile" this is Ana's token with the authorisation Bruno started, and the
        // right id and code do not help her.
        const StandinReply reply = complete(ana, auth);
        if (message.isEmpty()) {
            QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
            QCOMPARE(status(ana).value(QStringLiteral("connected")).toBool(), true);
        } else {
            // A refused completion must show in both places: the reply carries the reason, and the
            // status still says not connected.
            QCOMPARE(reply.httpStatus, 400);
            QCOMPARE(reply.message(), message);
            QCOMPARE(status(ana).value(QStringLiteral("connected")).toBool(), false);
        }
        // Nothing links the profile that started it but did not complete.
        if (starter != ana)
            QCOMPARE(status(bruno).value(QStringLiteral("connected")).toBool(), false);
    }

    // Codes the control call must refuse. The activation page has its own refusals, in
    // activationSubmit_data().
    void controlAuthorizeRefusals_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("unknown code") << "unknown";
        QTest::newRow("expired code") << "expired";
        QTest::newRow("code replaced by a newer start") << "replaced";
    }

    // Changes the state after the code is issued, then asks the control call to authorise the
    // code.
    void controlAuthorizeRefusals()
    {
        QFETCH(QString, variant);
        const QString ana = token();
        const QJsonObject first = start(ana).dados();
        QString code = first.value(QStringLiteral("user_code")).toString();
        // The same trick as in completes(): the substitute differs from the issued code in its
        // first letter.
        if (variant == QLatin1String("unknown"))
            code = code.startsWith(QLatin1Char('A')) ? QStringLiteral("BBBBBBBB")
                                                     : QStringLiteral("AAAAAAAA");
        // Exactly the lifetime given by start(), the first second at which the code no longer
        // counts.
        if (variant == QLatin1String("expired"))
            QVERIFY(m_standin->advanceClock(600));
        if (variant == QLatin1String("replaced"))
            QVERIFY(start(ana).isSuccess());

        // Posts to the control address directly instead of using traktAuthorize(), whose result
        // only says whether it worked: the status and the message are what is checked here.
        const StandinReply reply = m_standin->postJson(QStringLiteral("/__standin/trakt_authorize"),
                                                       {{QStringLiteral("user_code"), code}});
        QCOMPARE(reply.httpStatus, 400);
        QCOMPARE(reply.message(), QStringLiteral("Codigo nao encontrado."));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("scope"); // "none", "account" or "profile"
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("message");

        // For the account token, which is valid but not bound to a profile. It is refused with
        // 400, unlike a missing token, which gets 401.
        const QString chooseProfile = QStringLiteral("Selecione um perfil para usar o Trakt.");
        QTest::newRow("no token") << "none"
                                  << "status" << QJsonObject{} << 401 << "Token de acesso ausente.";
        QTest::newRow("status without a profile") << "account"
                                                  << "status" << QJsonObject{} << 400 << chooseProfile;
        QTest::newRow("start without a profile")
            << "account"
            << "start" << QJsonObject{{"username", "ana"}} << 400 << chooseProfile;
        // The page keys are valid here, so the missing profile is the only reason left to refuse.
        QTest::newRow("list without a profile")
            << "account"
            << "reconciliation_list" << pageKeys(1, 20) << 400 << chooseProfile;
        QTest::newRow("start, empty user")
            << "profile"
            << "start" << QJsonObject{{"username", ""}} << 400 << "Informe o usuario Trakt.";
        // Blank counts as empty: a space, a tab and a space get the same answer as no characters
        // at all.
        QTest::newRow("start, blank user")
            << "profile"
            << "start" << QJsonObject{{"username", " \t "}} << 400 << "Informe o usuario Trakt.";
        // A missing key is told apart from an empty value: it is answered with the parameter's
        // name, not with the request for a user.
        QTest::newRow("start, user missing")
            << "profile"
            << "start" << QJsonObject{} << 400 << "Parametro obrigatorio ausente: username.";
        QTest::newRow("start, user not text") << "profile"
                                              << "start" << QJsonObject{{"username", 12}} << 400
                                              << "Parametro invalido: username deve ser texto.";
        // The text "1" is not converted to a number.
        QTest::newRow("complete, id as text")
            << "profile"
            << "complete" << QJsonObject{{"auth_id", "1"}, {"user_code", "AAAAAAAA"}} << 400
            << "Parametro invalido: auth_id deve ser um numero inteiro.";
        QTest::newRow("complete, code missing") << "profile"
                                                << "complete" << QJsonObject{{"auth_id", 1}} << 400
                                                << "Parametro obrigatorio ausente: user_code.";
        // Well formed, so it passes the checks on the parameters and is refused because there is
        // no such authorisation.
        QTest::newRow("complete, nothing started")
            << "profile"
            << "complete" << QJsonObject{{"auth_id", 1}, {"user_code", "AAAAAAAA"}} << 400 << invalidAuth;
        QTest::newRow("import before linking")
            << "profile"
            << "import_watched_start" << QJsonObject{} << 400 << connectFirst;
        // Pages start at 1 and a page holds 1 to 100 rows. The cases 0 and 101 lie just outside,
        // and sendsOnlyWhatWasConfirmed() lists with 100.
        QTest::newRow("list, page 0") << "profile"
                                      << "reconciliation_list" << pageKeys(0, 20) << 400 << badPage;
        QTest::newRow("list, page size 0") << "profile"
                                           << "reconciliation_list" << pageKeys(1, 0) << 400 << badPage;
        QTest::newRow("list, page size 101") << "profile"
                                             << "reconciliation_list" << pageKeys(1, 101) << 400 << badPage;
        QTest::newRow("list, page missing") << "profile"
                                            << "reconciliation_list" << QJsonObject{{"page_size", 20}} << 400
                                            << "Parametro obrigatorio ausente: page.";
        // 1.5 is a JSON number but not an integer, and it is refused rather than rounded.
        QTest::newRow("list, page a fraction")
            << "profile"
            << "reconciliation_list" << QJsonObject{{"page", 1.5}, {"page_size", 20}} << 400
            << "Parametro invalido: page deve ser um numero inteiro.";
        // Sending a page keeps to the same limits as listing one.
        QTest::newRow("send page, page size 101")
            << "profile"
            << "reconciliation_send_page" << pageKeys(1, 101) << 400 << badPage;
        // This profile is not linked either, yet the answer is about the row.
        QTest::newRow("send, no such row")
            << "profile"
            << "reconciliation_send" << QJsonObject{{"id", 1}} << 400 << rowUnavailable;
        QTest::newRow("ignore, no such row")
            << "profile"
            << "reconciliation_ignore" << QJsonObject{{"id", 1}} << 400 << rowUnavailable;
        QTest::newRow("send, id missing")
            << "profile"
            << "reconciliation_send" << QJsonObject{} << 400 << "Parametro obrigatorio ausente: id.";
    }

    // Checks three things of each refusal: the HTTP status, the "error" status in the envelope and
    // the exact message.
    void refusals()
    {
        QFETCH(QString, scope);
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, params);
        QFETCH(int, httpStatus);
        QFETCH(QString, message);

        // token(QString()) passes an empty profile and so gets the account's token, while token()
        // uses its default and gets Ana's.
        const QString bearer = scope == QLatin1String("none") ? QString()
            : scope == QLatin1String("account")               ? token(QString())
                                                              : token();
        const StandinReply reply = trakt(endpoint, params, bearer);
        QCOMPARE(reply.httpStatus, httpStatus);
        QCOMPARE(reply.envelope.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        QCOMPARE(reply.message(), message);
    }

    // The page must open without a token and hold what a person needs to confirm a code: the form,
    // its field and the button.
    void activationForm()
    {
        // The code decodes to <b>"x"</b>, which holds both the characters that could open a tag
        // and the quotes that could end the attribute it is written into.
        const StandinReply page = m_standin->send(
            "GET", QStringLiteral("/trakt/activate?code=%3Cb%3E%22x%22%3C%2Fb%3E"));
        QCOMPARE(page.httpStatus, 200);
        const QString html = QString::fromUtf8(page.body);
        QVERIFY(html.contains(QStringLiteral("<form method=\"post\" action=\"/trakt/activate\"")));
        QVERIFY(html.contains(QStringLiteral("name=\"code\"")));
        QVERIFY(html.contains(QStringLiteral(">Autorizar</button>")));
        // The code from the address is echoed into the field, escaped.
        QVERIFY2(html.contains(QStringLiteral("value=\"&lt;b&gt;&quot;x&quot;&lt;/b&gt;\"")),
                 qPrintable(html));
        // The page must not hold the tag unescaped in any other place either.
        QVERIFY(!html.contains(QStringLiteral("<b>")));
    }

    // The last column says whether the authorisation can be completed after the form was sent,
    // which is the effect behind the text on the page.
    void activationSubmit_data()
    {
        QTest::addColumn<QString>("form"); // "{code}" is the pending code, "{lower}" in lower case
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("authorizes");

        const QString refused = QStringLiteral("Codigo invalido ou expirado.");
        QTest::newRow("the code") << "code={code}" << 200 << "Dispositivo autorizado." << true;
        // In form data "+" stands for a space, so the code arrives in lower case with a space on
        // each side. The extra field must not disturb it.
        QTest::newRow("the code in lower case, spaces around")
            << "code=+{lower}+&lang=pt" << 200 << "Dispositivo autorizado." << true;
        QTest::newRow("another code") << "code=AAAAAAAA" << 400 << refused << false;
        QTest::newRow("no code") << "lang=pt" << 400 << refused << false;
        // The refusal page must not repeat the submitted markup as it is; activationSubmit() looks
        // for the tag in each reply.
        QTest::newRow("markup instead of a code")
            << "code=%3Cscript%3Ealert(1)%3C%2Fscript%3E" << 400 << refused << false;
    }

    // Starts an authorisation, sends the form as a browser would and then tries to complete, so
    // the page is checked by its effect as well as its text.
    void activationSubmit()
    {
        QFETCH(QString, form);
        QFETCH(int, httpStatus);
        QFETCH(QString, text);
        QFETCH(bool, authorizes);

        const QString ana = token();
        const QJsonObject auth = start(ana).dados();
        const QString code = auth.value(QStringLiteral("user_code")).toString();
        // replace() changes the string in place, hence the copy. A form without a placeholder goes
        // out unchanged. The code needs no escaping, being made of letters and digits only.
        const QString body = QString(form)
                                 .replace(QStringLiteral("{code}"), code)
                                 .replace(QStringLiteral("{lower}"), code.toLower());
        const StandinReply page = m_standin->send("POST", QStringLiteral("/trakt/activate"), body.toUtf8());
        QCOMPARE(page.httpStatus, httpStatus);
        const QString html = QString::fromUtf8(page.body);
        QVERIFY2(html.contains(text), qPrintable(html));
        QVERIFY(!html.contains(QStringLiteral("<script>")));
        // Succeeds only if the form authorised the code; after a refused form the authorisation is
        // still pending and completing fails.
        QCOMPARE(complete(ana, auth).isSuccess(), authorizes);
    }

    // Follows one import from no job through queued to done, then reads the rows it left page by
    // page and checks how they add up.
    void importsAndLists()
    {
        const QString ana = token();
        QVERIFY(link(ana));
        // Before the first import the job is null, not an empty object.
        QCOMPARE(trakt(QStringLiteral("import_watched_status"), {}, ana).dados(),
                 (QJsonObject{{"job", QJsonValue::Null}}));
        // Processing with nothing queued is no error: it reports that nothing was processed.
        QCOMPARE(trakt(QStringLiteral("import_watched_process_next"), {}, ana).dados(),
                 (QJsonObject{{"processed", false}, {"job", QJsonValue::Null}}));
        // No rows before an import.
        QCOMPARE(list(ana, 1).value(QStringLiteral("total")).toInt(), 0);

        const StandinReply started = trakt(QStringLiteral("import_watched_start"), {}, ana);
        QVERIFY2(started.isSuccess(), qPrintable(started.message()));
        // No worker takes over: the job stays queued until import_watched_process_next is called,
        // which the comparison with latestJob() below confirms.
        QCOMPARE(started.dados().value(QStringLiteral("worker_started")), QJsonValue(false));
        const QJsonObject queued = started.dados().value(QStringLiteral("job")).toObject();
        QCOMPARE(queued.value(QStringLiteral("status")).toString(), QStringLiteral("queued"));
        // The counters are present as 0 from the start, while the error and the finish time are
        // present as null. A missing key would be undefined and equal neither.
        for (const char *key : {"total_received", "matched_count", "already_known_count", "not_found_count"})
            QCOMPARE(queued.value(QLatin1String(key)), QJsonValue(0));
        QCOMPARE(queued.value(QStringLiteral("error_message")), QJsonValue(QJsonValue::Null));
        QCOMPARE(queued.value(QStringLiteral("finished_at")), QJsonValue(QJsonValue::Null));
        QVERIFY(queued.value(QStringLiteral("account_id")).isDouble());
        QVERIFY(queued.value(QStringLiteral("profile_id")).isDouble());
        for (const char *key : {"started_at", "created_at", "updated_at"})
            QVERIFY2(isoTime.match(queued.value(QLatin1String(key)).toString()).hasMatch(), key);
        QCOMPARE(latestJob(ana), queued);

        // One call takes the queued job all the way to done.
        const StandinReply processed = trakt(QStringLiteral("import_watched_process_next"), {}, ana);
        QCOMPARE(processed.dados().value(QStringLiteral("processed")), QJsonValue(true));
        const QJsonObject done = processed.dados().value(QStringLiteral("job")).toObject();
        // The same job is updated; processing does not create another.
        QCOMPARE(done.value(QStringLiteral("id")), queued.value(QStringLiteral("id")));
        QCOMPARE(done.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
        // Matched and not found make up the whole: 96 + 32 = 128. The 31 already known are
        // therefore not a further part of that sum.
        QCOMPARE(done.value(QStringLiteral("total_received")), QJsonValue(128));
        QCOMPARE(done.value(QStringLiteral("matched_count")), QJsonValue(96));
        QCOMPARE(done.value(QStringLiteral("already_known_count")), QJsonValue(31));
        QCOMPARE(done.value(QStringLiteral("not_found_count")), QJsonValue(32));
        QVERIFY(isoTime.match(done.value(QStringLiteral("finished_at")).toString()).hasMatch());
        QCOMPARE(latestJob(ana), done);
        // Nothing left to do: the latest job is answered as it is.
        QCOMPARE(trakt(QStringLiteral("import_watched_process_next"), {}, ana).dados(),
                 (QJsonObject{{"processed", false}, {"job", done}}));

        // Collected across the pages, to check the order and the uniqueness of all rows together.
        QList<qint64> ids;
        QHash<QString, int> confidences;
        QList<QList<qint64>> highsByPage;
        // 45 rows in pages of 20: 20, 20 and the remaining 5.
        const QList<int> sizes{20, 20, 5};
        for (int page = 1; page <= 3; ++page) {
            const QJsonObject rows = list(ana, page);
            QCOMPARE(rows.value(QStringLiteral("page")), QJsonValue(page));
            QCOMPARE(rows.value(QStringLiteral("page_size")), QJsonValue(20));
            QCOMPARE(rows.value(QStringLiteral("total")), QJsonValue(45));
            const QJsonArray items = rows.value(QStringLiteral("items")).toArray();
            QCOMPARE(items.size(), sizes[page - 1]);
            ids += idsOf(items);
            highsByPage.append(highIdsOf(items));
            for (const QJsonValue &item : items) {
                QCOMPARE(item[QStringLiteral("status")].toString(), QStringLiteral("pending"));
                // A confidence seen for the first time starts at 0 in the hash and is then counted
                // up.
                ++confidences[item[QStringLiteral("candidate")][QStringLiteral("match_confidence")]
                                  .toString()];
            }
        }
        // A page past the end is empty, not refused.
        QCOMPARE(list(ana, 4).value(QStringLiteral("items")).toArray().size(), 0);
        // The pages joined together must already be in ascending order of id. Repeated ids would
        // pass that comparison, so the size of the set below checks that the 45 are distinct.
        QList<qint64> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(ids, sorted);
        QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), 45);
        // 20 + 15 + 10 = 45, so there is no fourth confidence.
        QCOMPARE(confidences, (QHash<QString, int>{{"high", 20}, {"medium", 15}, {"low", 10}}));
        // The first page must mix high and other rows. sendsOnlyWhatWasConfirmed() takes one of
        // each from it and has nothing to work with otherwise.
        QVERIFY(!highsByPage[0].isEmpty() && highsByPage[0].size() < 20);
        QVERIFY(!highsByPage[2].isEmpty());
        // One page of 45 holds the same rows in the same order.
        QCOMPARE(idsOf(list(ana, 1, 45).value(QStringLiteral("items")).toArray()), ids);
    }

    // Checks the fields of each row that a review screen would show: the local entry from the
    // watched history and the candidate proposed for it on Trakt.
    void reviewRowsReadLikeACatalogue()
    {
        const QString ana = token();
        QVERIFY(linkAndImport(ana));
        const QJsonArray items = list(ana, 1, 45).value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 45);

        // These times have a space and stop at the minute, unlike the ones isoTime matches, and
        // the pattern is anchored at both ends.
        const QRegularExpression watchedAt(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"));
        int movies = 0;
        int episodes = 0;
        int withoutImdb = 0;
        QSet<QString> origins;
        QSet<qint64> historyIds;
        for (const QJsonValue &item : items) {
            const QJsonObject local = item[QStringLiteral("local")].toObject();
            const QJsonObject candidate = item[QStringLiteral("candidate")].toObject();
            const QString type = local.value(QStringLiteral("content_type")).toString();
            QVERIFY(!local.value(QStringLiteral("title")).toString().isEmpty());
            QVERIFY(local.value(QStringLiteral("release_year")).toInt() > 1900);
            for (const char *key : {"history_id", "item_id", "source_id"})
                QVERIFY2(local.value(QLatin1String(key)).isDouble(), key);
            historyIds.insert(local.value(QStringLiteral("history_id")).toInteger());
            QVERIFY(watchedAt.match(local.value(QStringLiteral("watched_at")).toString()).hasMatch());
            origins.insert(local.value(QStringLiteral("origin")).toString());
            // A movie carries the episode fields as null. Leaving the keys out would fail, because
            // a missing key reads as undefined, which is not equal to null.
            if (type == QLatin1String("movie")) {
                ++movies;
                for (const char *key : {"season_number", "episode_number", "episode_title"})
                    QCOMPARE(local.value(QLatin1String(key)), QJsonValue(QJsonValue::Null));
            } else {
                // Anything that is not a movie must be a series, and then its season, episode and
                // episode title are required.
                QCOMPARE(type, QStringLiteral("series"));
                ++episodes;
                QVERIFY(local.value(QStringLiteral("season_number")).toInt() >= 1);
                QVERIFY(local.value(QStringLiteral("episode_number")).toInt() >= 1);
                QVERIFY(!local.value(QStringLiteral("episode_title")).toString().isEmpty());
            }
            QCOMPARE(candidate.value(QStringLiteral("provider")).toString(), QStringLiteral("trakt"));
            // A candidate is of the same type as the local entry: a movie is never offered for an
            // episode.
            QCOMPARE(candidate.value(QStringLiteral("content_type")).toString(), type);
            QVERIFY(!candidate.value(QStringLiteral("title")).toString().isEmpty());
            QVERIFY(candidate.value(QStringLiteral("release_year")).isDouble());
            QVERIFY(candidate.value(QStringLiteral("tmdb_id")).toInteger() > 0);
            // The id may be null but not absent: an absent one is not null, reads as an empty text
            // and fails the check for "tt".
            const QJsonValue imdb = candidate.value(QStringLiteral("imdb_id"));
            if (imdb.isNull())
                ++withoutImdb;
            else
                QVERIFY(imdb.toString().startsWith(QStringLiteral("tt")));
        }
        QVERIFY(movies > 0 && episodes > 0);
        // Both cases must occur among the rows, so that a client meets candidates with and without
        // the id.
        QVERIFY(withoutImdb > 0 && withoutImdb < 45);
        // Compared as sets: both origins occur and no other does.
        QCOMPARE(origins, (QSet<QString>{"player", "manual"}));
        // No two rows refer to the same entry of the history.
        QCOMPARE(historyIds.size(), 45);
        // Movies and episodes take turns from the first rows on.
        QCOMPARE(items[0][QStringLiteral("local")][QStringLiteral("content_type")].toString(),
                 QStringLiteral("movie"));
        QCOMPARE(items[1][QStringLiteral("local")][QStringLiteral("content_type")].toString(),
                 QStringLiteral("series"));
    }

    void sendsOnlyWhatWasConfirmed()
    {
        const QString ana = token();
        QVERIFY(linkAndImport(ana));
        const QJsonArray first = list(ana, 1).value(QStringLiteral("items")).toArray();
        const QList<qint64> firstHighs = highIdsOf(first);
        // A row the page would not send (not high) and one it would (high).
        qint64 sentRow = -1;
        // Takes the first row that is not high. Only the single send can bring it to Trakt, which
        // shows that this call does not depend on the confidence.
        for (const QJsonValue &item : first) {
            if (!firstHighs.contains(item[QStringLiteral("id")].toInteger())) {
                sentRow = item[QStringLiteral("id")].toInteger();
                break;
            }
        }
        QVERIFY(sentRow > 0);
        // A high row on purpose: if ignoring did not take it out of the list, the page sent later
        // would include it and the record would show it.
        const qint64 ignoredRow = firstHighs.first();

        const StandinReply sent = trakt(QStringLiteral("reconciliation_send"), {{"id", sentRow}}, ana);
        QVERIFY2(sent.isSuccess(), qPrintable(sent.message()));
        QCOMPARE(sent.message(), QStringLiteral("Registro enviado."));
        QCOMPARE(sent.dados(), QJsonObject{});
        QVERIFY(trakt(QStringLiteral("reconciliation_ignore"), {{"id", ignoredRow}}, ana).isSuccess());

        // Each row is decided once.
        const QList<std::pair<QString, qint64>> again{{"reconciliation_send", sentRow},
                                                      {"reconciliation_ignore", sentRow},
                                                      {"reconciliation_send", ignoredRow},
                                                      {"reconciliation_ignore", ignoredRow}};
        // Both decisions against both endpoints: a sent row cannot be sent again or ignored, and
        // an ignored one cannot be ignored again or sent.
        for (const auto &[endpoint, id] : again) {
            const StandinReply reply = trakt(endpoint, {{"id", id}}, ana);
            QCOMPARE(reply.httpStatus, 400);
            QCOMPARE(reply.message(), rowUnavailable);
        }

        // The first page as it stands now: the two decided rows are gone from it.
        const QJsonObject now = list(ana, 1);
        // 45 rows less the one sent and the one ignored.
        QCOMPARE(now.value(QStringLiteral("total")), QJsonValue(43));
        const QJsonArray nowItems = now.value(QStringLiteral("items")).toArray();
        QVERIFY(!idsOf(nowItems).contains(sentRow) && !idsOf(nowItems).contains(ignoredRow));
        // Read anew, as the two decided rows left room and later rows moved up into the page, so
        // firstHighs no longer describes it. It also has to be read before sending, which takes
        // these rows out of the list.
        const QList<qint64> pageHighs = highIdsOf(nowItems);
        const StandinReply page = trakt(QStringLiteral("reconciliation_send_page"), pageKeys(1, 20), ana);
        QVERIFY2(page.isSuccess(), qPrintable(page.message()));
        QCOMPARE(page.dados(), (QJsonObject{{"sent", pageHighs.size()}, {"failed", 0}}));

        // Only the page's other rows remain pending.
        const QJsonObject after = list(ana, 1, 100);
        // The page size of 100 brings all remaining rows at once. If the page had 8 high rows, 43
        // - 8 = 35 would be left.
        QCOMPARE(after.value(QStringLiteral("total")).toInt(), 43 - pageHighs.size());
        for (const qint64 id : idsOf(after.value(QStringLiteral("items")).toArray()))
            QVERIFY(!pageHighs.contains(id));

        // The order counts: first the single send, marked "row", then the page's rows in list
        // order, marked "page". The ignored row is not expected at all.
        QList<QPair<qint64, QString>> expected{{sentRow, "row"}};
        for (const qint64 id : pageHighs)
            expected.append({id, "page"});
        // Checked before use, because the result is optional and may hold no record.
        const std::optional<QJsonArray> recorded = m_standin->traktSent(seed::demoLogin);
        QVERIFY(recorded);
        QCOMPARE(sendsOf(*recorded), expected);

        // A page without high rows sends nothing.
        const QJsonObject second = list(ana, 2);
        if (highIdsOf(second.value(QStringLiteral("items")).toArray()).isEmpty()) {
            QCOMPARE(trakt(QStringLiteral("reconciliation_send_page"), pageKeys(2, 20), ana).dados(),
                     (QJsonObject{{"sent", 0}, {"failed", 0}}));
            // The record must be unchanged after a send that had nothing to send.
            QCOMPARE(sendsOf(*m_standin->traktSent(seed::demoLogin)), expected);
        }
    }

    // A second import brings back neither a decided row nor a second copy of the pending ones.
    void laterImportsKeepTheReview()
    {
        const QString ana = token();
        QVERIFY(linkAndImport(ana));
        const qint64 first = idsOf(list(ana, 1).value(QStringLiteral("items")).toArray()).first();
        QVERIFY(trakt(QStringLiteral("reconciliation_send"), {{"id", first}}, ana).isSuccess());

        QVERIFY(trakt(QStringLiteral("import_watched_start"), {}, ana).isSuccess());
        QCOMPARE(trakt(QStringLiteral("import_watched_process_next"), {}, ana)
                     .dados()
                     .value(QStringLiteral("job"))[QStringLiteral("status")]
                     .toString(),
                 QStringLiteral("done"));
        const QJsonObject rows = list(ana, 1);
        // 45 less the one sent. Had the second import added its rows again the total would be
        // higher, and had it restored the sent row it would be 45.
        QCOMPARE(rows.value(QStringLiteral("total")), QJsonValue(44));
        QVERIFY(!idsOf(rows.value(QStringLiteral("items")).toArray()).contains(first));
    }

    // Disconnecting removes the link only. The last job and the pending rows must be the same
    // afterwards, while a new import needs a new link.
    void disconnectKeepsJobsAndRows()
    {
        const QString ana = token();
        QVERIFY(linkAndImport(ana));
        // Taken before disconnecting, to compare the whole job afterwards.
        const QJsonObject job = latestJob(ana);

        const StandinReply reply = trakt(QStringLiteral("disconnect"), {}, ana);
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
        QCOMPARE(reply.message(), QStringLiteral("Trakt desconectado."));
        QCOMPARE(reply.dados().value(QStringLiteral("connected")), QJsonValue(false));
        QCOMPARE(reply.dados().value(QStringLiteral("connection")), QJsonValue(QJsonValue::Null));
        // The reply to disconnecting is the same payload a status call gives.
        QCOMPARE(status(ana), reply.dados());

        QCOMPARE(latestJob(ana), job);
        QCOMPARE(list(ana, 1).value(QStringLiteral("total")), QJsonValue(45));
        QCOMPARE(trakt(QStringLiteral("import_watched_start"), {}, ana).message(), connectFirst);
        // Linking again is a new link.
        QVERIFY(link(ana, QStringLiteral("ana_outra")));
        QCOMPARE(status(ana).value(QStringLiteral("connection"))[QStringLiteral("username")].toString(),
                 QStringLiteral("ana_outra"));
    }

    // First Bruno is tried against Ana's data while he has none of his own, then both have some,
    // and last a profile of another account is tried.
    void profilesAreIsolated()
    {
        const QString ana = token();
        const QString bruno = token(QStringLiteral("Bruno"));
        QVERIFY(linkAndImport(ana));
        const qint64 anaRow = idsOf(list(ana, 1).value(QStringLiteral("items")).toArray()).first();

        QCOMPARE(status(bruno).value(QStringLiteral("connected")), QJsonValue(false));
        // The empty object is what latestJob() gives for a null job.
        QCOMPARE(latestJob(bruno), QJsonObject{});
        QCOMPARE(list(bruno, 1).value(QStringLiteral("total")), QJsonValue(0));
        // The id exists and is pending, but not for this token, and the answer is the same as for
        // an id that does not exist. Ana sends the same row further down, which shows that neither
        // of Bruno's tries decided it.
        QCOMPARE(trakt(QStringLiteral("reconciliation_send"), {{"id", anaRow}}, bruno).message(),
                 rowUnavailable);
        QCOMPARE(trakt(QStringLiteral("reconciliation_ignore"), {{"id", anaRow}}, bruno).message(),
                 rowUnavailable);
        // Page calls are not refused for a profile without rows; they report that nothing was
        // sent.
        QCOMPARE(trakt(QStringLiteral("reconciliation_send_page"), pageKeys(1, 20), bruno).dados(),
                 (QJsonObject{{"sent", 0}, {"failed", 0}}));
        QCOMPARE(trakt(QStringLiteral("import_watched_process_next"), {}, bruno).dados(),
                 (QJsonObject{{"processed", false}, {"job", QJsonValue::Null}}));

        // Bruno's own link and rows; Ana's stay hers.
        QVERIFY(linkAndImport(bruno, QStringLiteral("bruno_trakt")));
        const QJsonArray brunoItems = list(bruno, 1).value(QStringLiteral("items")).toArray();
        QVERIFY(!idsOf(brunoItems).contains(anaRow));
        const qint64 brunoRow = idsOf(brunoItems).first();
        // Bruno sends first and Ana second, and the record below is expected in this order.
        QVERIFY(trakt(QStringLiteral("reconciliation_send"), {{"id", brunoRow}}, bruno).isSuccess());
        QVERIFY(trakt(QStringLiteral("reconciliation_send"), {{"id", anaRow}}, ana).isSuccess());
        QCOMPARE(status(ana).value(QStringLiteral("connection"))[QStringLiteral("username")].toString(),
                 QStringLiteral("ana_trakt"));
        // Each list falls by its own sent row only: 45 - 1 = 44 for both.
        QCOMPARE(list(ana, 1).value(QStringLiteral("total")), QJsonValue(44));
        QCOMPARE(list(bruno, 1).value(QStringLiteral("total")), QJsonValue(44));

        // The record covers every profile of the account, and only its own.
        const std::optional<QJsonArray> sent = m_standin->traktSent(seed::demoLogin);
        QVERIFY(sent);
        QCOMPARE(sendsOf(*sent), (QList<QPair<qint64, QString>>{{brunoRow, "row"}, {anaRow, "row"}}));
        // The job carries the id of its profile, which gives the expected value without a number
        // from the seed.
        QCOMPARE((*sent)[0][QStringLiteral("profile_id")],
                 latestJob(bruno).value(QStringLiteral("profile_id")));
        QCOMPARE((*sent)[1][QStringLiteral("profile_id")],
                 latestJob(ana).value(QStringLiteral("profile_id")));
        // There must be a record for the other account, and it must be empty; no record at all
        // would fail.
        const std::optional<QJsonArray> others = m_standin->traktSent(seed::oneProfileLogin);
        QVERIFY(others && others->isEmpty());

        // Another account's profile knows nothing of either.
        const QString carla = token(QStringLiteral("Carla"), seed::oneProfileLogin, seed::oneProfilePassword);
        QCOMPARE(status(carla).value(QStringLiteral("connected")), QJsonValue(false));
        // The row Bruno sent is refused to anyone by now, so the neighbouring id is asked for
        // instead.
        QCOMPARE(trakt(QStringLiteral("reconciliation_send"), {{"id", brunoRow + 1}}, carla).message(),
                 rowUnavailable);
    }

    // Switches the server's Trakt setup off while Ana is linked and Bruno has an authorised code
    // waiting, then on again.
    void whileNotConfigured()
    {
        const QString ana = token();
        QVERIFY(link(ana));
        const QJsonObject pending = start(token(QStringLiteral("Bruno"))).dados();
        // Authorised beforehand, so that completing is refused for the missing setup and not as
        // pending.
        QVERIFY(m_standin->traktAuthorize(pending.value(QStringLiteral("user_code")).toString()));
        QVERIFY(m_standin->setTraktConfigured(false));

        // Ana is linked, yet her status shows no connection while the setup is off. The address
        // for activation is still given.
        QCOMPARE(status(ana),
                 (QJsonObject{{"configured", false},
                              {"connected", false},
                              {"connection", QJsonValue::Null},
                              {"verification_url", m_standin->baseUrl() + "/trakt/activate"}}));
        QCOMPARE(start(ana).message(), notConfiguredText);
        QCOMPARE(complete(token(QStringLiteral("Bruno")), pending).message(), notConfiguredText);
        // The import answers as if there were no link, unlike start and complete, which name the
        // missing setup.
        QCOMPARE(trakt(QStringLiteral("import_watched_start"), {}, ana).message(), connectFirst);

        // Set up again, the link was kept.
        QVERIFY(m_standin->setTraktConfigured(true));
        QCOMPARE(status(ana).value(QStringLiteral("connected")), QJsonValue(true));
        QVERIFY(start(ana).isSuccess());
    }

    // The failure belongs to the processing, not to the start: the job is queued as usual and ends
    // as failed.
    void failingImport()
    {
        const QString ana = token();
        QVERIFY(link(ana));
        // Set before the job is processed, since it affects the next one processed.
        QVERIFY(m_standin->failNextTraktImport());
        QVERIFY(trakt(QStringLiteral("import_watched_start"), {}, ana).isSuccess());

        const QJsonObject failedReply = trakt(QStringLiteral("import_watched_process_next"), {}, ana).dados();
        // True although the import failed: it says that a job was taken up, and the job's status
        // says how that ended.
        QCOMPARE(failedReply.value(QStringLiteral("processed")), QJsonValue(true));
        const QJsonObject failed = failedReply.value(QStringLiteral("job")).toObject();
        QCOMPARE(failed.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
        QCOMPARE(failed.value(QStringLiteral("error_message")).toString(),
                 QStringLiteral("Trakt recusou a consulta do historico."));
        QCOMPARE(failed.value(QStringLiteral("total_received")), QJsonValue(0));
        // The failed job stays the latest one, so a client can still read the reason.
        QCOMPARE(latestJob(ana), failed);
        // A failed import leaves nothing to review.
        QCOMPARE(list(ana, 1).value(QStringLiteral("total")), QJsonValue(0));

        // The switch fails one step only.
        QVERIFY(trakt(QStringLiteral("import_watched_start"), {}, ana).isSuccess());
        const QJsonObject done = trakt(QStringLiteral("import_watched_process_next"), {}, ana)
                                     .dados()
                                     .value(QStringLiteral("job"))
                                     .toObject();
        QCOMPARE(done.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
        QCOMPARE(done.value(QStringLiteral("error_message")), QJsonValue(QJsonValue::Null));
        // Starting again makes a new job with a higher id; the failed one is not taken up again.
        QVERIFY(done.value(QStringLiteral("id")).toInteger()
                > failed.value(QStringLiteral("id")).toInteger());
        // The full set of rows, as after an import with no failure before it.
        QCOMPARE(list(ana, 1).value(QStringLiteral("total")), QJsonValue(45));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(StandinTraktTest)
#include "tst_standin_trakt.moc"
