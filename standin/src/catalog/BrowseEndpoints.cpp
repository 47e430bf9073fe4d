// catalog_service_v1.php: lists, categories, counts, title detail, similar
// titles, late posters and the next episode.

#include "catalog/CatalogEndpoints.h"
#include "catalog/CatalogStore.h"
#include "catalog/MediaLibrary.h"
#include "catalog/SampleCatalog.h"
#include "core/Database.h"
#include "core/Router.h"

#include <QMap>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace telvora::standin::catalog {

namespace {

// Answers the catalog's browse requests: each handler builds a CatalogView for the calling
// profile, reads that account's rows from catalog_items and returns a Reply of JSON, while bad
// input leaves by throwing a RequestError with status 400. The rows hold what differs per account;
// overviews, credits, seasons and image codes come from the sample catalog, looked up by a row's
// type and sample index. Two handlers also write: detail lowers enrichment_left and posterStatus
// lowers poster_polls_left, so repeated calls carry a title from incomplete to complete.
// registerBrowseEndpoints ties the handlers to their action names.
const QString file = QStringLiteral("catalog_service_v1.php");

// The handlers call this before they read any parameter, so a refused caller never gets as far as
// parameter errors. The profile id is dereferenced unchecked, which relies on requireProfileCaller
// returning only callers that have one.
CatalogView viewOf(const Request &req)
{
    const Caller caller = req.requireProfileCaller();
    return CatalogView(req.db(), req, caller.accountId, *caller.profileId);
}

// A type is valid when the sample catalog has at least one title of it, so the accepted values
// follow the sample data and not a list kept here.
QString requireType(const Request &req)
{
    const QString type = req.requireString(QStringLiteral("type"));
    if (sample::countOf(type) == 0)
        throw RequestError(400, QStringLiteral("Tipo de conteudo invalido."));
    return type;
}

// The lookup goes through the caller's view, and an id it does not find ends in a 400. Handlers
// can therefore use the returned row without testing it.
ItemRow requireItem(const CatalogView &view, const Request &req)
{
    const auto item = view.item(req.requireInt(QStringLiteral("item_id")));
    if (!item)
        throw RequestError(400, QStringLiteral("Titulo nao encontrado."));
    return *item;
}

// The sort keys the catalog offers, each with its ORDER BY. Only these texts
// ever reach the statement.
std::optional<QString> orderBy(const QString &sort)
{
    // Every order ends in i.id, so titles with equal keys keep one fixed sequence; without it,
    // LIMIT and OFFSET pages could repeat or skip titles. The IS NULL terms sort 0 before 1, which
    // puts titles without a rating or year last, in year_asc as well as in year_desc.
    static const QMap<QString, QString> orders{
        {QStringLiteral("rating_desc"),
         QStringLiteral("i.tmdb_rating IS NULL, i.tmdb_rating DESC, i.title_key, i.id")},
        {QStringLiteral("recent_desc"), QStringLiteral("i.first_seen_at DESC, i.id DESC")},
        {QStringLiteral("title_asc"), QStringLiteral("i.title_key ASC, i.id ASC")},
        {QStringLiteral("title_desc"), QStringLiteral("i.title_key DESC, i.id DESC")},
        {QStringLiteral("year_desc"),
         QStringLiteral("i.release_year IS NULL, i.release_year DESC, i.title_key, i.id")},
        {QStringLiteral("year_asc"),
         QStringLiteral("i.release_year IS NULL, i.release_year ASC, i.title_key, i.id")},
    };
    const auto it = orders.constFind(sort);
    // An unknown key gives no order instead of a default one, and list turns that into a 400. Only
    // an absent or blank sort falls back to rating_desc.
    if (it == orders.constEnd())
        return std::nullopt;
    return *it;
}

// Builds one FROM and WHERE text together with its bindings and runs it twice, once to count the
// matches and once for the page, so that total and items obey the same filters.
Reply list(Request &req)
{
    const CatalogView view = viewOf(req);
    const QString type = requireType(req);
    const qint64 limit = req.optionalInt(QStringLiteral("limit")).value_or(48);
    const qint64 offset = req.optionalInt(QStringLiteral("offset")).value_or(0);
    if (limit < 1)
        throw RequestError(400, QStringLiteral("Parametro invalido: limit deve ser positivo."));
    if (offset < 0)
        throw RequestError(400, QStringLiteral("Parametro invalido: offset nao pode ser negativo."));
    QString sort = req.optionalString(QStringLiteral("sort")).trimmed();
    if (sort.isEmpty())
        sort = QStringLiteral("rating_desc");
    const auto order = orderBy(sort);
    if (!order)
        throw RequestError(400, QStringLiteral("Ordenacao invalida."));
    const QString query = req.optionalString(QStringLiteral("q")).trimmed();
    const QString category = req.optionalString(QStringLiteral("category")).trimmed();
    const bool favoritesOnly = req.optionalBool(QStringLiteral("favorites_only"));
    const bool noveltiesOnly = req.optionalBool(QStringLiteral("novelties_only"));
    // A limit above 100 is cut down, not refused, and the reply reports the size really used. A
    // client asking for 500 gets 100 back as limit and has to advance its offset by that.
    const qint64 pageSize = std::min<qint64>(limit, 100);

    // The marks are positional: each clause must append its values in the order its question marks
    // appear in the text. The favorites join stands before the WHERE, so its profile id has to be
    // bound before the account id and type.
    QString from = QStringLiteral(" FROM catalog_items i");
    QVariantList bindings;
    if (favoritesOnly) {
        // The inner join itself is the filter: titles this profile has not marked find no partner
        // row and drop out of both the count and the page.
        from += QStringLiteral(" JOIN favorites f ON f.item_id = i.id AND f.profile_id = ?");
        bindings << view.profileId();
    }
    from += QStringLiteral(" WHERE i.account_id = ? AND i.content_type = ?");
    bindings << view.accountId() << type;
    if (!category.isEmpty()) {
        // Categories match by exact text, unlike the word search below, so a client should send a
        // name as the categories handler returned it.
        from += QStringLiteral(" AND i.category_name = ?");
        bindings << category;
    }
    // Every word must occur in the title, compared without accents or case.
    for (const QString &word : searchWords(query)) {
        // Each word adds its own AND clause, so the words may occur in any order in the title. The
        // doubled backslash is C++ notation; SQL sees a single one as the escape character, and a
        // % or _ escaped with it in the pattern is matched literally.
        from += QStringLiteral(" AND i.title_key LIKE ? ESCAPE '\\'");
        bindings << likePattern(word);
    }
    if (noveltiesOnly) {
        from += QStringLiteral(" AND i.first_seen_at >= ?");
        // The window moves with the clock. Widening to 64 bits comes before the multiplication, so
        // the product cannot overflow an int; a window of 7 days, for example, would reach back
        // 604800 seconds.
        bindings << nowSecs() - qint64(sample::noveltyDays) * 86400;
    }

    const qint64 total = req.db().scalar(QStringLiteral("SELECT COUNT(*)") + from, bindings).toLongLong();
    // LIMIT and OFFSET hold the last two marks of the page statement, so their values go after
    // those of the filters. The count above has no such marks and must run with the shorter list.
    QVariantList pageBindings = bindings;
    pageBindings << pageSize << offset;
    QSqlQuery q = req.db().exec(QStringLiteral("SELECT ") + itemColumns + from + QStringLiteral(" ORDER BY ")
                                    + *order + QStringLiteral(" LIMIT ? OFFSET ?"),
                                pageBindings);
    QList<ItemRow> rows;
    while (q.next())
        rows.append(readItem(q));
    MediaLibrary::instance().prepare();
    // has_next compares the end of this page with the full count. With 130 matches and pages of
    // 48, offset 48 gives 96 < 130 and true, while offset 96 returns 34 rows and 130 < 130 is
    // false. An offset past the end gives no rows and false.
    return Reply::success({
        {QStringLiteral("items"), view.itemsJson(rows)},
        {QStringLiteral("total"), total},
        {QStringLiteral("offset"), offset},
        {QStringLiteral("limit"), pageSize},
        {QStringLiteral("has_next"), offset + rows.size() < total},
        {QStringLiteral("sort"), sort},
    });
}

// Titles without a category are left out, so the totals here can add up to less than the count
// summary gives for the same type.
Reply categories(Request &req)
{
    const CatalogView view = viewOf(req);
    const QString type = requireType(req);
    QSqlQuery q = req.db().exec(
        QStringLiteral("SELECT category_name, COUNT(*) FROM catalog_items WHERE account_id = ? "
                       "AND content_type = ? AND category_name IS NOT NULL GROUP BY category_name"),
        {view.accountId(), type});
    QList<std::pair<QString, qint64>> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toLongLong()});
    // The statement has no ORDER BY because the names are compared in their folded form, which is
    // computed here. Names that fold to the same text may come out in either order.
    std::sort(rows.begin(), rows.end(),
              [](const auto &a, const auto &b) { return sample::fold(a.first) < sample::fold(b.first); });
    QJsonArray out;
    for (const auto &[name, total] : rows)
        out.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("total"), total}});
    return Reply::success({{QStringLiteral("type"), type}, {QStringLiteral("categories"), out}});
}

