#pragma once

#include "controller/catalog/RowListModel.h"
#include "model/catalog/CatalogItemModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// A list of catalog titles as views show it (the catalog grid, the
// continue-watching row). The owning controller replaces the whole list with
// setItems; the model works out what changed, so a patched poster or favorite
// repaints one card, a further page is an insertion and only an unrelated
// list resets the view. UI thread only; owned by its controller.
class CatalogItemListModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists of titles are filled by their controllers")

public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // the whole CatalogItemModel
        ItemIdRole,
        ContentTypeRole,
        TitleRole,
        ReleaseYearRole,
        TmdbIdRole,
        TmdbRatingRole,
        PosterUrlRole,
        BackdropUrlRole,
        CategoryNameRole,
        AmbiguityStatusRole,
        SourceCountRole,
        FirstSeenAtRole,
        ProgressPercentRole,
        CompletedAtRole,
        IsWatchedRole,
        IsFavoriteRole,
    };
    Q_ENUM(Role)

    explicit CatalogItemListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return roles(); }
    // The role names, for views of models built over this one.
    static QHash<int, QByteArray> roles();

    int count() const override { return int(m_items.size()); }
    const QList<CatalogItemModel> &items() const { return m_items; }
    void setItems(const QList<CatalogItemModel> &items);

    // The title at `row` (undefined in QML when out of range).
    Q_INVOKABLE QVariant get(int row) const;
    // The first row holding the title, or -1.
    Q_INVOKABLE int indexOfId(qint64 itemId) const;

    static QVariant roleValue(const CatalogItemModel &item, int role);

private:
    QList<CatalogItemModel> m_items;
};

} // namespace telvora
