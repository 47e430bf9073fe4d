/*
 * Parses one row of the watch history and builds the title shown for its source.
 * HistoryEntryModel::fromJson hands each nested object to that type's own parser.
 */
#include "model/catalog/HistoryEntryModel.h"

#include "model/JsonReader.h"

namespace telvora {

namespace {
// Pads on the left but does not cut: 5 gives "05" and 103 stays "103".
QString twoDigits(qint64 n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}
} // namespace

HistorySourceModel HistorySourceModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("HistorySourceModel"));
    // These results are dropped; the reads only check the types of keys that no field keeps.
    r.optionalDouble(QStringLiteral("id"));
    r.optionalString(QStringLiteral("group_title"));
    r.optionalString(QStringLiteral("logo_url"));

    HistorySourceModel m;
    m.rawTitle = r.stringOr(QStringLiteral("raw_title"));
    m.seasonNumber = r.optionalInt(QStringLiteral("season_number"));
    m.episodeNumber = r.optionalInt(QStringLiteral("episode_number"));
    m.episodeTitle = r.optionalString(QStringLiteral("episode_title"));
    return m;
}

QString HistorySourceModel::displayTitle() const
{
    // Tests presence, so season 0 still takes the episode form and shows as "T00".
    if (!seasonNumber || !episodeNumber)
        return rawTitle;
    // A title made only of spaces counts as missing, but a usable one is shown untrimmed.
    const bool hasEpisodeTitle = episodeTitle && !episodeTitle->trimmed().isEmpty();
    return QStringLiteral("T") + twoDigits(*seasonNumber) + QStringLiteral(":E") + twoDigits(*episodeNumber)
        + QStringLiteral(" - ") + (hasEpisodeTitle ? *episodeTitle : rawTitle);
}

HistoryEntryModel HistoryEntryModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("HistoryEntryModel"));
    HistoryEntryModel m;
    m.progress = PlaybackProgressModel::fromJson(r.requiredObject(QStringLiteral("progress")));
    m.item = CatalogItemModel::fromJson(r.requiredObject(QStringLiteral("item")));
    // A missing source is parsed as an empty object, so HistorySourceModel::fromJson must not
    // require any key.
    m.source = HistorySourceModel::fromJson(
        r.optionalObject(QStringLiteral("source")).value_or(QJsonObject()));
    return m;
}

} // namespace telvora
