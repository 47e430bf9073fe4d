/*
 * Turns catalog values into the short texts, flags and scroll positions of cards and rows. The
 * free functions hold the rules and work on typed values. The static methods at the end unwrap a
 * QVariant from QML and forward to them, answering with an empty string or false when no usable
 * value comes out.
 */
#include "controller/account/AccountOverlayRules.h"

#include "model/catalog/OptionalVariant.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

namespace telvora::account_overlay {

QString typeLabel(const QString &contentType)
{
    if (contentType == QLatin1String("movie"))
        return QStringLiteral("Filme");
    if (contentType == QLatin1String("series"))
        return QStringLiteral("Serie");
    if (contentType == QLatin1String("live"))
        return QStringLiteral("TV");
    return QStringLiteral("Catalogo");
}

QString kindLine(const CatalogItemModel &item)
{
    // Trimming serves only the blank test; the category is returned with its own spacing.
    if (item.categoryName && !item.categoryName->trimmed().isEmpty())
        return *item.categoryName;
    return typeLabel(item.contentType);
}

QString historySubtitle(const HistoryEntryModel &entry)
{
    if (entry.item.contentType == QLatin1String("series"))
        return entry.source.displayTitle();
    return kindLine(entry.item);
}

QString dateLabel(const QString &text)
{
    // Date, then optionally a time (minutes, seconds and a fraction) and a
    // zone: "Z" or an offset of hours and minutes.
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,]\d+)?)?)"
                       R"((?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return text;
    // The pattern checks only the digits' layout, so a day such as 2024-02-30 gets this far and is
    // turned down by QDate.
    QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return text;
    if (m.hasCaptured(4)) {
        // Seconds default to 0 and a fraction is matched but dropped. An hour of 24 or a second of
        // 60 makes the time invalid, and the text comes back as it was.
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(),
                         m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (!time.isValid())
            return text;
        // Only a signed offset can move the date; with "Z" the written date is already the UTC
        // one.
        if (m.hasCaptured(8)) {
            const int hours = m.captured(9).toInt();
            const int minutes = m.hasCaptured(10) ? m.captured(10).toInt() : 0;
            if (hours > 23 || minutes > 59)
                return text;
            const int sign = m.captured(8) == QLatin1String("-") ? -1 : 1;
            const int offsetSeconds = sign * (hours * 3600 + minutes * 60);
            // UTC is local time minus the offset: 2024-03-01T01:30+02:00 goes back 7200 seconds to
            // 23:30 the day before, giving 29/02/2024.
            date = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds).date();
        }
    }
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

QString ratingText(std::optional<double> rating)
{
    return rating ? QString::number(*rating, 'f', 1) : QString();
}

bool showsWatchedBadge(const CatalogItemModel &item)
{
    return item.isWatched && item.contentType != QLatin1String("live");
}

double scrollTarget(double offset, int direction, double viewport, double maxOffset)
{
    // The inner max keeps the upper bound at 0 or above, as std::clamp needs ordered bounds. With
    // offset 900, direction 1, viewport 800 and maxOffset 1500, the sum of 1700 is cut to 1500.
    return std::clamp(offset + direction * viewport, 0.0, std::max(0.0, maxOffset));
}

} // namespace telvora::account_overlay

namespace telvora {

QString AccountOverlayRules::kindLine(const QVariant &item)
{
    const auto value = variantValue<CatalogItemModel>(item);
    return value ? account_overlay::kindLine(*value) : QString();
}

QString AccountOverlayRules::ratingText(const QVariant &rating)
{
    bool isNumber = false;
    const double value = rating.toDouble(&isNumber);
    // A rating of 0 still counts and gives "0.0"; undefined, null or text that is not a number
    // gives an empty string.
    return account_overlay::ratingText(
        rating.isValid() && !rating.isNull() && isNumber ? std::optional<double>(value) : std::nullopt);
}

bool AccountOverlayRules::showsWatchedBadge(const QVariant &item)
{
    const auto value = variantValue<CatalogItemModel>(item);
    return value && account_overlay::showsWatchedBadge(*value);
}

double AccountOverlayRules::scrollTarget(double offset, int direction, double viewport, double maxOffset)
{
    return account_overlay::scrollTarget(offset, direction, viewport, maxOffset);
}

} // namespace telvora
