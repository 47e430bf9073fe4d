/*
 * Serves the categories as rows identified by name. setCategories passes the new list to
 * replaceRows with the name as key, so a category whose total changed is still the same row.
 */
#include "controller/catalog/CatalogCategoryListModel.h"

namespace telvora {

CatalogCategoryListModel::CatalogCategoryListModel(QObject *parent)
    : RowListModel(parent)
{
}

QVariant CatalogCategoryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const CatalogCategoryModel &category = m_categories.at(index.row());
    switch (role) {
    case CategoryRole: return QVariant::fromValue(category);
    case Qt::DisplayRole:
    case NameRole: return category.name;
    case TotalRole: return category.total;
    default: return QVariant();
    }
}

QHash<int, QByteArray> CatalogCategoryListModel::roleNames() const
{
    return {{CategoryRole, "category"}, {NameRole, "name"}, {TotalRole, "total"}};
}

void CatalogCategoryListModel::setCategories(const QList<CatalogCategoryModel> &categories)
{
    replaceRows(
        m_categories, categories, [](const CatalogCategoryModel &c) { return c.name; },
        [](const CatalogCategoryModel &, const CatalogCategoryModel &) {
            // The name is the key, so two entries compared here share it, and NameRole and
            // Qt::DisplayRole need no update.
            return QList<int>{CategoryRole, TotalRole};
        });
}

} // namespace telvora
