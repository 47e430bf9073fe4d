/*
 * Checks the services against a scripted HTTP peer, in both directions: the exact bytes an
 * operation sends, and what it makes of good, partial and malformed answers. A test first queues
 * an answer in the shared fixture, then runs the operation to its end with runTask() and looks at
 * the result, the exception or the recorded request; the answer has to be queued before the call.
 * The fixture is started and stopped around every test and every data row, so recorded requests do
 * not carry over. Where different services share one table, the call travels as a function without
 * a result and leaves its count in a member of the test class.
 */
#include "ServiceFixture.h"

#include "model/JsonReader.h"
#include "service/api/ApiException.h"
#include "service/catalog/CatalogService.h"
#include "service/catalog/FavoriteService.h"
#include "service/catalog/HistoryService.h"
#include "service/catalog/PersonService.h"
#include "service/catalog/PlaybackService.h"
#include "service/catalog/PopularService.h"
#include "service/catalog/TrendingService.h"
#include "service/import/ImportService.h"

#include <QTest>

#include <functional>

using namespace telvora;
using namespace telvora::test;

using Call = std::function<void()>;
// Lets a std::function be a column of a test table. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Call)

namespace {
// requests() spells this value out again in the expected header, so the two must change together.
const QString token = QStringLiteral("tok.A1");
}

class CatalogServicesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() for each data row too, which is why requests() can expect
    // exactly one recorded request.
    void init() { m_fixture.start(); }
    void cleanup() { m_fixture.stop(); }

    void requests_data();
    void requests();

    void listNeedsItems();
    void listKeepsServerOrder();
    void categoriesNeedList();
    void summary_data();
    void summary();
    void similarNeedsItems();
    void posterStatusWithoutIdsSendsNothing();
    void posterStatusAnswer_data();
    void posterStatusAnswer();
    void nextEpisode_data();
    void nextEpisode();
    void detailParsesWholeAnswer();
    void continueWatchingDropsRepeatedIds();
    void continueWatchingWithoutItems();
    void continueWatchingFailsOnAnyBadElement();
    void saveProgressNeedsProgress();
    void setWatched_data();
    void setWatched();
    void toggle_data();
    void toggle();
    void favoritesList();
    void listsThatMayBeAbsent_data();
    void listsThatMayBeAbsent();
    void popularRefreshFaultFailsAnswer();
    void personAnswer();
    void failuresPassUnchanged();

private:
    ServiceFixture m_fixture;
    // Written by the calls of listsThatMayBeAbsent(), through a pointer taken when its table is
    // built.
    int m_count = 0;
};

