/*
 * Turns a popular item into the texts and image address a card shows, without keeping any state.
 */
#include "controller/discovery/PopularCardRules.h"

#include "model/ImageUrl.h"

namespace telvora::popular_cards {

QUrl imageSource(const PopularItemModel &item, PopularCardSize::Size size)
{
    const std::optional<QString> &first = size == PopularCardSize::Medium ? item.posterUrl : item.backdropUrl;
    const std::optional<QString> &second = size == PopularCardSize::Medium ? item.backdropUrl
                                                                           : item.posterUrl;
    // An empty first address counts as missing: a medium card with an empty posterUrl falls back
    // to backdropUrl.
    const std::optional<QString> &chosen = first && !first->isEmpty() ? first : second;
    return chosen ? displayImageUrl(*chosen) : QUrl();
}

QString title(const PopularItemModel &item)
{
    return item.displayTitle();
}

QStringList metaTexts(const PopularItemModel &item)
{
    // A series from 2021 rated 8 gives "2021", "Serie", "TMDb 8.0"; without year and rating only
    // the type remains, so the list is never empty.
    QStringList texts;
    if (item.releaseYear)
        texts.append(QString::number(*item.releaseYear));
    texts.append(item.contentType == QLatin1String("series") ? QStringLiteral("Serie")
                                                             : QStringLiteral("Filme"));
    if (item.rating)
        texts.append(QStringLiteral("TMDb ") + QString::number(*item.rating, 'f', 1));
    return texts;
}

QString rankText(const PopularItemModel &item)
{
    // rankOrder counts from zero, so 0 shows as "#1".
    return QStringLiteral("#") + QString::number(item.rankOrder + 1);
}

QString overview(const PopularItemModel &item)
{
    return item.overview.value_or(QString());
}

} // namespace telvora::popular_cards
