// person_service_v1.php and tmdb_discovery_service_v1.php: person pages and
// the TMDB popular shelves and trending titles, matched to the account's
// catalog.

#include "catalog/CatalogEndpoints.h"
#include "catalog/CatalogStore.h"
#include "catalog/SampleCatalog.h"
#include "core/Database.h"
#include "core/Router.h"

#include <QHash>

#include <algorithm>

namespace telvora::standin::catalog {

namespace {

// Answers three gateway calls by joining the fixed sample catalog with the rows that the calling
// account holds. Each handler builds a CatalogView through viewOf, collects sample indices from
// credits, shelves or picks, and asks itemsBySample which of them the account has. Content type
// plus sample index is the key between the two sides, and the order comes from the sample side,
// since the hash that comes back has none. Titles the account lacks are dropped, except in a
// person's tmdb_credits. The index of credits by person is built once and shared by later
// requests.
const QString personFile = QStringLiteral("person_service_v1.php");
const QString discoveryFile = QStringLiteral("tmdb_discovery_service_v1.php");

// The profile id is dereferenced without a test, so this relies on requireProfileCaller returning
// a caller that has one. The view keeps references to the request and its database, so it must
// stay a local of the handler and not be stored.
CatalogView viewOf(const Request &req)
{
    const Caller caller = req.requireProfileCaller();
    return CatalogView(req.db(), req, caller.accountId, *caller.profileId);
}

// Keeps "unknown" apart from "empty": a missing optional becomes JSON null, while a present but
// empty text is sent as "".
QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Everything other than "series" comes out as "movie". That holds for the callers here, which pass
// just those two types; a further content type would need its own case.
QString mediaTypeOf(const QString &contentType)
{
    return contentType == QLatin1String("series") ? QStringLiteral("tv") : QStringLiteral("movie");
}

// One credit seen from the person's side. The title is named by content type and sample index
// instead of being copied, so users look it up again with sample::title.
struct CreditRef {
    QString contentType;
    int index = 0;
    sample::Credit credit;
    // Position in the title's own credit list, from 0; personDetail sends it as sort_order.
    int order = 0;
};

// Every title of the sample catalog that credits each person.
const QHash<int, QList<CreditRef>> &creditsByPerson()
{
    // A function-local static is initialised once, even with concurrent first calls, and is not
    // rebuilt afterwards. This is right as long as the sample data stays fixed while the process
    // runs.
    static const QHash<int, QList<CreditRef>> index = [] {
        QHash<int, QList<CreditRef>> out;
        // The loops set the order that personDetail passes on: movies before series, then by
        // sample index, then by place in the credit list. A person credited at places 0 and 3 of
        // movie 7 gets two entries for that movie, one for each role.
        for (const QString &type : {QStringLiteral("movie"), QStringLiteral("series")}) {
            for (int i = 0; i < sample::countOf(type); ++i) {
                // The dereference relies on sample::title having a value for each index below
                // countOf(type).
                const sample::Title t = *sample::title(type, i);
                for (int k = 0; k < t.credits.size(); ++k)
                    out[t.credits[k].person].append({type, i, t.credits[k], k});
            }
        }
        return out;
    }();
    return index;
}

QJsonObject personJson(const sample::Person &p)
{
    // personImages uses the same code for its first image, so the profile photo and the primary
    // image name the same picture.
    const QString code = sample::imageCode(QStringLiteral("pp"), p.index);
    // Spreads the check times over 1 to 20 days ago. Index 25 gives 25 % 20 = 5, so six days ago,
    // and with the 30 days added below it expires in 24 days. The expiry therefore lies 10 to 29
    // days ahead for every person.
    const qint64 checked = nowSecs() - 86400 * (1 + p.index % 20);
    QJsonArray aliases;
    for (const QString &alias : p.alsoKnownAs)
        aliases.append(alias);
    // The id starts at 1 because the index starts at 0. The imdb_id for index 25 is "nm7000025";
    // personDetail builds the same text again for external_ids, so the two formulas have to change
    // together.
    return {
        {QStringLiteral("id"), p.index + 1},
        {QStringLiteral("tmdb_person_id"), p.tmdbId},
        {QStringLiteral("name"), p.name},
        {QStringLiteral("also_known_as"), aliases},
        {QStringLiteral("biography"), textOrNull(p.biography)},
        {QStringLiteral("birthday"), textOrNull(p.birthday)},
        {QStringLiteral("deathday"), textOrNull(p.deathday)},
        {QStringLiteral("known_for_department"), p.department},
        {QStringLiteral("place_of_birth"), textOrNull(p.placeOfBirth)},
        {QStringLiteral("popularity"), p.popularity},
        {QStringLiteral("gender"), p.gender},
        {QStringLiteral("homepage"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("imdb_id"), QStringLiteral("nm%1").arg(7000000 + p.index)},
        {QStringLiteral("adult"), false},
        {QStringLiteral("profile_path"),
         p.hasProfile ? QJsonValue(QLatin1Char('/') + code + QStringLiteral(".jpg"))
                      : QJsonValue(QJsonValue::Null)},
        // A path on this server; the client makes it absolute.
        {QStringLiteral("profile_url"),
         p.hasProfile ? QJsonValue(tmdbPath(QStringLiteral("w185"), code)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("last_checked_at"), spaceTime(checked)},
        {QStringLiteral("expires_at"), spaceTime(checked + 30 * 86400)},
    };
}

// Without a profile photo the list is empty, whatever extraImages says, which matches the null
// profile_path in personJson.
QJsonArray personImages(const Request &req, const sample::Person &p)
{
    QJsonArray out;
    if (!p.hasProfile)
        return out;
    // The bound is inclusive because n = 0 is the primary photo: two extra images give three
    // entries.
    for (int n = 0; n <= p.extraImages; ++n) {
        const QString code = n == 0 ? sample::imageCode(QStringLiteral("pp"), p.index)
                                    : sample::imageCode(QStringLiteral("pi"), p.index, n);
        // Ids are index * 10 + n + 1, so person 3 has 31, 32, 33 and so on; they stay distinct
        // between people while extraImages is at most 9. The remote_url is a path on this server,
        // whereas public_url is made absolute with the request.
        out.append(QJsonObject{
            {QStringLiteral("id"), qint64(p.index) * 10 + n + 1},
            {QStringLiteral("file_path"), QLatin1Char('/') + code + QStringLiteral(".jpg")},
            {QStringLiteral("remote_url"), tmdbPath(QStringLiteral("w500"), code)},
            {QStringLiteral("public_url"), req.absoluteUrl(copyPath(QStringLiteral("w500"), code))},
            {QStringLiteral("is_primary"), n == 0},
            {QStringLiteral("width"), 500},
            {QStringLiteral("height"), 750},
            {QStringLiteral("aspect_ratio"), 0.667},
            {QStringLiteral("vote_average"), 5.0 + n},
            {QStringLiteral("vote_count"), 10 - n},
            {QStringLiteral("selection_source"), QStringLiteral("tmdb")},
            {QStringLiteral("status"), QStringLiteral("ready")},
        });
    }
    return out;
}

// Returns two filmographies: credits holds titles in the account's catalog with full item objects,
// and tmdb_credits holds what is known of the person whether or not the account has it. An unknown
// person id is answered as a success with a null person and queued set, not as an error.
Reply personDetail(Request &req)
{
    const CatalogView view = viewOf(req);
    const qint64 tmdbId = req.requireInt(QStringLiteral("tmdb_person_id"));
    const auto index = sample::personIndexForTmdb(tmdbId);
    if (!index) {
        // Nobody we know yet: the backend queues the person for fetching.
        return Reply::success({{QStringLiteral("person"), QJsonValue(QJsonValue::Null)},
                               {QStringLiteral("images"), QJsonArray()},
                               {QStringLiteral("credits"), QJsonArray()},
                               {QStringLiteral("tmdb_credits"), QJsonArray()},
                               {QStringLiteral("queued"), true}});
    }
    const sample::Person p = sample::person(*index);
    // This local copy has to outlive rowRefs, which points into it, and must not be modified in
    // between. A person without credits gets an empty list from value().
    const QList<CreditRef> refs = creditsByPerson().value(p.index);

    // The person's titles that this account's catalog holds.
    QList<int> movies, series;
    for (const CreditRef &r : refs)
        (r.contentType == QLatin1String("movie") ? movies : series).append(r.index);
    // One lookup for each type is needed because the result is keyed by index alone: movie 5 and
    // series 5 would collide in a shared hash.
    const QHash<int, ItemRow> ownMovies = view.itemsBySample(QStringLiteral("movie"), movies);
    const QHash<int, ItemRow> ownSeries = view.itemsBySample(QStringLiteral("series"), series);
    QList<ItemRow> rows;
    QList<const CreditRef *> rowRefs;
    // Walks the credits and not the hashes, because QHash has no fixed order. rows and rowRefs
    // grow together, so position k means the same credit in both, and a title with two credits
    // appears twice.
    for (const CreditRef &r : refs) {
        const QHash<int, ItemRow> &own = r.contentType == QLatin1String("movie") ? ownMovies : ownSeries;
        if (own.contains(r.index)) {
            rows.append(own.value(r.index));
            rowRefs.append(&r);
        }
    }
    // All rows are converted in one call, and the loop below pairs results by position, so it
    // depends on one object for each row in the same order.
    const QJsonArray items = view.itemsJson(rows);
    QJsonArray credits;
    for (int k = 0; k < rows.size(); ++k) {
        const sample::Credit &c = rowRefs[k]->credit;
        credits.append(QJsonObject{
            {QStringLiteral("item"), items.at(k)},
            {QStringLiteral("role"), c.role},
            {QStringLiteral("job"), c.job.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.job)},
            {QStringLiteral("character_name"),
             c.character.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.character)},
            {QStringLiteral("sort_order"), rowRefs[k]->order},
        });
    }

    QJsonArray tmdbCredits;
    // A sparse person gets an empty tmdb_credits list, while credits above still shows the titles
    // the account holds.
    if (!p.sparse) {
        for (const CreditRef &r : refs) {
            const sample::Title t = *sample::title(r.contentType, r.index);
            const bool movie = r.contentType == QLatin1String("movie");
            // Both title keys carry the original title; the account's own row is found in credits
            // instead. Votes and popularity are derived from the index so that they repeat between
            // calls: index 60 gives vote_count 160 and popularity 10.0 + 60 % 50 = 20.0. A year of
            // 2014 becomes the date "2014-05-01", and a missing year makes both fields null.
            QJsonObject o{
                {QStringLiteral("tmdb_id"), t.tmdbId},
                {QStringLiteral("media_type"), mediaTypeOf(r.contentType)},
                {QStringLiteral("title"), t.originalTitle},
                {QStringLiteral("original_title"), t.originalTitle},
                {QStringLiteral("overview"), t.overview},
                {QStringLiteral("poster_url"),
                 tmdbPath(QStringLiteral("w342"),
                          sample::imageCode(movie ? QStringLiteral("mp") : QStringLiteral("sp"), r.index))},
                {QStringLiteral("backdrop_url"), QJsonValue(QJsonValue::Null)},
                {QStringLiteral("release_year"), t.year ? QJsonValue(*t.year) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("date"),
                 t.year ? QJsonValue(QStringLiteral("%1-05-01").arg(*t.year)) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("rating"), t.rating ? QJsonValue(*t.rating) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("vote_count"), 100 + r.index},
                {QStringLiteral("popularity"), 10.0 + r.index % 50},
                {QStringLiteral("role"), r.credit.role},
                {QStringLiteral("job"),
                 r.credit.job.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(r.credit.job)},
                {QStringLiteral("character"),
                 r.credit.character.isEmpty() ? QJsonValue(QJsonValue::Null)
                                              : QJsonValue(r.credit.character)},
            };
            if (!movie)
                o.insert(QStringLiteral("episode_count"), 8);
            tmdbCredits.append(o);
        }
        const QList<sample::OutsideCredit> outside = sample::outsideCredits(p.index);
        for (int n = 0; n < outside.size(); ++n) {
            const sample::OutsideCredit &c = outside[n];
            // The character name alone decides the kind of credit. With a character, the role is
            // "cast" and job is null; without one, the role is "crew", character is null and the
            // person's department stands in as the job.
            const bool acting = !c.character.isEmpty();
            tmdbCredits.append(QJsonObject{
                {QStringLiteral("tmdb_id"), c.tmdbId},
                {QStringLiteral("media_type"), c.mediaType},
                {QStringLiteral("title"), c.title},
                {QStringLiteral("poster_url"),
                 tmdbPath(QStringLiteral("w342"), sample::imageCode(QStringLiteral("tc"), p.index, n))},
                {QStringLiteral("release_year"), c.year},
                {QStringLiteral("date"), QStringLiteral("%1-09-01").arg(c.year)},
                {QStringLiteral("rating"), c.rating},
                {QStringLiteral("role"), acting ? QStringLiteral("cast") : QStringLiteral("crew")},
                {QStringLiteral("job"), acting ? QJsonValue(QJsonValue::Null) : QJsonValue(p.department)},
                {QStringLiteral("character"),
                 acting ? QJsonValue(c.character) : QJsonValue(QJsonValue::Null)},
            });
        }
    }

    // Built in full first; for a sparse person insert() then replaces the values under the
    // existing keys, so the object keeps the same set of keys in both cases.
    QJsonObject person = personJson(p);
    if (p.sparse) {
        // Only the name is known until the fetch finishes.
        for (const char *key : {"biography", "birthday", "place_of_birth", "deathday"})
            person.insert(QString::fromLatin1(key), QJsonValue(QJsonValue::Null));
    }
    // queued is true for a sparse person as well as for an unknown one; the two differ in that
    // person is an object here and null there.
    return Reply::success({
        {QStringLiteral("person"), person},
        {QStringLiteral("images"), personImages(req, p)},
        {QStringLiteral("credits"), credits},
        {QStringLiteral("tmdb_credits"), tmdbCredits},
        {QStringLiteral("queued"), p.sparse},
        {QStringLiteral("external_ids"),
         QJsonObject{{QStringLiteral("imdb_id"), QStringLiteral("nm%1").arg(7000000 + p.index)}}},
    });
}

// Sample indices of one type in a fixed pseudo-random order: `step` is
// coprime with the count, so every index appears once.
QList<int> permuted(const QString &type, int step, int offset)
{
    // With 10 titles, step 3 and offset 1 the order is 1, 4, 7, 0, 3, 6, 9, 2, 5, 8. A step of 4
    // would share the factor 2 with 10 and repeat after five entries. When the number of sample
    // titles changes, the steps passed by shelves() and trending() must be checked against it
    // again.
    const int n = sample::countOf(type);
    QList<int> out;
    for (int k = 0; k < n; ++k)
        out.append((k * step + offset) % n);
    return out;
}

// A shelf before it is matched to an account. The key is sent both on the section and, as
// shelf_key, on each of its items.
struct Shelf {
    QString key;
    QString title;
    QString subtitle;
    QString icon;
    QString type;
    // Sample indices in display order; popular() skips the ones that the account does not hold.
    QList<int> indices;
};

// The result does not depend on the caller. Each list is cut to its length before popular()
// matches it, so an account with part of the catalog sees shorter shelves, not shelves refilled
// with later titles.
QList<Shelf> shelves()
{
    QList<int> recent;
    QList<int> rated;
    for (int i = 0; i < sample::movieCount; ++i) {
        const sample::Title t = sample::movie(i);
        // Testing that a year exists also protects the sort below, whose comparison dereferences
        // it unchecked. The rating test does the same for the second sort.
        if (t.year && *t.year >= 2010)
            recent.append(i);
        if (t.rating)
            rated.append(i);
    }
    // The stable sort keeps equal years in index order, so the shelf is the same on every call:
    // movies 4 (2019), 9 (2021) and 12 (2019) come out as 9, 4, 12.
    std::stable_sort(recent.begin(), recent.end(),
                     [](int a, int b) { return *sample::movie(a).year > *sample::movie(b).year; });
    std::stable_sort(rated.begin(), rated.end(),
                     [](int a, int b) { return *sample::movie(a).rating > *sample::movie(b).rating; });
    const QString movie = QStringLiteral("movie");
    // The initialisers follow the field order of Shelf. mid() returns what there is when a list is
    // shorter than the requested length.
    return {
        {QStringLiteral("popular_movies"), QStringLiteral("Filmes populares"),
         QStringLiteral("Os filmes mais vistos no TMDb esta semana"), QStringLiteral("theaters"), movie,
         permuted(movie, 37, 11).mid(0, 12)},
        {QStringLiteral("popular_series"), QStringLiteral("Series populares"),
         QStringLiteral("As series do momento"), QStringLiteral("tv"), QStringLiteral("series"),
         permuted(QStringLiteral("series"), 17, 5).mid(0, 10)},
        {QStringLiteral("now_playing"), QStringLiteral("Estreias recentes"),
         QStringLiteral("Lancamentos que ja estao no seu catalogo"), QStringLiteral("theaters"), movie,
         recent.mid(0, 8)},
        {QStringLiteral("digital_rent"), QStringLiteral("Destaques para alugar"),
         QStringLiteral("Os mais alugados nas lojas digitais"), QStringLiteral("rent"), movie,
         permuted(movie, 53, 7).mid(0, 8)},
        {QStringLiteral("top_rated"), QStringLiteral("Mais bem avaliados"),
         QStringLiteral("As maiores notas do TMDb"), QStringLiteral("star"), movie, rated.mid(0, 10)},
    };
}

// One TMDB list entry matched to the account's title.
QJsonObject discoveryItem(const Request &req, const ItemRow &row, const sample::Title &t, int rank)
{
    // The row and the sample title must be the same title, because the answer mixes them: item_id
    // and catalog_title come from the account, while artwork, overview, rating and year come from
    // the sample.
    const bool movie = row.contentType == QLatin1String("movie");
    // A title without a backdrop gets a code with another prefix instead of null, so backdrop_url
    // is filled in for every entry.
    const QString backdropCode = t.hasBackdrop
        ? sample::imageCode(movie ? QStringLiteral("mb") : QStringLiteral("sb"), t.index)
        : sample::imageCode(QStringLiteral("bn"), t.index);
    return {
        {QStringLiteral("item_id"), row.id},
        {QStringLiteral("content_type"), row.contentType},
        {QStringLiteral("title"), t.originalTitle},
        {QStringLiteral("catalog_title"), row.title},
        {QStringLiteral("overview"), t.overview},
        {QStringLiteral("tmdb_id"), t.tmdbId},
        {QStringLiteral("tmdb_media_type"), mediaTypeOf(row.contentType)},
        {QStringLiteral("rating"), t.rating ? QJsonValue(*t.rating) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("release_year"), t.year ? QJsonValue(*t.year) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("poster_url"),
         tmdbPath(QStringLiteral("w342"),
                  sample::imageCode(movie ? QStringLiteral("mp") : QStringLiteral("sp"), t.index))},
        {QStringLiteral("backdrop_url"), req.absoluteUrl(tmdbPath(QStringLiteral("w1280"), backdropCode))},
        {QStringLiteral("rank_order"), rank},
        {QStringLiteral("fetched_at"), spaceTime(nowSecs() - 3 * 3600)},
    };
}

// Every shelf is sent, even when the account holds none of its titles; items is then empty and
// matched_count is 0.
Reply popular(Request &req)
{
    const CatalogView view = viewOf(req);
    // Taken once, so that all sections report the same check time.
    const qint64 checked = nowSecs() - 3 * 3600;
    QJsonArray sections;
    // Runs on across the shelves, so a movie on two shelves has two entry ids but the same
    // item_id.
    int entryId = 1;
    for (const Shelf &shelf : shelves()) {
        const QHash<int, ItemRow> own = view.itemsBySample(shelf.type, shelf.indices);
        QJsonArray items;
        for (const int index : shelf.indices) {
            // A missing title uses up neither a rank nor an id: for indices 11, 48, 85 with 48 not
            // held, 11 gets rank 0 and 85 gets rank 1.
            if (!own.contains(index))
                continue;
            // Ranks count from 0 on a shelf; the client shows "#" and the rank + 1.
            QJsonObject o = discoveryItem(req, own.value(index), *sample::title(shelf.type, index),
                                          int(items.size()));
            o.insert(QStringLiteral("id"), entryId++);
            o.insert(QStringLiteral("shelf_key"), shelf.key);
            items.append(o);
        }
        sections.append(QJsonObject{
            {QStringLiteral("key"), shelf.key},
            {QStringLiteral("title"), shelf.title},
            {QStringLiteral("subtitle"), shelf.subtitle},
            {QStringLiteral("icon"), shelf.icon},
            {QStringLiteral("items"), items},
            {QStringLiteral("refresh"),
             QJsonObject{{QStringLiteral("last_checked_at"), spaceTime(checked)},
                         {QStringLiteral("last_success_at"), spaceTime(checked)},
                         {QStringLiteral("status"), QStringLiteral("ok")},
                         {QStringLiteral("error_message"), QJsonValue(QJsonValue::Null)},
                         {QStringLiteral("matched_count"), items.size()}}},
        });
    }
    return Reply::success({{QStringLiteral("sections"), sections}});
}

// Picks 15 titles without looking at the account, ten for the week and five for the day, and then
// matches them. An account lacking some of them gets a shorter list.
Reply trending(Request &req)
{
    const CatalogView view = viewOf(req);
    struct Pick {
        QString period;
        QString type;
        int index;
    };
    QList<Pick> picks;
    // The week's list alternates movies and series; the day's has fewer.
    const QList<int> weekMovies = permuted(QStringLiteral("movie"), 41, 3);
    const QList<int> weekSeries = permuted(QStringLiteral("series"), 7, 1);
    const QList<int> dayMovies = permuted(QStringLiteral("movie"), 29, 1);
    // Accepts titles with a backdrop whose poster is there from the start; late and absent posters
    // are both passed over.
    auto withArt = [](const QString &type, int index) {
        const sample::Title t = *sample::title(type, index);
        return t.hasBackdrop && t.poster == sample::PosterState::present;
    };
    // m and s are separate cursors that just move forward, so no title repeats within the week. If
    // the movie order begins 3, 44, 85 and 44 has no backdrop, the first two movies are 3 and 85.
    // The scans have no end test and depend on the sample having at least five movies and five
    // series with art.
    for (int k = 0, m = 0, s = 0; k < 10; ++k) {
        if (k % 2 == 0) {
            while (!withArt(QStringLiteral("movie"), weekMovies[m]))
                ++m;
            picks.append({QStringLiteral("week"), QStringLiteral("movie"), weekMovies[m++]});
        } else {
            while (!withArt(QStringLiteral("series"), weekSeries[s]))
                ++s;
            picks.append({QStringLiteral("week"), QStringLiteral("series"), weekSeries[s++]});
        }
    }
    // Uses a cursor and an order of its own, so a movie of the day may also be in the week's list.
    for (int k = 0, m = 0; k < 5; ++k) {
        while (!withArt(QStringLiteral("movie"), dayMovies[m]))
            ++m;
        picks.append({QStringLiteral("day"), QStringLiteral("movie"), dayMovies[m++]});
    }

    QList<int> movies, series;
    for (const Pick &p : picks)
        (p.type == QLatin1String("movie") ? movies : series).append(p.index);
    const QHash<int, ItemRow> ownMovies = view.itemsBySample(QStringLiteral("movie"), movies);
    const QHash<int, ItemRow> ownSeries = view.itemsBySample(QStringLiteral("series"), series);
    QJsonArray items;
    // One counter for each period, day in slot 0 and week in slot 1. It is incremented before use,
    // so ranks start at 1 here, unlike the shelves of popular(), and after the ownership test, so
    // a skipped title leaves no gap.
    int rank[2] = {0, 0};
    for (const Pick &p : picks) {
        const QHash<int, ItemRow> &own = p.type == QLatin1String("movie") ? ownMovies : ownSeries;
        if (!own.contains(p.index))
            continue;
        const int slot = p.period == QLatin1String("day") ? 0 : 1;
        QJsonObject o = discoveryItem(req, own.value(p.index), *sample::title(p.type, p.index), ++rank[slot]);
        // Numbers the entries through both periods, starting at 1, because the size is read before
        // the append.
        o.insert(QStringLiteral("id"), items.size() + 1);
        o.insert(QStringLiteral("period"), p.period);
        items.append(o);
    }
    return Reply::success({{QStringLiteral("items"), items}});
}

} // namespace

// The database parameter stays unnamed because the handlers reach it through the request. Two
// actions share one service file name and are told apart by the action name.
void registerDiscoveryEndpoints(Router &router, Database &)
{
    router.add(personFile, QStringLiteral("player_person_detalhe"), personDetail);
    router.add(discoveryFile, QStringLiteral("player_tmdb_populares"), popular);
    router.add(discoveryFile, QStringLiteral("player_tmdb_trending"), trending);
}

} // namespace telvora::standin::catalog