// Every operation: the file it posts to, the body bytes (keys in order, the
// conditional ones absent) and the bearer token.
void CatalogServicesTest::requests_data()
{
    // The answer in each row holds just enough to be accepted, so a failing row points to the
    // request.
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("body");

    // The caller gives just the type; limit, offset and sort are sent with their defaults, while
    // an unset text or flag has no key at all.
    QTest::newRow("list: plain page")
        << Call([] { runTask(CatalogService().list(token, {.type = QStringLiteral("movie")})); })
        << QByteArray(R"({"items":[]})") << QByteArray("catalog_service_v1.php")
        << QByteArray(
               R"({"endpoint":"player_catalog_listar","type":"movie","limit":48,"offset":0,"sort":"rating_desc"})");
    // Outer spaces are cut and inner ones kept: "  Acao e Aventura " becomes "Acao e Aventura".
    // The order of the keys is the service's own, with q before category although the query struct
    // has them the other way round.
    QTest::newRow("list: every filter")
        << Call([] {
               runTask(CatalogService().list(token,
                                             {.type = QStringLiteral("series"),
                                              .category = QStringLiteral("  Acao e Aventura "),
                                              .query = QStringLiteral("  duna "),
                                              .sort = QStringLiteral("title_asc"),
                                              .offset = 96,
                                              .favoritesOnly = true,
                                              .noveltiesOnly = true}));
           })
        << QByteArray(R"({"items":[]})") << QByteArray("catalog_service_v1.php")
        << QByteArray(
               R"({"endpoint":"player_catalog_listar","type":"series","limit":48,"offset":96,"sort":"title_asc",)"
               R"("q":"duna","category":"Acao e Aventura","favorites_only":true,"novelties_only":true})");
    // A text of spaces and tabs is empty once trimmed, so its key is dropped. A false flag is left
    // out too, not sent as false.
    QTest::newRow("list: blank query and category sent as nothing")
        << Call([] {
               runTask(CatalogService().list(token,
                                             {.type = QStringLiteral("live"),
                                              .category = QStringLiteral("   "),
                                              .query = QStringLiteral(" \t "),
                                              .offset = 48,
                                              .favoritesOnly = false,
                                              .noveltiesOnly = true}));
           })
        << QByteArray(R"({"items":[]})") << QByteArray("catalog_service_v1.php")
        << QByteArray(R"({"endpoint":"player_catalog_listar","type":"live","limit":48,"offset":48,)"
                      R"("sort":"rating_desc","novelties_only":true})");
    QTest::newRow("categories") << Call(
        [] { runTask(CatalogService().categories(token, QStringLiteral("series"))); })
                                << QByteArray(R"({"categories":[]})") << QByteArray("catalog_service_v1.php")
                                << QByteArray(R"({"endpoint":"player_catalog_categorias","type":"series"})");
    QTest::newRow("summary") << Call([] { runTask(CatalogService().summary(token)); })
                             << QByteArray(R"({"summary":{}})") << QByteArray("catalog_service_v1.php")
                             << QByteArray(R"({"endpoint":"player_catalog_resumo"})");
    // The answer needs an item with an id, or the call would end in a parse error before the
    // request is compared.
    QTest::newRow("detail") << Call([] { runTask(CatalogService().detail(token, 41)); })
                            << QByteArray(R"({"item":{"id":41}})") << QByteArray("catalog_service_v1.php")
                            << QByteArray(R"({"endpoint":"player_catalog_detalhe","item_id":41})");
    // The limit of 18 comes from the service; the caller has no say in it.
    QTest::newRow("similar") << Call([] { runTask(CatalogService().similar(token, 41)); })
                             << QByteArray(R"({"items":[]})") << QByteArray("catalog_service_v1.php")
                             << QByteArray(
                                    R"({"endpoint":"player_catalog_semelhantes","item_id":41,"limit":18})");
    // The ids go out in the order given, 3, 1, 2, without sorting.
    QTest::newRow("poster status")
        << Call([] {
               runTask(CatalogService().posterStatus(token, {3, 1, 2}));
           })
        << QByteArray(R"({"posters":[]})") << QByteArray("catalog_service_v1.php")
        << QByteArray(R"({"endpoint":"player_catalog_posters_status","item_ids":[3,1,2]})");
    // The arguments after the token are item, source, season, episode and group title. The title
    // is trimmed at its ends and keeps its inner space.
    QTest::newRow("next episode: every key")
        << Call([] {
               runTask(CatalogService().nextEpisode(token, 5, 6, 1, 2, QStringLiteral("  FHD H265 ")));
           })
        << QByteArray(R"({"has_next":false})") << QByteArray("catalog_service_v1.php")
        << QByteArray(R"({"endpoint":"player_catalog_proximo_episodio","item_id":5,"source_id":6,)"
                      R"("season_number":1,"episode_number":2,"source_group_title":"FHD H265"})");
    // An optional without a value drops its key; null is not sent.
    QTest::newRow("next episode: only the ids")
        << Call([] {
               runTask(CatalogService().nextEpisode(token, 5, 6, std::nullopt, std::nullopt, std::nullopt));
           })
        << QByteArray(R"({"has_next":false})") << QByteArray("catalog_service_v1.php")
        << QByteArray(R"({"endpoint":"player_catalog_proximo_episodio","item_id":5,"source_id":6})");
    // Season 0 is a real value and must be sent, so the test has to be for presence and not for a
    // number other than zero.
    QTest::newRow("next episode: season 0 sent, blank group not")
        << Call([] {
               runTask(CatalogService().nextEpisode(token, 5, 6, 0, std::nullopt, QStringLiteral("  ")));
           })
        << QByteArray(R"({"has_next":false})") << QByteArray("catalog_service_v1.php")
        << QByteArray(
               R"({"endpoint":"player_catalog_proximo_episodio","item_id":5,"source_id":6,"season_number":0})");
    // The limit of 20 is fixed in the service.
    QTest::newRow("continue watching")
        << Call([] { runTask(PlaybackService().continueWatching(token)); }) << QByteArray(R"({"items":[]})")
        << QByteArray("playback_service_v1.php")
        << QByteArray(R"({"endpoint":"player_continuar_assistindo","limit":20})");
    // The body names the source and not the title. The answer carries a full set of ids because
    // saveProgress() fails on an answer without a usable progress object.
    QTest::newRow("save progress") << Call([] {
        runTask(PlaybackService().saveProgress(token, 6, 120, 3600));
    }) << QByteArray(R"({"progress":{"id":1,"account_id":1,"profile_id":1,"item_id":5,"source_id":6}})")
                                   << QByteArray("playback_service_v1.php")
                                   << QByteArray(
                                          R"({"endpoint":"player_playback_progress_salvar","source_id":6,)"
                                          R"("position_seconds":120,"duration_seconds":3600})");
    // The source comes before the season, in the arguments as in the body.
    QTest::newRow("set watched: every key")
        << Call([] { runTask(PlaybackService().setWatched(token, 5, true, 6, 2)); }) << QByteArray(R"({})")
        << QByteArray("playback_service_v1.php")
        << QByteArray(R"({"endpoint":"player_watched_state_alternar","item_id":5,"watched":true,)"
                      R"("source_id":6,"season_number":2})");
    // Here false is the message itself and is sent, unlike the flags of the list, where false
    // means no key.
    QTest::newRow("set watched: title only")
        << Call([] { runTask(PlaybackService().setWatched(token, 5, false)); }) << QByteArray(R"({})")
        << QByteArray("playback_service_v1.php")
        << QByteArray(R"({"endpoint":"player_watched_state_alternar","item_id":5,"watched":false})");
    // The two optional keys are independent: a season may be sent although no source is given.
    QTest::newRow("set watched: season without source")
        << Call([] { runTask(PlaybackService().setWatched(token, 5, true, std::nullopt, 3)); })
        << QByteArray(R"({})") << QByteArray("playback_service_v1.php")
        << QByteArray(
               R"({"endpoint":"player_watched_state_alternar","item_id":5,"watched":true,"season_number":3})");
    // An empty object is a valid answer here, as the groups may be missing.
    QTest::newRow("favorites list") << Call([] { runTask(FavoriteService().list(token)); })
                                    << QByteArray(R"({})") << QByteArray("favorites_service_v1.php")
                                    << QByteArray(R"({"endpoint":"player_favoritos_listar"})");
    QTest::newRow("favorite toggle") << Call([] { runTask(FavoriteService().toggle(token, 41)); })
                                     << QByteArray(R"({"is_favorite":true})")
                                     << QByteArray("favorites_service_v1.php")
                                     << QByteArray(R"({"endpoint":"player_favorito_alternar","item_id":41})");
    // The query is trimmed as in the catalog list; the limit of 120 is the service's own.
    QTest::newRow("history with query")
        << Call([] { runTask(HistoryService().watched(token, QStringLiteral(" duna  "))); })
        << QByteArray(R"({})") << QByteArray("playback_service_v1.php")
        << QByteArray(R"({"endpoint":"player_historico_assistidos","limit":120,"q":"duna"})");
    // A blank query gives the same body as no query, so the server is not asked to search for
    // nothing.
    QTest::newRow("history with blank query")
        << Call([] { runTask(HistoryService().watched(token, QStringLiteral("   "))); })
        << QByteArray(R"({})") << QByteArray("playback_service_v1.php")
        << QByteArray(R"({"endpoint":"player_historico_assistidos","limit":120})");
    // The person is addressed by a key of its own, tmdb_person_id, not by item_id.
    QTest::newRow("person") << Call([] { runTask(PersonService().detail(token, 505710)); })
                            << QByteArray(R"({})") << QByteArray("person_service_v1.php")
                            << QByteArray(R"({"endpoint":"player_person_detalhe","tmdb_person_id":505710})");
    // Popular and trending post to the same file; the endpoint name alone tells them apart.
    QTest::newRow("popular") << Call([] { runTask(PopularService().list(token)); }) << QByteArray(R"({})")
                             << QByteArray("tmdb_discovery_service_v1.php")
                             << QByteArray(R"({"endpoint":"player_tmdb_populares"})");
    QTest::newRow("trending") << Call([] { runTask(TrendingService().list(token)); }) << QByteArray(R"({})")
                              << QByteArray("tmdb_discovery_service_v1.php")
                              << QByteArray(R"({"endpoint":"player_tmdb_trending"})");
    // The arguments are context, then address, but the body has the address first. Its "&" and "="
    // go out as they are, since JSON needs no escape for them.
    QTest::newRow("import: schedule link")
        << Call([] {
               runTask(ImportService().scheduleUrl(token, QStringLiteral("onboarding_initial"),
                                                   QStringLiteral("http://list.example/get.php?u=a&p=b")));
           })
        << QByteArray(R"({"job_id":12})") << QByteArray("import_service_v1.php")
        << QByteArray(R"({"endpoint":"player_m3u_agendar_url","url":"http://list.example/get.php?u=a&p=b",)"
                      R"("origin_context":"onboarding_initial"})");
    QTest::newRow("import: status of a job")
        << Call([] { runTask(ImportService().status(token, 12)); }) << QByteArray(R"({})")
        << QByteArray("import_service_v1.php")
        << QByteArray(R"({"endpoint":"player_m3u_status_importacao","job_id":12})");
    // Without a job id the key is absent, not 0 or null, and that is how the latest job is asked
    // for.
    QTest::newRow("import: status of the latest job sends no id")
        << Call([] { runTask(ImportService().status(token)); }) << QByteArray(R"({})")
        << QByteArray("import_service_v1.php")
        << QByteArray(R"({"endpoint":"player_m3u_status_importacao"})");
    // Like scheduling a link, this needs a job_id in the answer used here, while the origin is the
    // one thing sent besides the endpoint.
    QTest::newRow("import: recover last")
        << Call([] { runTask(ImportService().recoverLast(token, QStringLiteral("manual_recovery"))); })
        << QByteArray(R"({"job_id":13})") << QByteArray("import_service_v1.php")
        << QByteArray(
               R"({"endpoint":"player_m3u_recuperar_ultima_importacao","origin_context":"manual_recovery"})");
    // Takes nothing but the token, so the endpoint is the whole body.
    QTest::newRow("import: pending onboarding recovery")
        << Call([] { runTask(ImportService().pendingOnboardingRecovery(token)); }) << QByteArray(R"({})")
        << QByteArray("import_service_v1.php")
        << QByteArray(R"({"endpoint":"player_m3u_recuperacao_onboarding_pendente"})");
}

