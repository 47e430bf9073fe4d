#pragma once

#include "controller/catalog/RowListModel.h"
#include "model/catalog/HistoryEntryModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The history overlay's tiles, one per entry in the server's order, with what
// a tile writes already worked out: the subtitle, the completion date and
// the rating (empty texts when there is none). The owning controller replaces
// the whole list with setEntries. UI thread only; owned by its controller.
class HistoryEntryListModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the history overlay's controller")

public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // the entry's CatalogItemModel
        ItemIdRole,
        TitleRole,
        ContentTypeRole,
        PosterUrlRole,
        SubtitleRole,
        DateLabelRole,  // "" without a completion time
        RatingTextRole, // "" without a rating
    };
    Q_ENUM(Role)

    explicit HistoryEntryListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const override { return int(m_entries.size()); }
    const QList<HistoryEntryModel> &entries() const { return m_entries; }
    void setEntries(const QList<HistoryEntryModel> &entries);

    static QVariant roleValue(const HistoryEntryModel &entry, int role);

private:
    QList<HistoryEntryModel> m_entries;
};

} // namespace telvora
