#include "controller/catalog/PopularSectionListModel.h"

#include "controller/catalog/ListRowChanges.h"

#include <QVariantList>

namespace telvora {

PopularSectionListModel::PopularSectionListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int PopularSectionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sections.size());
}

QVariant PopularSectionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const PopularSectionModel &section = m_sections.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return section.title;
    case SubtitleRole:
        return section.subtitle;
    case IconRole:
        return section.icon;
    case ItemsRole: {
        QVariantList items;
        items.reserve(section.items.size());
        for (const PopularItemModel &item : section.items)
            items.append(QVariant::fromValue(item));
        return items;
    }
    case ItemCountRole:
        return int(section.items.size());
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> PopularSectionListModel::roleNames() const
{
    return {
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {IconRole, "icon"},
        {ItemsRole, "items"},
        {ItemCountRole, "itemCount"},
    };
}

void PopularSectionListModel::setSections(const QList<PopularSectionModel> &sections)
{
    const int before = count();
    const RowNotifications notify{
        [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); },
        [this] { endInsertRows(); },
        [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); },
        [this] { endRemoveRows(); },
        [this] { beginResetModel(); },
        [this] { endResetModel(); },
    };
    replaceRows(
        this, m_sections, sections, [](const PopularSectionModel &s) { return s.title; },
        [](const PopularSectionModel &, const PopularSectionModel &) { return QList<int>(); }, notify);
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace telvora
