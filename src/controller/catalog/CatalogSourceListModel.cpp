/*
 * Exposes a list of sources to QML, one row each. roleValue() is the single mapping from a role to
 * a field: data() answers views with it, and setSources() compares old and new sources with it, so
 * what a view reads and what counts as changed stay in step. A new list goes in through
 * replaceRows(), which is given the row's id and the changed roles from here.
 */
#include "controller/catalog/CatalogSourceListModel.h"

#include "controller/title/CatalogDetailSelectionController.h"
namespace telvora {

CatalogSourceListModel::CatalogSourceListModel(QObject *parent)
    : RowListModel(parent)
{
}

QVariant CatalogSourceListModel::roleValue(const CatalogSourceModel &source, int role)
{
    switch (role) {
    case SourceRole: return QVariant::fromValue(source);
    case SourceIdRole: return source.id;
    case ItemIdRole: return source.itemId;
    case SourceLabelRole: return CatalogDetailSelectionController::sourceLabel(source);
    case Qt::DisplayRole:
    case RawTitleRole: return source.rawTitle;
    case GroupTitleRole: return optionalVariant(source.groupTitle);
    // An absent logo reads as an empty text instead of going through optionalVariant() like the
    // group title above; the thumbnail address is treated the same way.
    case LogoUrlRole: return source.logoUrl.value_or(QString());
    case StreamUrlRole: return source.streamUrl;
    case SeasonNumberRole: return optionalVariant(source.seasonNumber);
    case EpisodeNumberRole: return optionalVariant(source.episodeNumber);
    case EpisodeTitleRole: return optionalVariant(source.episodeTitle);
    case ThumbnailUrlRole: return source.thumbnailUrl.value_or(QString());
    case ThumbnailSourceRole: return optionalVariant(source.thumbnailSource);
    case OverviewRole: return optionalVariant(source.overview);
    case AirDateRole: return optionalVariant(source.airDate);
    case RuntimeRole: return optionalVariant(source.runtime);
    case TmdbEpisodeIdRole: return optionalVariant(source.tmdbEpisodeId);
    case TmdbRatingRole: return optionalVariant(source.tmdbRating);
    case PositionSecondsRole: return optionalVariant(source.positionSeconds);
    case DurationSecondsRole: return optionalVariant(source.durationSeconds);
    case ProgressPercentRole: return optionalVariant(source.progressPercent);
    case CompletedAtRole: return optionalVariant(source.completedAt);
    case LastPlayedAtRole: return optionalVariant(source.lastPlayedAt);
    case IsWatchedRole: return source.isWatched;
    case IsActiveRole: return source.isActive;
    case FirstSeenAtRole: return optionalVariant(source.firstSeenAt);
    default: return QVariant();
    }
}

QVariant CatalogSourceListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an invalid index, one of another model and one with a parent, so the row can be
    // used on the flat list without a further test.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    return roleValue(m_sources.at(index.row()), role);
}

QHash<int, QByteArray> CatalogSourceListModel::roleNames() const
{
    // This map replaces the default names instead of adding to them, so Qt::DisplayRole has no
    // name in QML; delegates get the same text as rawTitle.
    return {
        {SourceRole, "source"},
        {SourceIdRole, "sourceId"},
        {ItemIdRole, "itemId"},
        {SourceLabelRole, "sourceLabel"},
        {RawTitleRole, "rawTitle"},
        {GroupTitleRole, "groupTitle"},
        {LogoUrlRole, "logoUrl"},
        {StreamUrlRole, "streamUrl"},
        {SeasonNumberRole, "seasonNumber"},
        {EpisodeNumberRole, "episodeNumber"},
        {EpisodeTitleRole, "episodeTitle"},
        {ThumbnailUrlRole, "thumbnailUrl"},
        {ThumbnailSourceRole, "thumbnailSource"},
        {OverviewRole, "overview"},
        {AirDateRole, "airDate"},
        {RuntimeRole, "runtime"},
        {TmdbEpisodeIdRole, "tmdbEpisodeId"},
        {TmdbRatingRole, "tmdbRating"},
        {PositionSecondsRole, "positionSeconds"},
        {DurationSecondsRole, "durationSeconds"},
        {ProgressPercentRole, "progressPercent"},
        {CompletedAtRole, "completedAt"},
        {LastPlayedAtRole, "lastPlayedAt"},
        {IsWatchedRole, "isWatched"},
        {IsActiveRole, "isActive"},
        {FirstSeenAtRole, "firstSeenAt"},
    };
}

void CatalogSourceListModel::setSources(const QList<CatalogSourceModel> &sources)
{
    const auto changedRoles = [](const CatalogSourceModel &a, const CatalogSourceModel &b) {
        // The whole source is listed without a comparison, so the result is never empty, even for
        // two equal sources.
        QList<int> roles{SourceRole};
        // Walks the enum by number: the roles must stay consecutive, and one added after
        // FirstSeenAtRole is compared only if this bound moves with it.
        for (int role = SourceIdRole; role <= FirstSeenAtRole; ++role) {
            if (roleValue(a, role) != roleValue(b, role))
                roles.append(role);
        }
        // Qt::DisplayRole lies outside the range above but shares its value with RawTitleRole, so
        // a new raw title reports both.
        if (a.rawTitle != b.rawTitle)
            roles.append(Qt::DisplayRole);
        return roles;
    };
    replaceRows(
        m_sources, sources, [](const CatalogSourceModel &source) { return source.id; }, changedRoles);
}

QVariant CatalogSourceListModel::get(int row) const
{
    // Tested first because QList::at() needs a row in range; with an empty list every row is
    // refused.
    if (row < 0 || row >= m_sources.size())
        return QVariant();
    return QVariant::fromValue(m_sources.at(row));
}

} // namespace telvora
