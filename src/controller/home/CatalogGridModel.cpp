/*
 * Mirrors a source list as grid cells and appends one extra cell. The row count comes from
 * m_items, not from the live source, so it changes only between a begin and an end call, as Qt's
 * model contract demands. setSource swaps the list inside a reset and connects its signals; the
 * handlers then repeat each change on the cells, adjusting m_items before the end call and
 * signalling the count after it.
 */
#include "controller/home/CatalogGridModel.h"

namespace telvora {

CatalogGridModel::CatalogGridModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void CatalogGridModel::setSource(CatalogItemListModel *source)
{
    if (m_source == source)
        return;
    const int before = count();
    beginResetModel();
    // Cuts all signals from the old list, which may live on and would otherwise keep moving these
    // rows.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_items = _sourceCount();
    _connectSource();
    endResetModel();
    Q_EMIT sourceChanged();
    if (count() != before)
        Q_EMIT countChanged();
}

int CatalogGridModel::_sourceCount() const
{
    return m_source ? m_source->rowCount() : 0;
}

int CatalogGridModel::count() const
{
    // 0 titles give 0 cells, 1 gives 2 and 20 give 21.
    return m_items > 0 ? m_items + 1 : 0;
}

int CatalogGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant CatalogGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    // Rows count from 0, so with 20 titles rows 0 to 19 are cards and row 20 is the tile.
    const bool tile = index.row() == m_items;
    if (role == IsLoadMoreTileRole)
        return tile;
    if (tile || !m_source)
        return QVariant();
    // Title rows have the same number here as in the list, so no offset is needed.
    return m_source->data(m_source->index(index.row()), role);
}

QHash<int, QByteArray> CatalogGridModel::roleNames() const
{
    QHash<int, QByteArray> names = CatalogItemListModel::roles();
    // The number of this role must stay clear of the list's own, as insert replaces the name under
    // an equal key.
    names.insert(IsLoadMoreTileRole, "isLoadMoreTile");
    return names;
}

void CatalogGridModel::_connectSource()
{
    if (!m_source)
        return;
    CatalogItemListModel *source = m_source;

    // Cells for rows that come into an empty list also bring the tile; the
    // last rows that go take it with them.
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // Three titles into an empty list arrive as 0 to 2 and are announced as 0 to 3,
                // four cells with the tile.
                if (m_items == 0)
                    beginInsertRows(QModelIndex(), 0, last - first + 1);
                else
                    beginInsertRows(QModelIndex(), first, last);
            });
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                m_items += last - first + 1;
                endInsertRows();
                Q_EMIT countChanged();
            });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                // With m_items at 3, removing 0 to 2 takes cells 0 to 3; removing only 1 to 2
                // leaves the tile in place.
                if (last - first + 1 == m_items)
                    beginRemoveRows(QModelIndex(), 0, m_items);
                else
                    beginRemoveRows(QModelIndex(), first, last);
            });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        m_items -= last - first + 1;
        endRemoveRows();
        Q_EMIT countChanged();
    });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                Q_EMIT dataChanged(index(topLeft.row()), index(bottomRight.row()), roles);
            });
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        const int before = count();
        // Read only now: when the reset was announced, the list still held its old rows.
        m_items = _sourceCount();
        endResetModel();
        if (count() != before)
            Q_EMIT countChanged();
    });
    // The list never moves or re-sorts rows in place; a layout change is
    // taken as a new list.
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
        m_items = _sourceCount();
        endResetModel();
        Q_EMIT countChanged();
    });
    // QObject sends this from its destructor, when the list part of the source is already gone, so
    // the count is set to 0 without asking it.
    connect(source, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_items = 0;
        endResetModel();
        Q_EMIT countChanged();
    });
}

} // namespace telvora
