#include "controller/title/CarouselRowModel.h"

#include <utility>

namespace telvora {

CarouselRowModel::CarouselRowModel(DetailRowModel *cards, QVariantMap blank, int placeholderCount,
                                   QObject *parent)
    : RowListModel(parent)
    , m_cards(cards)
    , m_blank(std::move(blank))
    , m_placeholderCount(placeholderCount)
    , m_showsPlaceholders(cards->count() == 0)
{
    // The list only ever resets, inserts one block, removes one block or
    // changes values in place (RowListModel::replaceRows).
    connect(cards, &QAbstractItemModel::modelAboutToBeReset, this, &CarouselRowModel::_beginSwap);
    connect(cards, &QAbstractItemModel::modelReset, this, &CarouselRowModel::_endChange);
    connect(cards, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) {
                if (m_showsPlaceholders) {
                    _beginSwap();
                    return;
                }
                m_countBefore = count();
                beginInsertRows(QModelIndex(), first, last);
            });
    connect(cards, &QAbstractItemModel::rowsInserted, this, &CarouselRowModel::_endChange);
    connect(cards, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                // The list's count still includes the rows about to go. With 5 cards, removing
                // rows 0 to 4 gives 4 - 0 + 1 = 5 and swaps in the placeholders; removing rows 1
                // to 2 gives 2 and is passed on as a removal.
                if (last - first + 1 == m_cards->count()) {
                    _beginSwap();
                    return;
                }
                m_countBefore = count();
                beginRemoveRows(QModelIndex(), first, last);
            });
    connect(cards, &QAbstractItemModel::rowsRemoved, this, &CarouselRowModel::_endChange);
    connect(cards, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                if (!m_showsPlaceholders)
                    Q_EMIT dataChanged(index(from.row()), index(to.row()), roles);
            });
}

void CarouselRowModel::_beginSwap()
{
    m_countBefore = count();
    beginResetModel();
    m_swapping = true;
}

void CarouselRowModel::_endChange()
{
    const bool placeholdersBefore = m_showsPlaceholders;
    // Updated before the end call, since views read count() and data() again from within it and
    // must get the new kind of rows.
    m_showsPlaceholders = m_cards->count() == 0;
    if (m_swapping) {
        m_swapping = false;
        endResetModel();
    } else if (count() > m_countBefore) {
        endInsertRows();
    } else {
        endRemoveRows();
    }
    // Going from 4 placeholders to 4 cards leaves the count equal, so showsPlaceholdersChanged
    // alone is emitted.
    if (count() != m_countBefore)
        Q_EMIT countChanged();
    if (m_showsPlaceholders != placeholdersBefore)
        Q_EMIT showsPlaceholdersChanged();
}

int CarouselRowModel::count() const
{
    if (!m_cards)
        return 0;
    return m_showsPlaceholders ? m_placeholderCount : m_cards->count();
}

QVariant CarouselRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == placeholderRole)
        return m_showsPlaceholders;
    if (!m_showsPlaceholders)
        return m_cards->data(m_cards->index(index.row()), role);
    // Blank values are keyed by role name, so the role number is translated through the list's own
    // names; an unknown role gives an invalid value.
    const QByteArray name = m_cards->roleNames().value(role);
    return name.isEmpty() ? QVariant() : m_blank.value(QString::fromLatin1(name));
}

QHash<int, QByteArray> CarouselRowModel::roleNames() const
{
    QHash<int, QByteArray> names = m_cards ? m_cards->roleNames() : QHash<int, QByteArray>();
    names.insert(placeholderRole, "placeholder");
    return names;
}

} // namespace telvora
