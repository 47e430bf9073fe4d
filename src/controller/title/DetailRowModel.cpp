/*
 * Serves rows held as name-to-value maps to a view, with one numbered role per name. A role's
 * number is its position in m_roles plus Qt::UserRole + 1, and data, roleNames and setRows all
 * rely on that same formula, so it has to change in all three together.
 */
#include "controller/title/DetailRowModel.h"

#include <utility>

namespace telvora {

DetailRowModel::DetailRowModel(QList<QByteArray> roles, QByteArray key, QObject *parent)
    : RowListModel(parent)
    , m_roles(std::move(roles))
    , m_key(std::move(key))
{
}

QVariant DetailRowModel::data(const QModelIndex &index, int role) const
{
    // Undoes the numbering of roleNames. Built-in roles such as Qt::DisplayRole lie below it and
    // give a negative column, so they return an invalid value.
    const int column = role - (Qt::UserRole + 1);
    if (!index.isValid() || index.row() >= m_rows.size() || column < 0 || column >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromLatin1(m_roles.at(column)));
}

QHash<int, QByteArray> DetailRowModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i));
    return names;
}

void DetailRowModel::setRows(const QList<QVariantMap> &rows)
{
    // replaceRows gets two helpers: one reads a row's identity, the other lists the roles whose
    // values differ between two versions of a row.
    const QString key = QString::fromLatin1(m_key);
    replaceRows(
        m_rows, rows, [&key](const QVariantMap &row) { return row.value(key); },
        [this](const QVariantMap &before, const QVariantMap &after) {
            QList<int> changed;
            for (int i = 0; i < m_roles.size(); ++i) {
                const QString name = QString::fromLatin1(m_roles.at(i));
                if (before.value(name) != after.value(name))
                    changed.append(Qt::UserRole + 1 + i);
            }
            return changed;
        });
}

QVariant DetailRowModel::value(int row, const QString &role) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).value(role);
}

} // namespace telvora
