#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace telvora::standin::trakt {

// One row a profile's first finished import leaves for review: a title of
// the profile's own history and what the simulated Trakt matched it with.
struct ReviewEntry {
    QString contentType; // "movie" or "series" (an episode of it)
    QString title;
    int releaseYear = 0;
    std::optional<int> seasonNumber; // episodes only
    std::optional<int> episodeNumber;
    std::optional<QString> episodeTitle;
    QString watchedAt; // "YYYY-MM-DD HH:MM"
    QString origin;    // "player" or "manual"
    qint64 itemId = 0;
    qint64 sourceId = 0;

    QString candidateTitle;
    int candidateYear = 0;
    qint64 tmdbId = 0;
    std::optional<QString> imdbId;
    QString confidence; // "high", "medium" or "low"
};

// The 45 rows every profile gets, the same each time, in their order:
// movies and episodes alternate; 20 "high", 15 "medium" and 10 "low"
// candidates, placed so that in pages of 20 the first page mixes high and
// other rows, the second holds none that is high and the third (rows 41-45)
// holds high ones.
const QList<ReviewEntry> &reviewEntries();

} // namespace telvora::standin::trakt