void CatalogServicesTest::requests()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, dados);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, body);

    m_fixture.answer(dados);
    call();
    // Exactly one: a repeated or additional request would fail here, before the first one is
    // looked at.
    QCOMPARE(m_fixture.peer().requests().size(), 1);
    const RecordedRequest &request = m_fixture.peer().requests().constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, "/telvora_2_0/api/" + file);
    // Compared byte for byte, so a changed key order or an added space fails as well as a wrong
    // value.
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok.A1"));
}

void CatalogServicesTest::listNeedsItems()
{
    // A missing list and a null one are both errors here. An empty catalog has to be sent as an
    // empty list, otherwise a broken answer would look like a catalog without titles.
    m_fixture.answer(R"({"total": 0})");
    QVERIFY_THROWS_EXCEPTION(ParseError,
                             runTask(CatalogService().list(token, {.type = QStringLiteral("movie")})));
    m_fixture.answer(R"({"items": null})");
    QVERIFY_THROWS_EXCEPTION(ParseError,
                             runTask(CatalogService().list(token, {.type = QStringLiteral("movie")})));
}

void CatalogServicesTest::listKeepsServerOrder()
{
    m_fixture.answer(
        R"({"items": [{"id": 9, "title": "B"}, {"id": 2, "title": "A"}, {"id": 9, "title": "B"}]})");
    // Title 9 comes twice and stays twice, in the places the server gave it. continueWatching()
    // differs: it drops the repeated id.
    const auto items = runTask(CatalogService().list(token, {.type = QStringLiteral("movie")}));
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].id, 9);
    QCOMPARE(items[1].id, 2);
    QCOMPARE(items[2].id, 9);

    // One element without an id fails the whole page; the good title before it is not returned on
    // its own.
    m_fixture.answer(R"({"items": [{"id": 1}, {"title": "sem id"}]})");
    QVERIFY_THROWS_EXCEPTION(ParseError,
                             runTask(CatalogService().list(token, {.type = QStringLiteral("movie")})));
}

