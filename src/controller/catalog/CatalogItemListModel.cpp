/*
 * Holds a list of titles and serves them to views by role. roleValue is the single mapping from
 * role to value: data answers with it and setItems compares old and new titles through it, so a
 * role is reported as changed when a view would read a different value. setItems leaves the row
 * changes to the base class's replaceRows, giving it the title id as a row's identity.
 */
#include "controller/catalog/CatalogItemListModel.h"

namespace telvora {

CatalogItemListModel::CatalogItemListModel(QObject *parent)
    : RowListModel(parent)
{
}

QVariant CatalogItemListModel::roleValue(const CatalogItemModel &item, int role)
{
    switch (role) {
    case ItemRole: return QVariant::fromValue(item);
    case ItemIdRole: return item.id;
    case ContentTypeRole: return item.contentType;
    case Qt::DisplayRole:
    case TitleRole: return item.title;
    case ReleaseYearRole: return optionalVariant(item.releaseYear);
    case TmdbIdRole: return optionalVariant(item.tmdbId);
    case TmdbRatingRole: return optionalVariant(item.tmdbRating);
    case PosterUrlRole: return item.posterUrl.value_or(QString());
    case BackdropUrlRole: return item.backdropUrl.value_or(QString());
    case CategoryNameRole: return item.categoryName.value_or(QString());
    case AmbiguityStatusRole: return item.ambiguityStatus;
    case SourceCountRole: return item.sourceCount;
    case FirstSeenAtRole: return optionalVariant(item.firstSeenAt);
    case ProgressPercentRole: return optionalVariant(item.progressPercent);
    case CompletedAtRole: return optionalVariant(item.completedAt);
    case IsWatchedRole: return item.isWatched;
    case IsFavoriteRole: return item.isFavorite;
    default: return QVariant();
    }
}

QVariant CatalogItemListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, out-of-range and child indexes, so the row is within m_items below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    return roleValue(m_items.at(index.row()), role);
}

QHash<int, QByteArray> CatalogItemListModel::roles()
{
    // roleValue also answers Qt::DisplayRole, but it has no name here; QML delegates read title
    // instead.
    return {
        {ItemRole, "item"},
        {ItemIdRole, "itemId"},
        {ContentTypeRole, "contentType"},
        {TitleRole, "title"},
        {ReleaseYearRole, "releaseYear"},
        {TmdbIdRole, "tmdbId"},
        {TmdbRatingRole, "tmdbRating"},
        {PosterUrlRole, "posterUrl"},
        {BackdropUrlRole, "backdropUrl"},
        {CategoryNameRole, "categoryName"},
        {AmbiguityStatusRole, "ambiguityStatus"},
        {SourceCountRole, "sourceCount"},
        {FirstSeenAtRole, "firstSeenAt"},
        {ProgressPercentRole, "progressPercent"},
        {CompletedAtRole, "completedAt"},
        {IsWatchedRole, "isWatched"},
        {IsFavoriteRole, "isFavorite"},
    };
}

void CatalogItemListModel::setItems(const QList<CatalogItemModel> &items)
{
    const auto changedRoles = [](const CatalogItemModel &a, const CatalogItemModel &b) {
        // Listed without a comparison, because it carries the whole title and so changes with any
        // field.
        QList<int> roles{ItemRole};
        // Relies on the enum's values being consecutive with IsFavoriteRole last; a role added
        // after it would never be compared.
        for (int role = ItemIdRole; role <= IsFavoriteRole; ++role) {
            if (roleValue(a, role) != roleValue(b, role))
                roles.append(role);
        }
        // Qt::DisplayRole lies outside the loop's range, so it needs its own test. A new title
        // text alone gives ItemRole, TitleRole and Qt::DisplayRole.
        if (a.title != b.title)
            roles.append(Qt::DisplayRole);
        return roles;
    };
    replaceRows(
        m_items, items, [](const CatalogItemModel &item) { return item.id; }, changedRoles);
}

QVariant CatalogItemListModel::get(int row) const
{
    if (row < 0 || row >= m_items.size())
        return QVariant();
    return QVariant::fromValue(m_items.at(row));
}

int CatalogItemListModel::indexOfId(qint64 itemId) const
{
    // A linear scan, so its cost grows with the number of loaded titles.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == itemId)
            return int(i);
    }
    return -1;
}

} // namespace telvora
