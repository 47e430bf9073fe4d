#pragma once

#include "controller/catalog/RowListModel.h"
#include "model/catalog/CatalogCategoryModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The categories of the catalog's current content type, for the category
// strip. Filled by the catalog controller; a changed count repaints one chip.
class CatalogCategoryListModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the catalog controller")

public:
    enum Role {
        CategoryRole = Qt::UserRole + 1, // the whole CatalogCategoryModel
        NameRole,
        TotalRole,
    };
    Q_ENUM(Role)

    explicit CatalogCategoryListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const override { return int(m_categories.size()); }
    const QList<CatalogCategoryModel> &categories() const { return m_categories; }
    void setCategories(const QList<CatalogCategoryModel> &categories);

private:
    QList<CatalogCategoryModel> m_categories;
};

} // namespace telvora