void CatalogServicesTest::categoriesNeedList()
{
    // The second category has no total, which counts as 0 and is not an error.
    m_fixture.answer(R"({"categories": [{"name": "Acao", "total": 3}, {"name": "Drama"}]})");
    const auto categories = runTask(CatalogService().categories(token, QStringLiteral("movie")));
    QCOMPARE(categories.size(), 2);
    QCOMPARE(categories[0].name, QStringLiteral("Acao"));
    QCOMPARE(categories[0].total, 3);
    QCOMPARE(categories[1].total, 0);

    // The list itself is required, even though a part of its elements may be missing.
    m_fixture.answer(R"({})");
    QVERIFY_THROWS_EXCEPTION(ParseError,
                             runTask(CatalogService().categories(token, QStringLiteral("movie"))));
}

void CatalogServicesTest::summary_data()
{
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<qint64>("movie");
    QTest::addColumn<qint64>("series");
    QTest::addColumn<qint64>("live");

    // The types the server leaves out are filled in with 0.
    QTest::newRow("only movies") << QByteArray(R"({"summary": {"movie": 12}})") << false << qint64(12)
                                 << qint64(0) << qint64(0);
    // Three rules in one row: null counts as 0, a real number loses its fraction (3.7 becomes 3),
    // and a key that is not one of the three types is left out.
    QTest::newRow("all, one null, one real")
        << QByteArray(R"({"summary": {"movie": 1, "series": null, "live": 3.7, "other": 99}})") << false
        << qint64(1) << qint64(0) << qint64(3);
    QTest::newRow("empty summary") << QByteArray(R"({"summary": {}})") << false << qint64(0) << qint64(0)
                                   << qint64(0);
    // An empty summary is fine, but no summary at all is an error.
    QTest::newRow("summary missing") << QByteArray(R"({})") << true << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("summary not an object")
        << QByteArray(R"({"summary": [12]})") << true << qint64(0) << qint64(0) << qint64(0);
    // A number sent as text is not converted: "12" fails instead of becoming 12.
    QTest::newRow("count as text") << QByteArray(R"({"summary": {"movie": "12"}})") << true << qint64(0)
                                   << qint64(0) << qint64(0);
}