Reply summary(Request &req)
{
    const CatalogView view = viewOf(req);
    QSqlQuery q = req.db().exec(QStringLiteral("SELECT content_type, COUNT(*) FROM catalog_items "
                                               "WHERE account_id = ? GROUP BY content_type"),
                                {view.accountId()});
    // GROUP BY returns no row for a type the account has no titles of. Starting from zeros keeps
    // the three keys in the reply even for an empty catalog; the loop then overwrites those that
    // have rows.
    QJsonObject counts{
        {QStringLiteral("movie"), 0}, {QStringLiteral("series"), 0}, {QStringLiteral("live"), 0}};
    while (q.next())
        counts.insert(q.value(0).toString(), q.value(1).toLongLong());
    return Reply::success({{QStringLiteral("summary"), counts}});
}

// The title comes from the account's own row, the other fields from the sample title. Before
// enrichment the reply has just four keys: runtime, genres, cast and the rest are absent, not
// null.
QJsonObject contentDetail(const ItemRow &item, const sample::Title &t, bool enriched)
{
    if (!enriched) {
        // What the playlist alone tells: TMDB's text has not arrived yet.
        return {
            {QStringLiteral("title"), item.title},
            {QStringLiteral("original_title"), QJsonValue(QJsonValue::Null)},
            {QStringLiteral("overview"), QJsonValue(QJsonValue::Null)},
            {QStringLiteral("release_year"), t.year ? QJsonValue(*t.year) : QJsonValue(QJsonValue::Null)}};
    }
    // A director and a creator share one field. If several credits qualify, the last one in the
    // list stays; if none does, the field goes out as an empty string. Cast names keep the order
    // of the credits.
    QString director;
    QStringList cast;
    for (const sample::Credit &c : t.credits) {
        if (c.role == QLatin1String("cast"))
            cast.append(sample::person(c.person).name);
        else if (c.role == QLatin1String("director") || c.role == QLatin1String("creator"))
            director = sample::person(c.person).name;
    }
    QJsonObject o{
        {QStringLiteral("title"), item.title},
        {QStringLiteral("original_title"), t.originalTitle},
        {QStringLiteral("overview"), t.overview},
        {QStringLiteral("release_year"), t.year ? QJsonValue(*t.year) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("runtime"), t.runtime},
        {QStringLiteral("genres"), t.genres},
        {QStringLiteral("certification"), t.certification},
        {QStringLiteral("director"), director},
        {QStringLiteral("cast_names"), cast.join(QStringLiteral(", "))},
        {QStringLiteral("production"), t.production},
    };
    // The month is derived from the title's index and padded to two digits: index 14 gives 14 % 12
    // = 2, plus 1 is month 03, on the 14th. Without a year the key is left out altogether.
    if (t.year)
        o.insert(QStringLiteral("release_date"),
                 QStringLiteral("%1-%2-14").arg(*t.year).arg(1 + t.index % 12, 2, 10, QLatin1Char('0')));
    return o;
}

