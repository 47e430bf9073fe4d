/*
 * Builds the fixed table of review rows from hand-written lists of movies, series and episodes and
 * a string that gives each row's confidence. makeEntries walks the rows once, taking a movie or an
 * episode for each, and matchCandidate fills in the simulated match from the row's confidence. The
 * result is built on first use and shared by reference from then on. Nothing is random or read
 * from the clock, so a row number means the same content on each run.
 */
#include "trakt/ReviewSet.h"

#include <QDateTime>
#include <QTimeZone>

#include <iterator>

namespace telvora::standin::trakt {

namespace {
struct Title {
    const char16_t *local;
    const char16_t *original;
    int year;
    qint64 tmdbId;
    const char *imdbId; // nullptr: Trakt knows none
};

struct Episode {
    int series; // index into seriesTitles
    int season;
    int episode;
    const char16_t *title;
};

const Title movieTitles[] = {
    {u"Cidade de Deus", u"Cidade de Deus", 2002, 598, "tt0317248"},
    {u"A Origem", u"Inception", 2010, 27205, "tt1375666"},
    {u"Central do Brasil", u"Central do Brasil", 1998, 666, "tt0140888"},
    {u"Parasita", u"Parasite", 2019, 496243, "tt6751668"},
    {u"Tropa de Elite", u"Tropa de Elite", 2007, 7347, "tt0861739"},
    {u"Interestelar", u"Interstellar", 2014, 157336, "tt0816692"},
    {u"O Auto da Compadecida", u"O Auto da Compadecida", 2000, 40096, "tt0271383"},
    {u"O Poderoso Chefão", u"The Godfather", 1972, 238, "tt0068646"},
    {u"Bacurau", u"Bacurau", 2019, 490003, "tt2762506"},
    {u"Clube da Luta", u"Fight Club", 1999, 550, "tt0137523"},
    {u"Que Horas Ela Volta?", u"Que Horas Ela Volta?", 2015, 318224, "tt3742378"},
    {u"Matrix", u"The Matrix", 1999, 603, "tt0133093"},
    {u"Ainda Estou Aqui", u"Ainda Estou Aqui", 2024, 1000837, "tt14961016"},
    {u"De Volta para o Futuro", u"Back to the Future", 1985, 105, "tt0088763"},
    {u"A Viagem de Chihiro", u"Spirited Away", 2001, 129, "tt0245429"},
    {u"Toy Story: Um Mundo de Aventuras", u"Toy Story", 1995, 862, "tt0114709"},
    {u"Forrest Gump: O Contador de Histórias", u"Forrest Gump", 1994, 13, "tt0109830"},
    {u"Coringa", u"Joker", 2019, 475557, "tt7286456"},
    {u"Duna", u"Dune", 2021, 438631, "tt1160419"},
    {u"Oppenheimer", u"Oppenheimer", 2023, 872585, "tt15398776"},
    {u"Divertida Mente", u"Inside Out", 2015, 150540, "tt2096673"},
    {u"Tubarão", u"Jaws", 1975, 578, "tt0073195"},
    {u"Pulp Fiction: Tempo de Violência", u"Pulp Fiction", 1994, 680, "tt0110912"},
    {u"O Senhor dos Anéis: A Sociedade do Anel", u"The Lord of the Rings: The Fellowship of the Ring", 2001,
     120, "tt0120737"},
};

const Title seriesTitles[] = {
    {u"Breaking Bad", u"Breaking Bad", 2008, 1396, "tt0903747"},
    {u"Dark", u"Dark", 2017, 70523, "tt5753856"},
    {u"Stranger Things", u"Stranger Things", 2016, 66732, "tt4574334"},
    {u"Round 6", u"Squid Game", 2021, 93405, "tt10919420"},
    {u"La Casa de Papel", u"La Casa de Papel", 2017, 71446, "tt6468322"},
    {u"Sintonia", u"Sintonia", 2019, 89113, nullptr},
    {u"The Office", u"The Office", 2005, 2316, "tt0386676"},
    {u"Chernobyl", u"Chernobyl", 2019, 87108, "tt7366338"},
};

// The order here decides which confidence and date each episode gets: episode i, counted from 0,
// lands on row 2i + 1. Ozymandias, the last one with i = 20, is row 41.
const Episode episodes[] = {
    {0, 1, 1, u"Piloto"},
    {1, 1, 1, u"Segredos"},
    {2, 1, 1, u"Capítulo Um: O Desaparecimento de Will Byers"},
    {0, 1, 2, u"O Gato Está no Saco..."},
    {3, 1, 1, u"Batatinha Frita 1, 2, 3"},
    {1, 1, 2, u"Mentiras"},
    {4, 1, 1, u"Episódio 1"},
    {0, 1, 3, u"...E o Saco Está no Rio"},
    {5, 1, 1, u"Episódio 1"},
    {6, 2, 1, u"The Dundies"},
    {2, 1, 2, u"Capítulo Dois: A Estranha da Rua Maple"},
    {7, 1, 1, u"1:23:45"},
    {1, 1, 3, u"Passado e Presente"},
    {3, 1, 2, u"Inferno"},
    {0, 2, 1, u"Sete Trinta e Sete"},
    {4, 1, 2, u"Episódio 2"},
    {6, 2, 4, u"Temporada de Gripe"},
    {2, 4, 1, u"Capítulo Um: O Clube Hellfire"},
    {7, 1, 5, u"Memória Eterna"},
    {1, 2, 1, u"Começos e Fins"},
    {0, 5, 14, u"Ozymandias"},
};

// The confidence of each row, in pages of 20: the first page mixes, the
// second has no high row, the third has four of its five. 20 high, 15
// medium, 10 low.
constexpr char confidences[] = "HHMHHHHLHHHHHMHHHLHH"
                               "MLMMLMMLMLMMLMLMMLML"
                               "HMHHH";
static_assert(sizeof confidences - 1 == 45);

QString confidenceName(char c)
{
    switch (c) {
    case 'H': return QStringLiteral("high");
    case 'M': return QStringLiteral("medium");
    default: return QStringLiteral("low");
    }
}

// What the simulated Trakt found for a title at each confidence: the title
// itself; its original title (or, when that is the same, the year next to
// it); a namesake from another year without an IMDb id.
void matchCandidate(ReviewEntry &e, const Title &t, int row)
{
    const QString local = QString::fromUtf16(t.local);
    const QString original = QString::fromUtf16(t.original);
    const std::optional<QString> imdb = t.imdbId ? std::optional(QString::fromLatin1(t.imdbId))
                                                 : std::nullopt;
    e.tmdbId = t.tmdbId;
    if (e.confidence == QLatin1String("high")) {
        e.candidateTitle = local;
        e.candidateYear = t.year;
        e.imdbId = imdb;
    } else if (e.confidence == QLatin1String("medium")) {
        // Row 2 (A Origem) gets Inception with its own year, 2010; row 20 (Que Horas Ela Volta?)
        // has one title for both, so the year moves from 2015 to 2016. The IMDb id goes by the row
        // number, not by a count of medium rows: it is left out on rows 30, 33 and 36.
        e.candidateTitle = original;
        e.candidateYear = original == local ? t.year + 1 : t.year;
        // Every third medium match comes without its IMDb id.
        e.imdbId = row % 3 == 0 ? std::nullopt : imdb;
    } else {
        e.candidateTitle = original;
        e.candidateYear = t.year + 2;
        // The arithmetic gives an id other than the title's own: row 7, Breaking Bad, gets 1396 *
        // 7 + 13 = 9785, with the year 2010 in place of 2008.
        e.tmdbId = t.tmdbId * 7 + 13;
        e.imdbId = std::nullopt;
    }
}

QList<ReviewEntry> makeEntries()
{
    QList<ReviewEntry> out;
    // Row 0 carries this moment and each further row lies 17 h 25 min earlier: row 1 is 2026-03-28
    // 04:50, row 44 is 2026-02-24 23:55. In UTC no clock change shifts the steps.
    const QDateTime latest(QDate(2026, 3, 28), QTime(22, 15), QTimeZone::utc());
    int movie = 0;
    int episode = 0;
    constexpr int movieCount = int(std::size(movieTitles));
    constexpr int episodeCount = int(std::size(episodes));
    // Each row uses up one title and one confidence, so adding a movie or an episode without a
    // letter in confidences does not compile.
    static_assert(movieCount + episodeCount == sizeof confidences - 1);
    for (int row = 0; row < movieCount + episodeCount; ++row) {
        ReviewEntry e;
        // Has to be set before matchCandidate, which branches on it.
        e.confidence = confidenceName(confidences[row]);
        // Newest first, some hours apart.
        e.watchedAt =
            latest.addSecs(-qint64(row) * (17 * 3600 + 25 * 60)).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        e.origin = row % 4 == 3 ? QStringLiteral("manual") : QStringLiteral("player");
        // Even rows take movies and odd rows episodes until the 21 episodes run out after row 41;
        // rows 42 to 44 are then the last three of the 24 movies.
        const bool takeMovie = episode >= episodeCount || (movie < movieCount && row % 2 == 0);
        if (takeMovie) {
            const Title &t = movieTitles[movie];
            e.contentType = QStringLiteral("movie");
            e.title = QString::fromUtf16(t.local);
            e.releaseYear = t.year;
            e.itemId = 2000 + movie;
            e.sourceId = e.itemId * 100;
            matchCandidate(e, t, row);
            ++movie;
        } else {
            const Episode &ep = episodes[episode];
            const Title &t = seriesTitles[ep.series];
            e.contentType = QStringLiteral("series");
            e.title = QString::fromUtf16(t.local);
            e.releaseYear = t.year;
            e.seasonNumber = ep.season;
            e.episodeNumber = ep.episode;
            e.episodeTitle = QString::fromUtf16(ep.title);
            e.itemId = 2100 + ep.series;
            // Episodes of a series share the item id, so season and episode must tell the source
            // ids apart: Ozymandias is 210000 + 5 * 20 + 14 = 210114. Episode numbers have to stay
            // at 20 or below, since episode 21 of season 1 would add the same 41 as episode 1 of
            // season 2.
            e.sourceId = e.itemId * 100 + ep.season * 20 + ep.episode;
            matchCandidate(e, t, row);
            ++episode;
        }
        out.append(e);
    }
    return out;
}
} // namespace

// The first call builds the list; a static local is initialised once even if several threads meet
// here.
const QList<ReviewEntry> &reviewEntries()
{
    static const QList<ReviewEntry> entries = makeEntries();
    return entries;
}

} // namespace telvora::standin::trakt
