/*
 * Serves shelves to the views as rows, with each shelf's titles as one list value inside its row.
 * setSections takes a whole new list and leaves the comparison with the old one to replaceRows.
 */
#include "controller/catalog/PopularSectionListModel.h"

#include <QVariantList>

namespace telvora {

PopularSectionListModel::PopularSectionListModel(QObject *parent)
    : RowListModel(parent)
{
}

QVariant PopularSectionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const PopularSectionModel &section = m_sections.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return section.title;
    case SubtitleRole: return section.subtitle;
    case IconRole: return section.icon;
    case ItemsRole: {
        QVariantList items;
        items.reserve(section.items.size());
        for (const PopularItemModel &item : section.items)
            items.append(QVariant::fromValue(item));
        return items;
    }
    case ItemCountRole: return int(section.items.size());
    default: return QVariant();
    }
}

QHash<int, QByteArray> PopularSectionListModel::roleNames() const
{
    return {
        {TitleRole, "title"}, {SubtitleRole, "subtitle"},   {IconRole, "icon"},
        {ItemsRole, "items"}, {ItemCountRole, "itemCount"},
    };
}

void PopularSectionListModel::setSections(const QList<PopularSectionModel> &sections)
{
    // The title is a shelf's key. Titles A, B followed by A, B, C insert row 2; A, B followed by
    // A, C reset the model. An empty role list makes Qt treat every role of a changed row as
    // changed.
    replaceRows(
        m_sections, sections, [](const PopularSectionModel &s) { return s.title; },
        [](const PopularSectionModel &, const PopularSectionModel &) { return QList<int>(); });
}

} // namespace telvora
