#pragma once

#include "controller/discovery/PopularCardSize.h"
#include "model/catalog/PopularSectionModel.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace telvora::popular_cards {

// What a popular card shows of its title. Pure.

// The address the card's image loads: a medium card the poster, else the
// backdrop; a large or small card the backdrop, else the poster. Only an
// absolute http or https address is loaded (displayImageUrl); anything else,
// a server-sent file: or qrc: address included, gives none and the card
// shows its fallback.
QUrl imageSource(const PopularItemModel &item, PopularCardSize::Size size);
// The catalog's title when it has one, else TMDB's.
QString title(const PopularItemModel &item);
// The meta line: the release year when there is one; "Serie" for a series,
// else "Filme"; "TMDb " and the rating with one decimal when rated.
QStringList metaTexts(const PopularItemModel &item);
// "#" and the rank order plus 1.
QString rankText(const PopularItemModel &item);
// Empty without one.
QString overview(const PopularItemModel &item);

} // namespace telvora::popular_cards
