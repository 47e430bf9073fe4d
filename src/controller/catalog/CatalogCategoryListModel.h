#pragma once

#include "model/catalog/CatalogCategoryModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The categories of the catalog's current content type, for the category
// strip. Filled by the catalog controller; a changed count repaints one chip.
class CatalogCategoryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the catalog controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        CategoryRole = Qt::UserRole + 1, // the whole CatalogCategoryModel
        NameRole,
        TotalRole,
    };
    Q_ENUM(Role)

    explicit CatalogCategoryListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_categories.size()); }
    const QList<CatalogCategoryModel> &categories() const { return m_categories; }
    void setCategories(const QList<CatalogCategoryModel> &categories);

Q_SIGNALS:
    void countChanged();

private:
    QList<CatalogCategoryModel> m_categories;
};

} // namespace telvora
