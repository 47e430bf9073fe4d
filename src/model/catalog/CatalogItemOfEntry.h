#pragma once

#include "model/catalog/CatalogItemModel.h"

namespace telvora {

// The catalog title that a popular or trending entry matched, as the title
// page opens it: the entry's own facts, one source, not watched, not a
// favorite, no category, progress or dates. `Entry` has the fields itemId,
// contentType, releaseYear, tmdbId, rating, posterUrl and backdropUrl.
template<typename Entry>
CatalogItemModel catalogItemOfEntry(const Entry &entry, const QString &title)
{
    CatalogItemModel c;
    c.id = entry.itemId;
    c.contentType = entry.contentType;
    c.title = title;
    c.releaseYear = entry.releaseYear;
    c.tmdbId = entry.tmdbId;
    c.tmdbRating = entry.rating;
    c.posterUrl = entry.posterUrl;
    c.backdropUrl = entry.backdropUrl;
    c.ambiguityStatus = QStringLiteral("normal");
    c.sourceCount = 1;
    c.isWatched = false;
    c.isFavorite = false;
    return c;
}

} // namespace telvora