QJsonArray assets(const Request &req, const ItemRow &item, const sample::Title &t)
{
    // detail answers live channels before it gets here, so whatever is not a movie can be treated
    // as a series when the image codes are chosen.
    const bool movie = item.contentType == QLatin1String("movie");
    const QString posterCode = sample::imageCode(movie ? QStringLiteral("mp") : QStringLiteral("sp"),
                                                 t.index);
    const QString backdropCode = sample::imageCode(movie ? QStringLiteral("mb") : QStringLiteral("sb"),
                                                   t.index);
    QJsonArray out;
    // Asset ids are derived from the item id and the number of assets already added: item 7 gets
    // 71 and then 72. At most two assets are added per title, so these ids stay clear of item 8,
    // which starts at 81. A third kind would still fit, but ten or more would run into the next
    // item.
    auto add = [&](const QString &type, const QString &remote, const QString &cache) {
        out.append(QJsonObject{
            {QStringLiteral("id"), item.id * 10 + out.size() + 1},
            {QStringLiteral("asset_type"), type},
            {QStringLiteral("asset_source"), QStringLiteral("tmdb")},
            {QStringLiteral("status"), QStringLiteral("ready")},
            // The TMDB address as an absolute one, the server's copy as a
            // path here.
            {QStringLiteral("remote_url"),
             remote.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(req.absoluteUrl(remote))},
            {QStringLiteral("cache_url"), cache.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(cache)},
        });
    };
    if (item.hasPoster)
        add(QStringLiteral("poster"), tmdbPath(QStringLiteral("w500"), posterCode),
            copyPath(QStringLiteral("w500"), posterCode));
    if (t.hasBackdrop) {
        // Every third title has no copy of its backdrop yet: the client falls
        // back to the TMDB address.
        add(QStringLiteral("backdrop"), tmdbPath(QStringLiteral("original"), backdropCode),
            t.index % 3 == 0 ? QString() : copyPath(QStringLiteral("w1280"), backdropCode));
    } else if (!movie) {
        // Only a series without a backdrop gets a banner. It is sent with an empty cache path, so
        // cache_url is null and the client has just the remote address.
        add(QStringLiteral("banner"),
            tmdbPath(QStringLiteral("w1280"), sample::imageCode(QStringLiteral("bn"), t.index)), QString());
    }
    return out;
}

