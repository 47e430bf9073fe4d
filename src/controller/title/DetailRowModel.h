#pragma once

#include "controller/catalog/RowListModel.h"

#include <QByteArray>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The rows a title page's part draws (season cards, episode cards, source
// tiles), each a map from role name to value, filled by the page controller.
// The roles are fixed when the model is made; `key` names the role that
// identifies a row, so that a patch of one row repaints that row only.
class DetailRowModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the title page's controller")

public:
    DetailRowModel(QList<QByteArray> roles, QByteArray key, QObject *parent = nullptr);

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<QVariantMap> &rows() const { return m_rows; }
    void setRows(const QList<QVariantMap> &rows);
    // The value of `role` in row `row`; invalid out of range.
    Q_INVOKABLE QVariant value(int row, const QString &role) const;

private:
    QList<QByteArray> m_roles;
    QByteArray m_key;
    QList<QVariantMap> m_rows;
};

} // namespace telvora