void CatalogServicesTest::summary()
{
    QFETCH(QByteArray, dados);
    QFETCH(bool, fails);
    m_fixture.answer(dados);
    // The failing rows carry zeros because every row must fill every column; they are not read.
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ParseError, runTask(CatalogService().summary(token)));
        return;
    }
    QFETCH(qint64, movie);
    QFETCH(qint64, series);
    QFETCH(qint64, live);
    // The whole map is compared, so the result must have these three keys and no others. A row
    // sending "other" would fail if that key came through.
    const QMap<QString, qint64> expected{{"movie", movie}, {"series", series}, {"live", live}};
    QCOMPARE(runTask(CatalogService().summary(token)), expected);
}

void CatalogServicesTest::similarNeedsItems()
{
    // An id alone is enough for a title; its other fields may be missing.
    m_fixture.answer(R"({"items": [{"id": 3}]})");
    QCOMPARE(runTask(CatalogService().similar(token, 1)).size(), 1);
    m_fixture.answer(R"({})");
    QVERIFY_THROWS_EXCEPTION(ParseError, runTask(CatalogService().similar(token, 1)));
}

void CatalogServicesTest::posterStatusWithoutIdsSendsNothing()
{
    // No answer is queued, and none is needed: an empty list of ids gives an empty result before
    // any connection is opened.
    const auto posters = runTask(CatalogService().posterStatus(token, {}));
    QVERIFY(posters.isEmpty());
    QCOMPARE(m_fixture.peer().connectionCount(), 0);
    QCOMPARE(m_fixture.peer().requests().size(), 0);
}

void CatalogServicesTest::posterStatusAnswer_data()
{
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("expected"); // "id=address;..." in id order

    // A path without a host is passed on unchanged, as is a full address; the service does not
    // complete it.
    QTest::newRow("addresses kept as sent")
        << QByteArray(R"({"posters": [{"item_id": 1, "poster_url": "/img/1.jpg"},
                                      {"item_id": 2, "poster_url": "https://t/2.jpg"}]})")
        << false << QStringLiteral("1=/img/1.jpg;2=https://t/2.jpg");
    // An entry with an empty address does not reach the map, so a caller sees no difference
    // between it and an entry that was not sent.
    QTest::newRow("empty address left out") << QByteArray(
        R"({"posters": [{"item_id": 1, "poster_url": ""}, {"item_id": 2, "poster_url": "/2.jpg"}]})")
                                            << false << QStringLiteral("2=/2.jpg");
    // Four incomplete entries, none an error: no id, no address, a null id and a null address.
    // Null is treated like a missing key.
    QTest::newRow("missing id or address left out") << QByteArray(
        R"({"posters": [{"poster_url": "/x.jpg"}, {"item_id": 3}, {"item_id": null, "poster_url": "/y.jpg"},
                                      {"item_id": 4, "poster_url": null}]})")
                                                    << false << QString();
    // The entries are taken in order, and a second address for the same id replaces the first.
    QTest::newRow("later entry wins") << QByteArray(
        R"({"posters": [{"item_id": 1, "poster_url": "/old.jpg"}, {"item_id": 1, "poster_url": "/new.jpg"}]})")
                                      << false << QStringLiteral("1=/new.jpg");
    // Empty addresses are skipped before they are stored: the first entry sets 1=/a.jpg and the
    // second leaves it alone.
    QTest::newRow("later empty entry does not erase") << QByteArray(
        R"({"posters": [{"item_id": 1, "poster_url": "/a.jpg"}, {"item_id": 1, "poster_url": ""}]})")
                                                      << false << QStringLiteral("1=/a.jpg");
    // An id written as a real number is accepted as 7. The test asks about 1 and 2, so this row
    // also shows that the answer is not filtered by the ids asked for.
    QTest::newRow("real id truncated")
        << QByteArray(R"({"posters": [{"item_id": 7.0, "poster_url": "/7.jpg"}]})") << false
        << QStringLiteral("7=/7.jpg");
    // Unlike the list of titles, a missing or null list of posters means that there is nothing
    // new.
    QTest::newRow("posters absent") << QByteArray(R"({})") << false << QString();
    QTest::newRow("posters null") << QByteArray(R"({"posters": null})") << false << QString();
    // From here on the type is wrong, not the value missing, and that fails the whole answer.
    QTest::newRow("element not an object") << QByteArray(R"({"posters": [1]})") << true << QString();
    QTest::newRow("posters not a list") << QByteArray(R"({"posters": {}})") << true << QString();
    QTest::newRow("id as text") << QByteArray(R"({"posters": [{"item_id": "1", "poster_url": "/1.jpg"}]})")
                                << true << QString();
    QTest::newRow("address wrong type")
        << QByteArray(R"({"posters": [{"item_id": 1, "poster_url": 5}]})") << true << QString();
}

