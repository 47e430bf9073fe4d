#pragma once

#include "controller/catalog/RowListModel.h"

#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The rows the Trakt review shows, one role holding the controller's row map
// (see TraktReviewController::rows). Filled by the review after each of its
// changes: a row whose state changed is told by dataChanged, so its
// delegate (and a press on its buttons) survives a reload.
class TraktReviewRowListModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the Trakt review's controller")

public:
    enum Role {
        RowRole = Qt::UserRole + 1, // the row map
    };
    Q_ENUM(Role)

    explicit TraktReviewRowListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const override { return int(m_rows.size()); }
    // Each map must carry a distinct "id".
    void setRows(const QList<QVariantMap> &rows);

private:
    QList<QVariantMap> m_rows;
};

} // namespace telvora
