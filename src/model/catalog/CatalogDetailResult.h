#pragma once

#include <QObject>

namespace telvora {

// What the title page's route completes with when the page closes itself:
// whether the title is a favorite now. Its openers patch that into their
// lists; a route that completes with no value (the page's "Inicio", its
// loading and error views, a similar title opened in its place) carries none.
struct CatalogDetailResult {
    Q_GADGET
    Q_PROPERTY(bool isFavorite MEMBER isFavorite)

public:
    bool isFavorite = false;

    bool operator==(const CatalogDetailResult &other) const = default;
};

} // namespace telvora
