#include "controller/catalog/CatalogCategoryListModel.h"

#include "controller/catalog/ListRowChanges.h"

namespace telvora {

CatalogCategoryListModel::CatalogCategoryListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int CatalogCategoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_categories.size());
}

QVariant CatalogCategoryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const CatalogCategoryModel &category = m_categories.at(index.row());
    switch (role) {
    case CategoryRole:
        return QVariant::fromValue(category);
    case Qt::DisplayRole:
    case NameRole:
        return category.name;
    case TotalRole:
        return category.total;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CatalogCategoryListModel::roleNames() const
{
    return {{CategoryRole, "category"}, {NameRole, "name"}, {TotalRole, "total"}};
}

void CatalogCategoryListModel::setCategories(const QList<CatalogCategoryModel> &categories)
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
        this, m_categories, categories, [](const CatalogCategoryModel &c) { return c.name; },
        [](const CatalogCategoryModel &, const CatalogCategoryModel &) {
            return QList<int>{CategoryRole, TotalRole};
        },
        notify);
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace telvora