// Gives one entry per credit, not per person: someone who both directs and acts appears twice,
// with different roles. Empty job and character texts become null.
QJsonArray contributors(const Request &req, const sample::Title &t)
{
    QJsonArray out;
    for (const sample::Credit &c : t.credits) {
        const sample::Person p = sample::person(c.person);
        out.append(QJsonObject{
            {QStringLiteral("entity_type"), QStringLiteral("person")},
            {QStringLiteral("entity_tmdb_id"), p.tmdbId},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("role"), c.role},
            {QStringLiteral("job"), c.job.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.job)},
            {QStringLiteral("character_name"),
             c.character.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.character)},
            {QStringLiteral("profile_url"),
             p.hasProfile ? QJsonValue(req.absoluteUrl(
                 tmdbPath(QStringLiteral("w185"), sample::imageCode(QStringLiteral("pp"), p.index))))
                          : QJsonValue(QJsonValue::Null)},
        });
    }
    return out;
}

QJsonArray seasons(const CatalogView &view, const ItemRow &item, const sample::Title &t,
                   const QList<SourceRow> &sources)
{
    // The map iterates in ascending key order, which is what puts the seasons in order in the
    // reply. It holds pointers into sources, so that list must not change while they are in use.
    QMap<int, QList<const SourceRow *>> bySeason;
    for (const SourceRow &s : sources) {
        // Rows lacking a season or episode number cannot be placed and are skipped here; they
        // still appear in the flat source list that detail sends.
        if (!s.season.isNull() && !s.episode.isNull())
            bySeason[s.season.toInt()].append(&s);
    }
    QJsonArray out;
    for (auto it = bySeason.begin(); it != bySeason.end(); ++it) {
        QList<const SourceRow *> episodes = it.value();
        // The sort has to be stable: copies of one episode then keep their order from sources, and
        // the loop below, which keeps the first, picks the same copy each time. If episode 2 is
        // listed in group A and then in group B, A's copy is shown.
        std::stable_sort(episodes.begin(), episodes.end(), [](const SourceRow *a, const SourceRow *b) {
            return a->episode.toInt() < b->episode.toInt();
        });
        // Serves both to drop repeated episodes and to give episode_count, so the count is of
        // distinct episodes the account has sources for, not of copies.
        QSet<int> numbers;
        QJsonArray list;
        // One entry per episode (its first copy), whatever the groups.
        for (const SourceRow *s : episodes) {
            if (numbers.contains(s->episode.toInt()))
                continue;
            numbers.insert(s->episode.toInt());
            list.append(view.sourceJson(item, *s, true));
        }
        const int number = it.key();
        // The playlist may contain a season the sample title does not list. It is still sent, but
        // without a poster, and the comparison with end() must come before season is dereferenced.
        const auto season = std::find_if(t.seasons.begin(), t.seasons.end(),
                                         [number](const sample::Season &s) { return s.number == number; });
        const bool hasPoster = season != t.seasons.end() && season->hasPoster;
        const QString poster = copyPath(QStringLiteral("w342"),
                                        sample::imageCode(QStringLiteral("sn"), t.index, number));
        // air_date is that of episode 1, even when the account has no source for it. In the
        // overview text the title is filled in last, so a percent mark inside a title is not taken
        // for a placeholder.
        out.append(QJsonObject{
            {QStringLiteral("season_number"), number},
            {QStringLiteral("name"), QStringLiteral("Temporada %1").arg(number)},
            {QStringLiteral("overview"), QStringLiteral("A temporada %1 de %2.").arg(number).arg(item.title)},
            {QStringLiteral("air_date"), sample::episode(t.index, number, 1).airDate},
            {QStringLiteral("poster_url"), hasPoster ? QJsonValue(poster) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("poster_source"),
             hasPoster ? QJsonValue(QStringLiteral("tmdb")) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("episode_count"), numbers.size()},
            {QStringLiteral("episodes"), list},
        });
    }
    return out;
}

