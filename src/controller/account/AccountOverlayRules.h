#pragma once

#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/HistoryEntryModel.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace telvora {

// What the favorites and history overlays write on their cards and tiles,
// and where their rows scroll to. Pure functions; QML reaches the ones it
// needs through the AccountOverlayRules singleton below.
namespace account_overlay {

// Duration of a row's scroll by one viewport, in ms.
inline constexpr int rowScrollMs = 280;

// The word for a content type: "Filme", "Serie", "TV", else "Catalogo".
QString typeLabel(const QString &contentType);
// A card's second line: the title's category when it has one (not blank),
// else the word for its type.
QString kindLine(const CatalogItemModel &item);
// A history tile's line under the title: an episode's code and title for a
// series (the source's displayTitle), the kind line for anything else.
QString historySubtitle(const HistoryEntryModel &entry);
// A completion time as DD/MM/YYYY. The text is read as an ISO-8601 date,
// optionally followed ("T" or a blank) by a time and a zone: without a zone
// the date is the one written (local time, taken as it stands), with "Z" or
// an offset it is the UTC date of that instant. A text that does not parse
// comes back unchanged.
QString dateLabel(const QString &text);
// A TMDB rating with one decimal; empty for none.
QString ratingText(std::optional<double> rating);
// Whether a card shows its watched mark: watched, and not a live channel.
bool showsWatchedBadge(const CatalogItemModel &item);
// Where a row scrolled by one viewport in `direction` (-1 or +1) goes:
// `offset` + direction x `viewport`, within 0..maxOffset.
double scrollTarget(double offset, int direction, double viewport, double maxOffset);

} // namespace account_overlay

// The rules above for the overlays' QML; items are CatalogItemModel values.
class AccountOverlayRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int rowScrollMs READ rowScrollMs CONSTANT)

public:
    using QObject::QObject;

    static int rowScrollMs() { return account_overlay::rowScrollMs; }

    Q_INVOKABLE static QString kindLine(const QVariant &item);
    // A rating as a number, or undefined/null for none.
    Q_INVOKABLE static QString ratingText(const QVariant &rating);
    Q_INVOKABLE static bool showsWatchedBadge(const QVariant &item);
    Q_INVOKABLE static double scrollTarget(double offset, int direction, double viewport, double maxOffset);
};

} // namespace telvora
