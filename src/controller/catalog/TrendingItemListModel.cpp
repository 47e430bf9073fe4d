/*
 * Holds the trending titles and answers the views' reads, role by role through data or as a whole
 * item through get. setItems swaps in a complete list, and replaceRows works out which rows the
 * views must be told about.
 */
#include "controller/catalog/TrendingItemListModel.h"

namespace telvora {

TrendingItemListModel::TrendingItemListModel(QObject *parent)
    : RowListModel(parent)
{
}

QVariant TrendingItemListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index without a row, one past the end or one from another model, so the at()
    // below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const TrendingItemModel &item = m_items.at(index.row());
    switch (role) {
    case TrendingItemRole: return QVariant::fromValue(item);
    case CatalogItemRole: return QVariant::fromValue(item.toCatalogItem());
    case PeriodRole: return item.period;
    case PeriodLabelRole: return item.periodLabel();
    case ItemIdRole: return item.itemId;
    case ContentTypeRole: return item.contentType;
    case Qt::DisplayRole:
    case TitleRole: return item.title;
    case CatalogTitleRole: return item.catalogTitle;
    case TmdbIdRole: return item.tmdbId;
    case RatingRole: return optionalVariant(item.rating);
    case ReleaseYearRole: return optionalVariant(item.releaseYear);
    case PosterUrlRole: return item.posterUrl.value_or(QString());
    case BackdropUrlRole: return item.backdropUrl.value_or(QString());
    default: return QVariant();
    }
}

QHash<int, QByteArray> TrendingItemListModel::roleNames() const
{
    // Replaces Qt's default names, so a QML delegate reads the text as title; Qt::DisplayRole
    // still answers but has no name here.
    return {
        {TrendingItemRole, "trendingItem"},
        {CatalogItemRole, "catalogItem"},
        {PeriodRole, "period"},
        {PeriodLabelRole, "periodLabel"},
        {ItemIdRole, "itemId"},
        {ContentTypeRole, "contentType"},
        {TitleRole, "title"},
        {CatalogTitleRole, "catalogTitle"},
        {TmdbIdRole, "tmdbId"},
        {RatingRole, "rating"},
        {ReleaseYearRole, "releaseYear"},
        {PosterUrlRole, "posterUrl"},
        {BackdropUrlRole, "backdropUrl"},
    };
}

// Rows are matched by itemId. Ids 7, 8, 9 followed by 8, 9 share a suffix of two, so only row 0 is
// removed; 7, 8 followed by 8, 7 share nothing and reset the model. A kept row with equal values
// sends no signal.
void TrendingItemListModel::setItems(const QList<TrendingItemModel> &items)
{
    // A new answer is a new banner: every kept row is told as a whole.
    replaceRows(
        m_items, items, [](const TrendingItemModel &item) { return item.itemId; },
        [](const TrendingItemModel &, const TrendingItemModel &) { return QList<int>(); });
}

QVariant TrendingItemListModel::get(int row) const
{
    if (row < 0 || row >= m_items.size())
        return QVariant();
    return QVariant::fromValue(m_items.at(row));
}

} // namespace telvora