void CatalogServicesTest::posterStatusAnswer()
{
    QFETCH(QByteArray, dados);
    QFETCH(bool, fails);
    QFETCH(QString, expected);
    m_fixture.answer(dados);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ParseError, runTask(CatalogService().posterStatus(token, {1, 2})));
        return;
    }
    const auto posters = runTask(CatalogService().posterStatus(token, {1, 2}));
    QStringList pairs;
    // A QMap is walked in order of its keys, so the joined text does not depend on the order of
    // the entries in the answer.
    for (auto it = posters.cbegin(); it != posters.cend(); ++it)
        pairs.append(QString::number(it.key()) + QLatin1Char('=') + it.value());
    QCOMPARE(pairs.join(QLatin1Char(';')), expected);
}

void CatalogServicesTest::nextEpisode_data()
{
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<qint64>("sourceId"); // 0: none

    // The surrounding braces are added in each row, so the rows that use this differ in has_next
    // alone and a missing episode can be put down to it.
    const QByteArray next = R"("item": {"id": 5}, "source": {"id": 8, "item_id": 5}, "label": "T01:E03")";
    QTest::newRow("has next") << QByteArray("{\"has_next\": true, " + next + "}") << false << qint64(8);
    // Only the JSON value true counts. The text "true" and the number 1 mean no next episode, and
    // neither is an error.
    QTest::newRow("has next as text")
        << QByteArray("{\"has_next\": \"true\", " + next + "}") << false << qint64(0);
    QTest::newRow("has next 1") << QByteArray("{\"has_next\": 1, " + next + "}") << false << qint64(0);
    QTest::newRow("has next false") << QByteArray("{\"has_next\": false, " + next + "}") << false
                                    << qint64(0);
    QTest::newRow("has next absent") << QByteArray("{" + next + "}") << false << qint64(0);
    // An item of 5 could not be parsed as a title; the answer passes because nothing more is read
    // once has_next is not true.
    QTest::newRow("no next with nothing else read")
        << QByteArray(R"({"has_next": false, "item": 5})") << false << qint64(0);
    // When an episode is promised, its source is required, and leaving it out is an error and not
    // the same as no next episode.
    QTest::newRow("has next without source")
        << QByteArray(R"({"has_next": true, "item": {"id": 5}})") << true << qint64(0);
}

void CatalogServicesTest::nextEpisode()
{
    QFETCH(QByteArray, dados);
    QFETCH(bool, fails);
    QFETCH(qint64, sourceId);
    m_fixture.answer(dados);
    // The request names source 7 and the answer source 8, so the check below cannot be met by the
    // id that was sent.
    auto call = [] { return runTask(CatalogService().nextEpisode(token, 5, 7, 1, 2, std::nullopt)); };
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ParseError, call());
        return;
    }
    const auto next = call();
    // An absent episode comes back as an empty optional, which must be tested before anything is
    // read from it.
    if (sourceId == 0) {
        QVERIFY(!next);
        return;
    }
    QVERIFY(next);
    QCOMPARE(next->source.id, sourceId);
    QCOMPARE(next->item.id, 5);
    QCOMPARE(next->label, QStringLiteral("T01:E03"));
}

void CatalogServicesTest::detailParsesWholeAnswer()
{
    m_fixture.answer(
        R"({"item": {"id": 41}, "sources": [{"id": 1, "item_id": 41}], "on_demand": {"needed": true}})");
    const CatalogDetailModel detail = runTask(CatalogService().detail(token, 41));
    QCOMPARE(detail.item.id, 41);
    QCOMPARE(detail.sources.size(), 1);
    // The on-demand part is optional, so its presence is checked before its field.
    QVERIFY(detail.onDemand && detail.onDemand->needed);

    // The title has to be under "item" at the top of the answer; an object under another name is
    // not searched, and without the title the call fails.
    m_fixture.answer(R"({"detail": {}})");
    QVERIFY_THROWS_EXCEPTION(ParseError, runTask(CatalogService().detail(token, 41)));
}

void CatalogServicesTest::continueWatchingDropsRepeatedIds()
{
    // The first entry of a repeated id stays, with its place and its title: 5, 7, 5 becomes 5, 7,
    // and "again" is dropped.
    m_fixture.answer(R"({"items": [{"id": 5, "title": "first"}, {"id": 7}, {"id": 5, "title": "again"}]})");
    const auto items = runTask(PlaybackService().continueWatching(token));
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].id, 5);
    QCOMPARE(items[0].title, QStringLiteral("first"));
    QCOMPARE(items[1].id, 7);
}

void CatalogServicesTest::continueWatchingWithoutItems()
{
    // Nothing started yet is a normal state here, so a missing or null list gives an empty result
    // where the catalog list would fail.
    m_fixture.answer(R"({})");
    QVERIFY(runTask(PlaybackService().continueWatching(token)).isEmpty());
    m_fixture.answer(R"({"items": null})");
    QVERIFY(runTask(PlaybackService().continueWatching(token)).isEmpty());
}