Reply detail(Request &req)
{
    const CatalogView view = viewOf(req);
    const ItemRow item = requireItem(view, req);
    MediaLibrary::instance().prepare();

    // A title still being enriched answers without its TMDB data a few
    // times; each answer brings it one step closer.
    const int left = req.db()
                         .scalar(QStringLiteral("SELECT enrichment_left FROM catalog_items WHERE id = ?"),
                                 {item.id})
                         .toInt();
    // The reply goes by the value read before this update. With enrichment_left at 2, the first
    // call sees 2 and the second sees 1, both answering incomplete; the third sees 0 and gets the
    // full data. The condition in the UPDATE keeps the column from going below zero if another
    // call lowered it in between.
    if (left > 0)
        req.db().exec(QStringLiteral("UPDATE catalog_items SET enrichment_left = enrichment_left - 1 "
                                     "WHERE id = ? AND enrichment_left > 0"),
                      {item.id});
    const bool enriched = left == 0;
    const QList<SourceRow> sources = view.sources(item.id);
    QJsonArray sourceList;
    for (const SourceRow &s : sources)
        sourceList.append(view.sourceJson(item, s, enriched));

    QJsonObject dados{{QStringLiteral("item"), view.itemJson(item)}, {QStringLiteral("sources"), sourceList}};
    // Live channels have no sample title data to show, but the reply keeps the same keys, null or
    // empty, so clients read one shape for all types. Returning here also keeps them away from the
    // title lookup below.
    if (item.contentType == QLatin1String("live")) {
        dados.insert(QStringLiteral("detail"), QJsonValue(QJsonValue::Null));
        dados.insert(QStringLiteral("assets"), QJsonArray());
        dados.insert(QStringLiteral("contributors"), QJsonArray());
        dados.insert(QStringLiteral("seasons"), QJsonArray());
        dados.insert(QStringLiteral("on_demand"), QJsonValue(QJsonValue::Null));
        return Reply::success(dados);
    }

    // The result is dereferenced unchecked: a movie or series row must carry a sample index that
    // exists for its type.
    const sample::Title t = *sample::title(item.contentType, item.sampleIndex);
    dados.insert(QStringLiteral("detail"), contentDetail(item, t, enriched));
    dados.insert(QStringLiteral("assets"), enriched ? assets(req, item, t) : QJsonArray());
    dados.insert(QStringLiteral("contributors"), enriched ? contributors(req, t) : QJsonArray());
    dados.insert(QStringLiteral("seasons"),
                 enriched && item.contentType == QLatin1String("series") ? seasons(view, item, t, sources)
                                                                         : QJsonArray());
    // on_demand has three forms. While data is pending it says needed, with a retry time; once a
    // title that had to wait is complete it says started but no longer needed; a title that never
    // waits gets null. The second form depends on a fixed property of the sample title, so it is
    // repeated on later calls too.
    if (!enriched) {
        dados.insert(QStringLiteral("on_demand"),
                     QJsonObject{{QStringLiteral("needed"), true},
                                 {QStringLiteral("started"), true},
                                 {QStringLiteral("queued"),
                                  QJsonObject{{QStringLiteral("details"), 1},
                                              {QStringLiteral("credits"), 1},
                                              {QStringLiteral("images"), 1},
                                              {QStringLiteral("seasons"),
                                               item.contentType == QLatin1String("series")
                                                   ? QJsonValue(int(t.seasons.size()))
                                                   : QJsonValue(QJsonValue::Null)}}},
                                 {QStringLiteral("retry_seconds"), 4}});
    } else if (t.enrichmentRetries > 0) {
        dados.insert(QStringLiteral("on_demand"),
                     QJsonObject{{QStringLiteral("needed"), false},
                                 {QStringLiteral("started"), true},
                                 {QStringLiteral("queued"),
                                  QJsonObject{{QStringLiteral("details"), 0},
                                              {QStringLiteral("credits"), 0},
                                              {QStringLiteral("images"), 0}}}});
    } else {
        dados.insert(QStringLiteral("on_demand"), QJsonValue(QJsonValue::Null));
    }
    return Reply::success(dados);
}

