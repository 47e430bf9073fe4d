#pragma once

#include <QAbstractItemModel>
#include <QList>

#include <functional>

namespace telvora {

// The protected row notifications of a list model, which the model hands to
// replaceRows so that one routine can describe every list's changes.
struct RowNotifications {
    std::function<void(int first, int last)> beginInsert;
    std::function<void()> endInsert;
    std::function<void(int first, int last)> beginRemove;
    std::function<void()> endRemove;
    std::function<void()> beginReset;
    std::function<void()> endReset;
};

// Replaces `rows` by `next` and tells the views with the smallest fitting
// notification, so a patch repaints one delegate instead of rebuilding a list:
// rows that keep their key at the same place from the start or from the end
// are kept and get dataChanged for the roles `changedRoles` names (none: no
// signal); one block of new rows between them is inserted, one block of old
// rows removed; any other change (a new filter's list) resets the model.
template<typename T, typename KeyFn, typename RolesFn>
void replaceRows(QAbstractItemModel *model, QList<T> &rows, const QList<T> &next, KeyFn key,
                 RolesFn changedRoles, const RowNotifications &notify)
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
        notify.beginReset();
        rows = next;
        notify.endReset();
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
        notify.beginInsert(int(prefix), int(prefix + inserted - 1));
        rows = next;
        notify.endInsert();
    } else if (removed > 0) {
        notify.beginRemove(int(prefix), int(prefix + removed - 1));
        rows = next;
        notify.endRemove();
    } else {
        rows = next;
    }

    for (const auto &[row, roles] : changed) {
        const QModelIndex index = model->index(row, 0);
        Q_EMIT model->dataChanged(index, index, roles);
    }
}

} // namespace telvora