void CatalogServicesTest::continueWatchingFailsOnAnyBadElement()
{
    // The bad element repeats an id already seen: it is still parsed.
    m_fixture.answer(R"({"items": [{"id": 5}, {"id": 5, "title": 3}]})");
    QVERIFY_THROWS_EXCEPTION(ParseError, runTask(PlaybackService().continueWatching(token)));
}

void CatalogServicesTest::saveProgressNeedsProgress()
{
    // The percentage is taken from the answer as sent, and the time of the last play stays text in
    // the server's form.
    m_fixture.answer(R"({"progress": {"id": 1, "account_id": 1, "profile_id": 1, "item_id": 5, "source_id": 6,
                         "position_seconds": 120, "duration_seconds": 3600, "progress_percent": 3.33,
                         "last_played_at": "2024-05-05 10:00:00"}})");
    const PlaybackProgressModel progress = runTask(PlaybackService().saveProgress(token, 6, 120, 3600));
    QCOMPARE(progress.positionSeconds, 120);
    QCOMPARE(progress.durationSeconds, 3600);
    QCOMPARE(progress.progressPercent, 3.33);
    QCOMPARE(progress.lastPlayedAt, QStringLiteral("2024-05-05 10:00:00"));

    // Saving must give back what was saved, so null is an error here; setWatched() accepts the
    // same answer as no progress.
    m_fixture.answer(R"({"progress": null})");
    QVERIFY_THROWS_EXCEPTION(ParseError, runTask(PlaybackService().saveProgress(token, 6, 120, 3600)));
}

void CatalogServicesTest::setWatched_data()
{
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("hasProgress");

    // completed_at is set because the test asks completed() of every progress it gets back.
    QTest::newRow("progress object") << QByteArray(
        R"({"progress": {"id": 1, "account_id": 1, "profile_id": 1, "item_id": 5, "source_id": 6,
                                       "completed_at": "2024-05-05 10:00:00"}})")
                                     << false << true;
    QTest::newRow("progress null") << QByteArray(R"({"progress": null})") << false << false;
    QTest::newRow("progress absent") << QByteArray(R"({})") << false << false;
    // An empty list in place of the object also means no progress, like null or a missing key.
    QTest::newRow("progress a list") << QByteArray(R"({"progress": []})") << false << false;
    // An object is taken as a real progress and must have its ids; one with too few fails instead
    // of passing for none.
    QTest::newRow("progress object breaking the rules")
        << QByteArray(R"({"progress": {"id": 1}})") << true << false;
}

void CatalogServicesTest::setWatched()
{
    QFETCH(QByteArray, dados);
    QFETCH(bool, fails);
    QFETCH(bool, hasProgress);
    m_fixture.answer(dados);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ParseError, runTask(PlaybackService().setWatched(token, 5, true, 6)));
        return;
    }
    const auto progress = runTask(PlaybackService().setWatched(token, 5, true, 6));
    // Having no progress is a valid result of the call, so the optional is compared with the row
    // before its content is used.
    QCOMPARE(progress.has_value(), hasProgress);
    if (progress)
        QVERIFY(progress->completed());
}

void CatalogServicesTest::toggle_data()
{
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<bool>("expected");
    // The result is true for the JSON value true alone. A missing key, the text "true" and the
    // number 1 all read as false, without an error.
    QTest::newRow("true") << QByteArray(R"({"is_favorite": true})") << true;
    QTest::newRow("false") << QByteArray(R"({"is_favorite": false})") << false;
    QTest::newRow("missing") << QByteArray(R"({})") << false;
    QTest::newRow("text") << QByteArray(R"({"is_favorite": "true"})") << false;
    QTest::newRow("one") << QByteArray(R"({"is_favorite": 1})") << false;
}

void CatalogServicesTest::toggle()
{
    QFETCH(QByteArray, dados);
    QFETCH(bool, expected);
    m_fixture.answer(dados);
    QCOMPARE(runTask(FavoriteService().toggle(token, 41)), expected);
}

void CatalogServicesTest::favoritesList()
{
    // The series group is not in the answer and comes out empty, while the other two are read as
    // usual.
    m_fixture.answer(R"({"movies": [{"id": 1}, {"id": 2}], "tv": [{"id": 3}]})");
    const FavoriteGroupsModel groups = runTask(FavoriteService().list(token));
    QCOMPARE(groups.movies.size(), 2);
    QCOMPARE(groups.series.size(), 0);
    QCOMPARE(groups.tv.size(), 1);
}