// The category only affects the order and does not filter, so titles of other categories fill the
// list when the own one has too few.
Reply similar(Request &req)
{
    const CatalogView view = viewOf(req);
    const ItemRow item = requireItem(view, req);
    // Values out of range are moved to the nearest bound instead of refused as list does: 0
    // becomes 1 and 500 becomes 50.
    const qint64 limit = std::clamp<qint64>(req.optionalInt(QStringLiteral("limit")).value_or(18), 1, 50);
    // Same type and category first, best rated first; the title itself never.
    QSqlQuery q = req.db().exec(
        QStringLiteral("SELECT %1 FROM catalog_items i WHERE i.account_id = ? AND "
                       "i.content_type = ? AND i.id <> ? ORDER BY (i.category_name = ?) DESC, "
                       "i.tmdb_rating IS NULL, i.tmdb_rating DESC, i.id LIMIT ?")
            .arg(itemColumns),
        {view.accountId(), item.contentType, item.id, item.categoryName, limit});
    QList<ItemRow> rows;
    while (q.next())
        rows.append(readItem(q));
    return Reply::success(
        {{QStringLiteral("item_id"), item.id}, {QStringLiteral("items"), view.itemsJson(rows)}});
}

Reply posterStatus(Request &req)
{
    const CatalogView view = viewOf(req);
    const QJsonArray values = req.requireArray(QStringLiteral("item_ids"));
    // The limit applies to the list as sent, before repeated ids are removed.
    if (values.size() > 200)
        throw RequestError(400, QStringLiteral("Envie no maximo 200 titulos por consulta."));
    QList<qint64> ids;
    for (const QJsonValue &v : values) {
        // JSON numbers arrive as doubles, so whole ids must be checked by hand: 12 passes, while
        // 12.5, 0 and the text "12" are refused. The upper bound is 2 to the power of 53, beyond
        // which a double can no longer tell neighbouring whole numbers apart; it also keeps the
        // casts below within range.
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d != std::trunc(d) || d < 1 || d > 9007199254740992.0)
            throw RequestError(400,
                               QStringLiteral("Parametro invalido: item_ids deve ser uma lista "
                                              "de numeros inteiros."));
        // A repeated id is kept once, at its first position, so it gets a single entry in the
        // reply.
        if (!ids.contains(qint64(d)))
            ids.append(qint64(d));
    }
    QJsonArray posters;
    // An empty list would leave the IN clause without marks, so it skips the database and answers
    // with an empty posters array.
    if (!ids.isEmpty()) {
        // The poll counts read here are written back in the loop below; the transaction makes the
        // updates of one request take effect together at the commit.
        Database::Transaction tx(req.db());
        QVariantList bindings{view.accountId()};
        for (qint64 id : ids)
            bindings << id;
        QSqlQuery q = req.db().exec(
            QStringLiteral("SELECT id, content_type, sample_index, has_poster, poster_polls_left FROM "
                           "catalog_items WHERE account_id = ? AND id IN (%1)")
                .arg(placeholders(ids.size())),
            bindings);
        struct Row {
            qint64 id;
            QString type;
            int index;
            bool hasPoster;
            int pollsLeft;
        };
        // The statement returns rows in no set order. Keeping them by id lets the loop below
        // answer in the order the client asked.
        QHash<qint64, Row> rows;
        while (q.next())
            rows.insert(q.value(0).toLongLong(),
                        {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(),
                         q.value(3).toInt() != 0, q.value(4).toInt()});
        for (qint64 id : ids) {
            if (!rows.contains(id))
                continue; // not a title of this account
            Row r = rows.value(id);
            // With two polls left, the first call lowers the count to 1 and answers null; the
            // second lowers it to 0, sets has_poster and sends the address in that same reply. A
            // title with neither a poster nor polls left is not changed and keeps answering null.
            if (!r.hasPoster && r.pollsLeft > 0) {
                // A late poster arrives with the last of its polls.
                --r.pollsLeft;
                r.hasPoster = r.pollsLeft == 0;
                req.db().exec(QStringLiteral("UPDATE catalog_items SET poster_polls_left = ?, "
                                             "has_poster = ? WHERE id = ?"),
                              {r.pollsLeft, r.hasPoster ? 1 : 0, r.id});
            }
            QJsonValue url(QJsonValue::Null);
            if (r.hasPoster) {
                const QString kind = r.type == QLatin1String("series")
                    ? QStringLiteral("sp")
                    : (r.type == QLatin1String("live") ? QStringLiteral("lg") : QStringLiteral("mp"));
                // The client keeps these addresses as they are sent.
                url = req.absoluteUrl(copyPath(QStringLiteral("w342"), sample::imageCode(kind, r.index)));
            }
            posters.append(QJsonObject{{QStringLiteral("item_id"), id}, {QStringLiteral("poster_url"), url}});
        }
        tx.commit();
    }
    return Reply::success({{QStringLiteral("posters"), posters}});
}

