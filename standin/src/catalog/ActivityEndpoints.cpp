// favorites_service_v1.php and playback_service_v1.php: what one profile
// did with the catalog (favorites, progress, watched state, history).

#include "catalog/CatalogEndpoints.h"
#include "catalog/CatalogStore.h"
#include "catalog/SampleCatalog.h"
#include "core/Database.h"
#include "core/Router.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <optional>

namespace telvora::standin::catalog {

namespace {

const QString favoritesFile = QStringLiteral("favorites_service_v1.php");
const QString playbackFile = QStringLiteral("playback_service_v1.php");

// A share of the duration from which a source counts as completed.
constexpr double completedPercent = 90.0;

CatalogView viewOf(const Request &req)
{
    // requireProfileCaller is what makes the dereference of profileId below valid; a plain
    // requireCaller would also admit sessions that have not chosen a profile.
    const Caller caller = req.requireProfileCaller();
    return CatalogView(req.db(), req, caller.accountId, *caller.profileId);
}

ItemRow requireItem(const CatalogView &view, const Request &req)
{
    // Turns a missing title into a 400 here, so callers get a plain row and need no check of their
    // own.
    const auto item = view.item(req.requireInt(QStringLiteral("item_id")));
    if (!item)
        throw RequestError(400, QStringLiteral("Titulo nao encontrado."));
    return *item;
}

bool requireBool(const Request &req, const QString &key)
{
    // optionalBool alone would not tell a missing key from a false one, and setWatched would then
    // unmark a title nobody asked to unmark.
    if (!req.has(key))
        throw RequestError(400, QStringLiteral("Parametro obrigatorio ausente: %1.").arg(key));
    return req.optionalBool(key);
}

qint64 clampedLimit(const Request &req, qint64 fallback, qint64 maximum)
{
    // A missing limit takes the fallback, zero or less is refused, and a large one is quietly cut:
    // 1000 becomes 100 in continueWatching.
    const qint64 limit = req.optionalInt(QStringLiteral("limit")).value_or(fallback);
    if (limit < 1)
        throw RequestError(400, QStringLiteral("Parametro invalido: limit deve ser positivo."));
    return std::min(limit, maximum);
}

qint64 progressIdOf(Database &db, qint64 profileId, qint64 sourceId)
{
    // A profile has at most one record per source, the pair the upserts below conflict on. An
    // empty QVariant converts to 0, which setWatched reads as "no record".
    return db
        .scalar(QStringLiteral("SELECT id FROM playback_progress WHERE profile_id = ? AND "
                               "source_id = ?"),
                {profileId, sourceId})
        .toLongLong();
}

Reply listFavorites(Request &req)
{
    const CatalogView view = viewOf(req);
    // The join keeps to titles of the caller's account. Times are whole numbers from nowSecs, so
    // the title id settles the order of favorites added at the same moment.
    QSqlQuery q = req.db().exec(
        QStringLiteral("SELECT %1 FROM favorites f JOIN catalog_items i ON i.id = f.item_id WHERE "
                       "f.profile_id = ? AND i.account_id = ? ORDER BY f.created_at DESC, i.id")
            .arg(itemColumns),
        {view.profileId(), view.accountId()});
    // Sorted into lists by content type, each keeping the query's newest-first order; whatever is
    // neither movie nor series goes into the list answered as "tv".
    QList<ItemRow> movies, series, live;
    while (q.next()) {
        const ItemRow row = readItem(q);
        if (row.contentType == QLatin1String("movie"))
            movies.append(row);
        else if (row.contentType == QLatin1String("series"))
            series.append(row);
        else
            live.append(row);
    }
    return Reply::success({{QStringLiteral("movies"), view.itemsJson(movies)},
                           {QStringLiteral("series"), view.itemsJson(series)},
                           {QStringLiteral("tv"), view.itemsJson(live)}});
}

Reply toggleFavorite(Request &req)
{
    const CatalogView view = viewOf(req);
    const ItemRow item = requireItem(view, req);
    // The new state is the opposite of the stored one, not something the client sends, so
    // repeating the call undoes it.
    const bool now = !view.isFavorite(item.id);
    // Neither statement minds finding its work already done: the insert ignores an existing
    // favorite, and the delete of a missing one changes nothing.
    if (now)
        req.db().exec(QStringLiteral("INSERT OR IGNORE INTO favorites (profile_id, item_id, "
                                     "created_at) VALUES (?, ?, ?)"),
                      {view.profileId(), item.id, nowSecs()});
    else
        req.db().exec(QStringLiteral("DELETE FROM favorites WHERE profile_id = ? AND item_id = ?"),
                      {view.profileId(), item.id});
    return Reply::success({{QStringLiteral("item_id"), item.id}, {QStringLiteral("is_favorite"), now}},
                          now ? QStringLiteral("Adicionado aos favoritos.")
                              : QStringLiteral("Removido dos favoritos."));
}

// True when the series has an active, unfinished episode after `from` in
// the same playlist group.
bool hasEpisodeAfter(const QList<SourceRow> &sources, const SourceRow &from)
{
    // Without both numbers the source has no place in the episode order, so nothing can come after
    // it.
    if (from.season.isNull() || from.episode.isNull())
        return false;
    for (const SourceRow &s : sources) {
        if (!s.active || s.season.isNull() || s.episode.isNull() || s.groupTitle != from.groupTitle)
            continue;
        // Season decides before episode: after season 1 episode 10, season 2 episode 1 is later
        // and season 1 episode 11 is too, but season 1 episode 9 is not.
        const bool later = s.season.toInt() > from.season.toInt()
            || (s.season.toInt() == from.season.toInt() && s.episode.toInt() > from.episode.toInt());
        // A later episode that is already completed does not end the search; with episode 2 done
        // and episode 3 open, the answer after episode 1 is still true.
        if (later && s.completedAt.isNull())
            return true;
    }
    return false;
}

Reply continueWatching(Request &req)
{
    const CatalogView view = viewOf(req);
    const qint64 limit = clampedLimit(req, 20, 100);
    QSqlQuery q = req.db().exec(
        QStringLiteral("SELECT p.item_id, p.source_id, p.position_seconds, p.progress_percent, "
                       "p.completed_at, i.content_type FROM playback_progress p JOIN catalog_items "
                       "i ON i.id = p.item_id WHERE p.profile_id = ? AND i.account_id = ? ORDER BY "
                       "p.last_played_at DESC, p.id DESC"),
        {view.profileId(), view.accountId()});
    // The latest played source of each title decides: started and not
    // finished, or (series) finished with a next episode still to see.
    QSet<qint64> seen;
    QList<qint64> ids;
    // The limit counts titles accepted, not rows read. Many rows may be skipped on the way, which
    // is why the query itself has no LIMIT.
    while (q.next() && ids.size() < limit) {
        const qint64 itemId = q.value(0).toLongLong();
        if (seen.contains(itemId))
            continue;
        // Marked before the row is judged, so that an older, half-played source cannot bring back
        // a title its latest row has ruled out.
        seen.insert(itemId);
        const QString type = q.value(5).toString();
        if (type == QLatin1String("live"))
            continue;
        const bool completed = !q.value(4).isNull();
        if (!completed) {
            // Position 3 of 7200 seconds rounds to 0 percent and counts as not started, while 4 of
            // 100 seconds is 4 percent and gets in. Records reset by setWatched have zero in both
            // and stay out.
            if (q.value(2).toLongLong() > 5 || q.value(3).toDouble() > 0)
                ids.append(itemId);
            continue;
        }
        if (type == QLatin1String("series")) {
            const QList<SourceRow> sources = view.sources(itemId);
            const qint64 sourceId = q.value(1).toLongLong();
            // The played source may not be among the title's sources; without its season and
            // episode there is no next one to find, and the series is left out.
            const auto last = std::find_if(sources.begin(), sources.end(),
                                           [sourceId](const SourceRow &s) { return s.id == sourceId; });
            if (last != sources.end() && hasEpisodeAfter(sources, *last))
                ids.append(itemId);
        }
    }
    return Reply::success({{QStringLiteral("items"), view.itemsJson(view.items(ids))}});
}

Reply saveProgress(Request &req)
{
    const CatalogView view = viewOf(req);
    const qint64 sourceId = req.requireInt(QStringLiteral("source_id"));
    qint64 position = req.requireInt(QStringLiteral("position_seconds"));
    const qint64 duration = req.requireInt(QStringLiteral("duration_seconds"));
    // Zero is accepted for both; a duration of zero stands for an unknown length and leads to 0
    // percent below.
    if (position < 0 || duration < 0)
        throw RequestError(400, QStringLiteral("Posicao ou duracao invalida."));
    const auto source = view.source(sourceId);
    if (!source)
        throw RequestError(400, QStringLiteral("Fonte nao encontrada."));
    // A position past the end is cut to the end, which keeps the percentage at 100 or less. With
    // no known duration the position is stored as sent.
    if (duration > 0)
        position = std::min(position, duration);
    // Rounded to one decimal: 1234 of 5400 seconds gives 228.5, rounds to 229 and becomes 22.9.
    // The 1000.0 also forces floating-point division.
    const double percent = duration > 0 ? std::round(position * 1000.0 / duration) / 10.0 : 0.0;
    const qint64 now = nowSecs();
    // Tests the rounded value, so 8995 of 10000 seconds, 89.95 percent, becomes 90.0 and
    // completes. For a source already completed, the upsert keeps the first date and the first
    // origin.
    const bool completes = duration > 0 && percent >= completedPercent;
    // A completion stays until the profile unmarks the title: seeing the
    // start again does not take it out of the history.
    req.db().exec(
        QStringLiteral("INSERT INTO playback_progress (account_id, profile_id, item_id, source_id, "
                       "position_seconds, duration_seconds, progress_percent, completed_at, "
                       "completed_by, "
                       "last_played_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
                       "(profile_id, "
                       "source_id) DO UPDATE SET position_seconds = excluded.position_seconds, "
                       "duration_seconds = excluded.duration_seconds, progress_percent = "
                       "excluded.progress_percent, last_played_at = excluded.last_played_at, "
                       "completed_at = "
                       "COALESCE(playback_progress.completed_at, excluded.completed_at), completed_by "
                       "= "
                       "COALESCE(playback_progress.completed_by, excluded.completed_by)"),
        {view.accountId(), view.profileId(), source->itemId, sourceId, position, duration, percent,
         completes ? QVariant(now) : QVariant(QMetaType::fromType<qint64>()),
         completes ? QVariant(QStringLiteral("player")) : QVariant(QMetaType::fromType<QString>()), now});
    // The record is read back instead of echoing the request, so a completion kept from an earlier
    // play shows in the answer.
    return Reply::success(
        {{QStringLiteral("progress"), view.progressJson(progressIdOf(req.db(), view.profileId(), sourceId))}},
        QStringLiteral("Progresso salvo."));
}

Reply setWatched(Request &req)
{
    const CatalogView view = viewOf(req);
    const ItemRow item = requireItem(view, req);
    const bool watched = requireBool(req, QStringLiteral("watched"));
    // When both are sent, source_id wins and season_number is not looked at.
    const auto sourceId = req.optionalInt(QStringLiteral("source_id"));
    const auto season = req.optionalInt(QStringLiteral("season_number"));

    // The same sources the title page changes on its side, so that the next
    // detail shows what the page showed: one entry with every copy of its
    // episode in the other groups; a season's episodes; a series' episodes
    // (not its extras); every entry of a movie or channel.
    const QList<SourceRow> sources = view.sources(item.id);
    const bool series = item.contentType == QLatin1String("series");
    // Both numbers are needed for a source to count as an episode; sources lacking either are the
    // extras a series-wide or season-wide change passes over.
    auto numbered = [](const SourceRow &s) { return !s.season.isNull() && !s.episode.isNull(); };
    auto sameEpisode = [](const SourceRow &a, const SourceRow &b) {
        return a.season.toLongLong() == b.season.toLongLong()
            && a.episode.toLongLong() == b.episode.toLongLong();
    };
    std::optional<SourceRow> named;
    // Searched only among this title's sources, so an id that belongs to another title is refused.
    if (sourceId) {
        const auto it = std::find_if(sources.begin(), sources.end(),
                                     [&](const SourceRow &s) { return s.id == *sourceId; });
        if (it == sources.end())
            throw RequestError(400, QStringLiteral("Fonte nao encontrada."));
        named = *it;
    }
    QList<SourceRow> targets;
    for (const SourceRow &s : sources) {
        bool affected = false;
        // Naming season 1 episode 2 in one group also takes season 1 episode 2 of every other
        // group. A named source without numbers takes only itself.
        if (named)
            affected = s.id == named->id || (numbered(*named) && numbered(s) && sameEpisode(s, *named));
        else if (season)
            affected = numbered(s) && s.season.toLongLong() == *season;
        else
            affected = !series || numbered(s);
        if (affected)
            targets.append(s);
    }
    // Only the season case refuses an empty result. A series without numbered episodes goes
    // through with nothing changed and "affected" at 0.
    if (season && !named && targets.isEmpty())
        throw RequestError(400, QStringLiteral("Temporada nao encontrada."));

    const qint64 now = nowSecs();
    // A season or series touches many rows; the transaction makes them change together or not at
    // all.
    Database::Transaction tx(req.db());
    for (const SourceRow &s : targets) {
        if (watched) {
            // A source with no stored length, or a stored zero, takes the sample stream's length,
            // so the record does not keep a duration of 0 for want of a stored one.
            const qint64 duration = s.durationSeconds.isNull() || s.durationSeconds.toLongLong() == 0
                ? sample::vodSeconds(s.streamPath)
                : s.durationSeconds.toLongLong();
            // Unlike saveProgress, this overwrites completed_at, so marking again moves the source
            // to the top of the history. last_played_at is set only on insert: a source played
            // before keeps its place in the continue-watching order.
            req.db().exec(
                QStringLiteral("INSERT INTO playback_progress (account_id, profile_id, item_id, "
                               "source_id, "
                               "position_seconds, duration_seconds, progress_percent, completed_at, "
                               "completed_by, last_played_at) VALUES (?, ?, ?, ?, 0, ?, 100, ?, "
                               "'manual', ?) "
                               "ON CONFLICT (profile_id, source_id) DO UPDATE SET position_seconds = "
                               "0, "
                               "duration_seconds = excluded.duration_seconds, progress_percent = 100, "
                               "completed_at = excluded.completed_at, completed_by = 'manual'"),
                {view.accountId(), view.profileId(), item.id, s.id, duration, now, now});
        } else {
            // An update, not an upsert: a source without a record stays without one. An existing
            // record is kept with its last_played_at, so it can still be the row that decides for
            // its title in continueWatching.
            req.db().exec(QStringLiteral("UPDATE playback_progress SET position_seconds = 0, "
                                         "progress_percent = 0, completed_at = NULL, completed_by "
                                         "= NULL WHERE profile_id = ? AND source_id = ?"),
                          {view.profileId(), s.id});
        }
    }
    tx.commit();

    // The named source's record comes back (or the only one changed); a
    // season or a whole series has no single record.
    QJsonValue progress(QJsonValue::Null);
    // 0 means there is no single record to show: a movie with one entry answers that entry, a
    // season of eight episodes answers null.
    const qint64 answered = named ? named->id : (targets.size() == 1 ? targets.first().id : 0);
    if (answered > 0) {
        // Unmarking a source that was never played finds no record, and progress stays null.
        const qint64 id = progressIdOf(req.db(), view.profileId(), answered);
        if (id > 0)
            progress = view.progressJson(id);
    }
    return Reply::success({{QStringLiteral("item_id"), item.id},
                           {QStringLiteral("watched"), watched},
                           {QStringLiteral("affected"), int(targets.size())},
                           {QStringLiteral("item"), view.itemJson(item)},
                           {QStringLiteral("progress"), progress}},
                          watched ? QStringLiteral("Marcado como assistido.")
                                  : QStringLiteral("Marcado como nao assistido."));
}

Reply history(Request &req)
{
    const CatalogView view = viewOf(req);
    const qint64 limit = clampedLimit(req, 120, 500);
    // Six columns come before the title's own, and readItem is told to start at 6 for that reason;
    // a column added in front of %1 has to move that number and the indexes read below.
    QString sql = QStringLiteral("SELECT p.id, s.id, s.raw_title, s.group_title, s.season_number, "
                                 "s.episode_number, %1 FROM playback_progress p JOIN catalog_items "
                                 "i ON i.id = "
                                 "p.item_id JOIN catalog_sources s ON s.id = p.source_id WHERE "
                                 "p.profile_id = ? "
                                 "AND i.account_id = ? AND p.completed_at IS NOT NULL")
                      .arg(itemColumns);
    QVariantList bindings{view.profileId(), view.accountId()};
    // Every word must match, each in either the title or the source's raw title, so more words
    // narrow the result; an empty search adds no condition. The doubled backslash reaches SQL as a
    // single one, the escape character of the pattern.
    for (const QString &word : searchWords(req.optionalString(QStringLiteral("q")))) {
        sql += QStringLiteral(" AND (i.title_key LIKE ? ESCAPE '\\' OR s.raw_key LIKE ? ESCAPE '\\')");
        bindings << likePattern(word) << likePattern(word);
    }
    sql += QStringLiteral(" ORDER BY p.completed_at DESC, p.id DESC LIMIT ?");
    // Placeholders are filled by position, so the limit is bound last, after however many word
    // patterns were added.
    bindings << limit;
    QSqlQuery q = req.db().exec(sql, bindings);

    struct Entry {
        qint64 progressId;
        QJsonObject source;
        ItemRow item;
    };
    // The two lists grow together, one element per row, so the same index in both means the same
    // history entry.
    QList<Entry> entries;
    QList<ItemRow> items;
    while (q.next()) {
        const ItemRow item = readItem(q, 6);
        QJsonObject source{
            {QStringLiteral("id"), q.value(1).toLongLong()},
            {QStringLiteral("raw_title"), q.value(2).toString()},
            {QStringLiteral("group_title"),
             q.value(3).isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(q.value(3).toString())},
            {QStringLiteral("logo_url"), QJsonValue(QJsonValue::Null)},
            {QStringLiteral("season_number"),
             q.value(4).isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(q.value(4).toLongLong())},
            {QStringLiteral("episode_number"),
             q.value(5).isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(q.value(5).toLongLong())},
            {QStringLiteral("episode_title"), QJsonValue(QJsonValue::Null)},
        };
        // An episode title is looked up only when both numbers are present; for movies and extras
        // the null set above remains.
        if (!q.value(4).isNull() && !q.value(5).isNull())
            source.insert(QStringLiteral("episode_title"),
                          sample::episode(item.sampleIndex, q.value(4).toInt(), q.value(5).toInt()).title);
        entries.append({q.value(0).toLongLong(), source, item});
        items.append(item);
    }
    // All titles are rendered in one call, and the loop below pairs them by index, which relies on
    // one object per row in the same order. Two episodes of a series give two entries, each with
    // the series as its item.
    const QJsonArray itemObjects = view.itemsJson(items);
    QJsonArray out;
    for (int k = 0; k < entries.size(); ++k)
        out.append(QJsonObject{{QStringLiteral("progress"), view.progressJson(entries[k].progressId)},
                               {QStringLiteral("item"), itemObjects.at(k)},
                               {QStringLiteral("source"), entries[k].source}});
    return Reply::success({{QStringLiteral("entries"), out}});
}

} // namespace

void registerActivityEndpoints(Router &router, Database &)
{
    // An action is registered together with its backend file, so a favorite call belongs to one
    // file and progress, watched state and history to the other.
    router.add(favoritesFile, QStringLiteral("player_favoritos_listar"), listFavorites);
    router.add(favoritesFile, QStringLiteral("player_favorito_alternar"), toggleFavorite);
    router.add(playbackFile, QStringLiteral("player_continuar_assistindo"), continueWatching);
    router.add(playbackFile, QStringLiteral("player_playback_progress_salvar"), saveProgress);
    router.add(playbackFile, QStringLiteral("player_watched_state_alternar"), setWatched);
    router.add(playbackFile, QStringLiteral("player_historico_assistidos"), history);
}

} // namespace telvora::standin::catalog