void CatalogServicesTest::listsThatMayBeAbsent_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<int>("expected"); // -1: parse error

    // Each of these helpers wraps one service into a Call that stores the size of its result
    // through the pointer, so three result types fit one column.
    auto history = [](int *n) {
        return Call([n] { *n = int(runTask(HistoryService().watched(token)).size()); });
    };
    auto popular = [](int *n) {
        return Call([n] { *n = int(runTask(PopularService().list(token)).size()); });
    };
    auto trending = [](int *n) {
        return Call([n] { *n = int(runTask(TrendingService().list(token)).size()); });
    };
    // The table is built by the same test object that runs the rows, so the pointer is still valid
    // when a Call is made.
    int *n = &m_count;

    QTest::newRow("history absent") << history(n) << QByteArray(R"({})") << 0;
    QTest::newRow("history null") << history(n) << QByteArray(R"({"entries": null})") << 0;
    QTest::newRow("history entries")
        << history(n)
        << QByteArray(R"({"entries": [{"progress": {"id": 1, "account_id": 1, "profile_id": 1, "item_id": 2,
                                                    "source_id": 3}, "item": {"id": 2}}]})")
        << 1;
    // The list may be missing, but an entry in it may not lack its progress.
    QTest::newRow("history bad entry")
        << history(n) << QByteArray(R"({"entries": [{"item": {"id": 2}}]})") << -1;
    QTest::newRow("popular absent") << popular(n) << QByteArray(R"({})") << 0;
    // A section without title or items is still a section: the empty object is counted, which
    // makes two.
    QTest::newRow("popular sections")
        << popular(n)
        << QByteArray(R"({"sections": [{"title": "Em alta", "items": [{"id": 1, "item_id": 2}]}, {}]})") << 2;
    // An object where the list should be is an error, unlike null or a missing key.
    QTest::newRow("popular not a list") << popular(n) << QByteArray(R"({"sections": {}})") << -1;
    QTest::newRow("trending absent") << trending(n) << QByteArray(R"({})") << 0;
    QTest::newRow("trending items") << trending(n)
                                    << QByteArray(R"({"items": [{"id": 1, "item_id": 2, "period": "day"}]})")
                                    << 1;
    // The same strictness as for history: an incomplete element fails the whole list.
    QTest::newRow("trending bad item") << trending(n) << QByteArray(R"({"items": [{"id": 1}]})") << -1;
}

void CatalogServicesTest::listsThatMayBeAbsent()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, dados);
    QFETCH(int, expected);
    m_fixture.answer(dados);
    // A value that is neither a size nor the -1 of the table, so a call that stores nothing is
    // noticed and the count of an earlier row cannot pass for this one's.
    m_count = -2;
    if (expected < 0) {
        // The failing calls throw before they store a count, so there is nothing further to
        // compare.
        QVERIFY_THROWS_EXCEPTION(ParseError, call());
        return;
    }
    call();
    QCOMPARE(m_count, expected);
}

void CatalogServicesTest::popularRefreshFaultFailsAnswer()
{
    // The first section has text where the refresh data belongs, the second a count sent as text.
    // The answer fails as a whole; the titles of the sections are not returned without their
    // refresh data.
    m_fixture.answer(R"({"sections": [{"title": "A", "refresh": "ontem"},
                                      {"title": "B", "refresh": {"matched_count": "12"}}]})");
    QVERIFY_THROWS_EXCEPTION(ParseError, runTask(PopularService().list(token)));
}

void CatalogServicesTest::personAnswer()
{
    // A person sent as an empty list means that no person is known yet. The credits and the queued
    // flag next to it are still read.
    m_fixture.answer(R"({"person": [], "credits": [{"item": {"id": 4}}], "queued": true})");
    const PersonDetailModel person = runTask(PersonService().detail(token, 1));
    QVERIFY(!person.person);
    QCOMPARE(person.credits.size(), 1);
    QVERIFY(person.queued);

    // For the images the rule is stricter: an object in place of the list is an error, even with a
    // valid person beside it.
    m_fixture.answer(R"({"person": {"id": 1, "tmdb_person_id": 1}, "images": {}})");
    QVERIFY_THROWS_EXCEPTION(ParseError, runTask(PersonService().detail(token, 1)));
}

void CatalogServicesTest::failuresPassUnchanged()
{
    // Queued on the peer directly because the whole envelope matters here: the HTTP status is 200
    // and the failure is told by the status field inside.
    m_fixture.peer().enqueue(
        ScriptedAnswer::json(200, R"({"status":"error","message":"Item nao encontrado.","dados":null})"));
    // Caught by hand because the text of the exception is checked too. An exception of another
    // type is not caught here and fails the test.
    try {
        runTask(CatalogService().detail(token, 41));
        QFAIL("no failure");
    } catch (const ApiBusinessException &e) {
        // The message of the server arrives word for word, with nothing added by the service.
        QCOMPARE(e.message(), QStringLiteral("Item nao encontrado."));
    }
    // The status code alone decides: the body is an empty object without any of the envelope's
    // fields, and the result is still the expired session and not a parse error.
    m_fixture.peer().enqueue(ScriptedAnswer::http(401, "{}"));
    QVERIFY_THROWS_EXCEPTION(ApiSessionExpiredException, runTask(FavoriteService().toggle(token, 41)));
}

// The services need an event loop for their network calls but no screen, so a core application is
// enough.
QTEST_GUILESS_MAIN(CatalogServicesTest)
#include "tst_catalog_services.moc"