Reply nextEpisode(Request &req)
{
    const CatalogView view = viewOf(req);
    const ItemRow item = requireItem(view, req);
    const qint64 sourceId = req.requireInt(QStringLiteral("source_id"));
    const auto seasonParam = req.optionalInt(QStringLiteral("season_number"));
    const auto episodeParam = req.optionalInt(QStringLiteral("episode_number"));
    const QString groupParam = req.optionalString(QStringLiteral("source_group_title")).trimmed();

    const QList<SourceRow> sources = view.sources(item.id);
    // The source is checked before the content type, so a movie with an unknown source gets a 400
    // and one with a valid source gets has_next false.
    const auto current = std::find_if(sources.begin(), sources.end(),
                                      [sourceId](const SourceRow &s) { return s.id == sourceId; });
    if (current == sources.end())
        throw RequestError(400, QStringLiteral("Episodio nao encontrado."));
    const QJsonObject none{{QStringLiteral("has_next"), false}};
    if (item.contentType != QLatin1String("series"))
        return Reply::success(none);
    // Parameters from the client take precedence over the source's own numbers. A source without
    // numbers counts as season 0, episode 0, so the search then finds the earliest numbered
    // episode after that.
    const qint64 season = seasonParam.value_or(current->season.toLongLong());
    const qint64 episode = episodeParam.value_or(current->episode.toLongLong());
    const QString group = groupParam.isEmpty() ? current->groupTitle.trimmed() : groupParam;

    // The first active episode after the current one, in the same playlist
    // group when it has one, else in any group.
    auto after = [&](bool sameGroup) -> const SourceRow * {
        // One pass keeps the lowest season and episode pair found so far, so sources need not be
        // sorted. Among copies of the same episode the first one stays, because only a strictly
        // lower pair replaces it.
        const SourceRow *best = nullptr;
        for (const SourceRow &s : sources) {
            if (!s.active || s.season.isNull() || s.episode.isNull())
                continue;
            if (sameGroup && s.groupTitle.trimmed() != group)
                continue;
            const qint64 sn = s.season.toLongLong();
            const qint64 en = s.episode.toLongLong();
            // The episode number counts only within the same season: after season 1 episode 10,
            // episode 9 of season 1 is dropped but episode 1 of season 2 passes. Gaps are allowed,
            // so episode 12 can follow 10.
            if (sn < season || (sn == season && en <= episode))
                continue;
            if (!best || sn < best->season.toLongLong()
                || (sn == best->season.toLongLong() && en < best->episode.toLongLong()))
                best = &s;
        }
        return best;
    };
    // The same group wins even when another has a nearer episode: after episode 3, episode 5 in
    // this group is chosen over episode 4 elsewhere. The flag tells the client when the search had
    // to leave the group.
    bool matched = true;
    const SourceRow *next = after(true);
    if (!next) {
        matched = false;
        next = after(false);
    }
    if (!next)
        return Reply::success(none);
    // The episode title comes from the sample catalog, not from the source. In the label below two
    // digits are a minimum width: season 1, episode 5 gives T01:E05, and episode 120 stays whole.
    const sample::Episode e = sample::episode(item.sampleIndex, next->season.toInt(), next->episode.toInt());
    return Reply::success({
        {QStringLiteral("has_next"), true},
        {QStringLiteral("item"), view.itemJson(item)},
        {QStringLiteral("source"), view.sourceJson(item, *next, true)},
        {QStringLiteral("label"),
         QStringLiteral("T%1:E%2")
             .arg(next->season.toInt(), 2, 10, QLatin1Char('0'))
             .arg(next->episode.toInt(), 2, 10, QLatin1Char('0'))},
        {QStringLiteral("title"), e.title},
        {QStringLiteral("source_group_matched"), matched},
    });
}

} // namespace

// The Database parameter is unnamed because the handlers take theirs from the request through
// req.db(). A new handler needs its line here to be reachable.
void registerBrowseEndpoints(Router &router, Database &)
{
    router.add(file, QStringLiteral("player_catalog_listar"), list);
    router.add(file, QStringLiteral("player_catalog_categorias"), categories);
    router.add(file, QStringLiteral("player_catalog_resumo"), summary);
    router.add(file, QStringLiteral("player_catalog_detalhe"), detail);
    router.add(file, QStringLiteral("player_catalog_semelhantes"), similar);
    router.add(file, QStringLiteral("player_catalog_posters_status"), posterStatus);
    router.add(file, QStringLiteral("player_catalog_proximo_episodio"), nextEpisode);
}

} // namespace telvora::standin::catalog
