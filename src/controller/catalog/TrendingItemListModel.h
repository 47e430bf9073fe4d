#pragma once

#include "controller/catalog/RowListModel.h"
#include "model/catalog/TrendingItemModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The titles of the home's trending banner. Filled by the home controller
// when its trending request answers.
class TrendingItemListModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the home controller")

public:
    enum Role {
        TrendingItemRole = Qt::UserRole + 1, // the whole TrendingItemModel
        CatalogItemRole,                     // the CatalogItemModel it opens
        PeriodRole,
        PeriodLabelRole,
        ItemIdRole,
        ContentTypeRole,
        TitleRole,
        CatalogTitleRole,
        TmdbIdRole,
        RatingRole,
        ReleaseYearRole,
        PosterUrlRole,
        BackdropUrlRole,
    };
    Q_ENUM(Role)

    explicit TrendingItemListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const override { return int(m_items.size()); }
    const QList<TrendingItemModel> &items() const { return m_items; }
    void setItems(const QList<TrendingItemModel> &items);

    // The title at `row` (undefined in QML when out of range).
    Q_INVOKABLE QVariant get(int row) const;

private:
    QList<TrendingItemModel> m_items;
};

} // namespace telvora
