#pragma once

#include "controller/catalog/CatalogItemListModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The cells of the home's catalog grid: one per title of the catalog's list,
// in its order, then one more for the tile that tells about paging. An empty
// list has no cells at all (the grid then shows its skeleton, error or empty
// state instead). Every change of the list reaches the views as the same
// change of the cells, so a patched title repaints one card and a further
// page only adds cells. Roles: those of the list, plus `isLoadMoreTile`
// (true only for the last cell). UI thread only.
class CatalogGridModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(telvora::CatalogItemListModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int IsLoadMoreTileRole = Qt::UserRole + 100;

    explicit CatalogGridModel(QObject *parent = nullptr);

    CatalogItemListModel *source() const { return m_source; }
    void setSource(CatalogItemListModel *source);

    int count() const;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sourceChanged();
    void countChanged();

private:
    int _sourceCount() const;
    void _connectSource();

    QPointer<CatalogItemListModel> m_source;
    // The source's count as the views were last told.
    int m_items = 0;
};

} // namespace telvora
