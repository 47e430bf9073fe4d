/*
 * Serves the review's rows to a view as whole maps under one role; setRows swaps in a new list,
 * matching rows by id.
 */
#include "controller/trakt/TraktReviewRowListModel.h"

namespace telvora {

TraktReviewRowListModel::TraktReviewRowListModel(QObject *parent)
    : RowListModel(parent)
{
}

QVariant TraktReviewRowListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    return role == RowRole ? QVariant(m_rows.at(index.row())) : QVariant();
}

QHash<int, QByteArray> TraktReviewRowListModel::roleNames() const
{
    return {{RowRole, "row"}};
}

void TraktReviewRowListModel::setRows(const QList<QVariantMap> &rows)
{
    // The second function names RowRole without comparing the two maps, as the one role covers
    // every field.
    replaceRows(
        m_rows, rows, [](const QVariantMap &row) { return row.value(QStringLiteral("id")).toLongLong(); },
        [](const QVariantMap &, const QVariantMap &) { return QList<int>{RowRole}; });
}

} // namespace telvora
