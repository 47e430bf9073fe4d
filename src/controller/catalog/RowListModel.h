#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// Base of the controllers' list models: the row count with its `count`
// property, and replaceRows, by which a model takes a whole new list from its
// controller and tells the views only what changed.
class RowListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    virtual int count() const = 0;
    int rowCount(const QModelIndex &parent = QModelIndex()) const final
    {
        return parent.isValid() ? 0 : count();
    }

Q_SIGNALS:
    void countChanged();

protected:
    // Replaces `rows` by `next` with the smallest fitting notification, so a
    // patch repaints one delegate instead of rebuilding a list: rows that keep
    // their key at the same place from the start or from the end are kept and
    // get dataChanged for the roles `changedRoles` names (none: no signal);
    // one block of new rows between them is inserted, one block of old rows
    // removed; any other change (a new filter's list) resets the model.
    // `rows` must be the list that count() and data() read.
    template<typename T, typename KeyFn, typename RolesFn>
    void replaceRows(QList<T> &rows, const QList<T> &next, KeyFn key, RolesFn changedRoles)
    {
        const qsizetype oldCount = rows.size();
        const qsizetype newCount = next.size();
        qsizetype prefix = 0;
        while (prefix < oldCount && prefix < newCount && key(rows[prefix]) == key(next[prefix]))
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < oldCount - prefix && suffix < newCount - prefix
               && key(rows[oldCount - 1 - suffix]) == key(next[newCount - 1 - suffix]))
            ++suffix;
        const qsizetype removed = oldCount - prefix - suffix;
        const qsizetype inserted = newCount - prefix - suffix;

        if (removed > 0 && inserted > 0) {
            beginResetModel();
            rows = next;
            endResetModel();
            notifyCount(oldCount);
            return;
        }

        // Kept rows whose values changed, by their row in the new list.
        QList<QPair<int, QList<int>>> changed;
        for (qsizetype i = 0; i < prefix; ++i) {
            if (!(rows[i] == next[i]))
                changed.append({int(i), changedRoles(rows[i], next[i])});
        }
        for (qsizetype i = 0; i < suffix; ++i) {
            const qsizetype oldRow = oldCount - 1 - i;
            const qsizetype newRow = newCount - 1 - i;
            if (!(rows[oldRow] == next[newRow]))
                changed.append({int(newRow), changedRoles(rows[oldRow], next[newRow])});
        }

        if (inserted > 0) {
            beginInsertRows(QModelIndex(), int(prefix), int(prefix + inserted - 1));
            rows = next;
            endInsertRows();
        } else if (removed > 0) {
            beginRemoveRows(QModelIndex(), int(prefix), int(prefix + removed - 1));
            rows = next;
            endRemoveRows();
        } else {
            rows = next;
        }

        for (const auto &[row, roles] : changed) {
            const QModelIndex at = index(row, 0);
            Q_EMIT dataChanged(at, at, roles);
        }
        notifyCount(oldCount);
    }

private:
    void notifyCount(qsizetype before)
    {
        if (count() != before)
            Q_EMIT countChanged();
    }
};

} // namespace telvora
