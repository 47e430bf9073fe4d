#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace telvora::standin::sample {

// The stand-in's sample catalog: every title, person and playlist entry is a
// pure function of its index (and one fixed seed), so every data folder,
// every run and every image route agree on what title N is without storing
// it. The database keeps only what changes: the account's rows and ids, the
// profiles' progress and favorites, late posters and enrichment counters.

inline constexpr int movieCount = 300;
// The large account's catalog ("grande") holds the movies below this index:
// the same function carried on, its titles from movieCount on numbered.
inline constexpr int largeMovieCount = 2400;
inline constexpr int seriesCount = 60;
inline constexpr int liveCount = 40;
inline constexpr int personCount = 150;

// A title first seen this many days ago or less is a novelty.
inline constexpr int noveltyDays = 30;

enum class PosterState {
    present, // a poster from the start
    late,    // none in lists until the poster-status call was asked for it a few times
    never,   // no poster at all
};

// How many poster-status calls a late poster needs (it comes with the last).
inline constexpr int latePosterPolls = 3;

// The title page's showcase titles. The series ("Crônicas do Norte") has two
// extras in its first group and a second group that lacks episodes; every
// seeded profile has watched its S01E01 in the first group and started its
// S01E02 in the second. The movie ("O Último Guardião em Chamas", three
// groups) has one of its sources started.
inline constexpr int showcaseSeries = 0;
inline constexpr int showcaseMovie = 2;

// One cast or crew entry of a title.
struct Credit {
    int person = 0;
    QString role;      // "cast", "director", "creator" or "crew"
    QString job;       // crew entries only
    QString character; // cast entries only
};

struct EpisodeNumber {
    int season = 0;
    int episode = 0;
};

// One playlist group that offers the title (one source per group for movies
// and channels, every episode for series).
struct SourceGroup {
    QString groupTitle;
    QString rawSuffix;                 // appended to the entry's own title in that group
    bool active = true;                // still in the playlist
    QList<EpisodeNumber> missing = {}; // series: episodes this group does not carry
};

struct Season {
    int number = 0;
    int episodeCount = 0;
    bool hasPoster = true;
};

struct Title {
    QString contentType; // "movie", "series" or "live"
    int index = 0;
    QString title;
    QString originalTitle;
    std::optional<int> year;
    std::optional<double> rating;
    qint64 tmdbId = 0; // 0 for channels
    QString category;
    QString overview;
    QString genres;
    QString certification;
    int runtime = 0; // minutes (episode runtime for series)
    QString production;
    PosterState poster = PosterState::present;
    bool hasBackdrop = true;   // false: only a banner asset (series) or nothing
    int enrichmentRetries = 0; // detail answers that still report enrichment
    int firstSeenDaysAgo = 0;
    int firstSeenSecondOfDay = 0;
    QList<SourceGroup> groups;
    QList<Season> seasons; // series
    // Series: entries of the first group without season and episode numbers
    // (specials, extras), each named "<title> - <name>".
    QStringList extras;
    QList<Credit> credits;
};

Title movie(int index);
Title series(int index);
Title channel(int index);
// By content type; nullopt for an unknown type or an index out of range
// (movies up to largeMovieCount).
std::optional<Title> title(const QString &contentType, int index);
// The titles of a type in every account's catalog.
int countOf(const QString &contentType);

struct Episode {
    QString title;
    QString overview;
    QString airDate; // YYYY-MM-DD
    int runtime = 0;
    qint64 tmdbEpisodeId = 0;
    double rating = 0;
    bool hasThumbnail = true;
};
Episode episode(int seriesIndex, int season, int number);

struct Person {
    int index = 0;
    qint64 tmdbId = 0;
    QString name;
    QStringList alsoKnownAs;
    QString department; // "Acting", "Directing", "Writing"
    std::optional<QString> biography;
    std::optional<QString> birthday;
    std::optional<QString> deathday;
    std::optional<QString> placeOfBirth;
    double popularity = 0;
    int gender = 0;
    bool hasProfile = true;
    bool sparse = false; // data still being fetched: the answer says "queued"
    int extraImages = 0;
};
Person person(int index);
std::optional<int> personIndexForTmdb(qint64 tmdbPersonId);

// TMDB credits of a person that are not in any catalog.
struct OutsideCredit {
    qint64 tmdbId = 0;
    QString mediaType; // "movie" or "tv"
    QString title;
    int year = 0;
    double rating = 0;
    QString character;
};
QList<OutsideCredit> outsideCredits(int personIndex);

// Letters without accents, case folded: the key that search and title order
// compare, so that "acao" finds "Ação".
QString fold(const QString &text);

// The clip a movie or episode plays, and the looping stream of a channel.
QString vodPath(const QString &contentType, int index, int season = 0, int episode = 0);
QString livePath(int index);
// Length in seconds of the clip behind a vodPath().
int vodSeconds(const QString &path);

// Image codes: "<kind><n>[x<n>[x<n>]]", see ImageRoutes.
QString imageCode(const QString &kind, int a, int b = -1, int c = -1);
// The main text and the caption drawn on the image of a code; nullopt for a
// code that names nothing.
struct ImageText {
    QString title;
    QString caption;
    enum class Shape { portrait, landscape, square } shape = Shape::portrait;
    quint64 hue = 0;
};
std::optional<ImageText> imageText(const QString &code);

// The pre-home demo catalogue's TMDB image files (served under /t/p/).
std::optional<ImageText> demoImageText(const QString &fileName);

} // namespace telvora::standin::sample
