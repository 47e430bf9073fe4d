/*
 * Serves watched entries as rows whose texts are worked out when a role is read. The static
 * roleValue is the single source of those values: data() returns them to the view, and setEntries
 * compares them between the old and new entry, so a role is reported as changed exactly when its
 * displayed value differs.
 */
#include "controller/account/HistoryEntryListModel.h"

#include "controller/account/AccountOverlayRules.h"

namespace telvora {

HistoryEntryListModel::HistoryEntryListModel(QObject *parent)
    : RowListModel(parent)
{
}

QVariant HistoryEntryListModel::roleValue(const HistoryEntryModel &entry, int role)
{
    switch (role) {
    case ItemRole: return QVariant::fromValue(entry.item);
    case ItemIdRole: return entry.item.id;
    case Qt::DisplayRole:
    case TitleRole: return entry.item.title;
    case ContentTypeRole: return entry.item.contentType;
    case PosterUrlRole: return entry.item.posterUrl.value_or(QString());
    case SubtitleRole: return account_overlay::historySubtitle(entry);
    case DateLabelRole:
        // completedAt is dereferenced only after completed() has confirmed it; other entries get
        // an empty text.
        return entry.progress.completed() ? account_overlay::dateLabel(*entry.progress.completedAt)
                                          : QString();
    case RatingTextRole: return account_overlay::ratingText(entry.item.tmdbRating);
    default: return QVariant();
    }
}

QVariant HistoryEntryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    return roleValue(m_entries.at(index.row()), role);
}

QHash<int, QByteArray> HistoryEntryListModel::roleNames() const
{
    return {
        {ItemRole, "item"},           {ItemIdRole, "itemId"},
        {TitleRole, "title"},         {ContentTypeRole, "contentType"},
        {PosterUrlRole, "posterUrl"}, {SubtitleRole, "subtitle"},
        {DateLabelRole, "dateLabel"}, {RatingTextRole, "ratingText"},
    };
}

void HistoryEntryListModel::setEntries(const QList<HistoryEntryModel> &entries)
{
    // An entry is a source watched to its end: the item and the source's
    // title tell two rows of one series apart.
    const auto key = [](const HistoryEntryModel &entry) {
        // Item 42 with source title "S01E02" gives "42/S01E02", so another episode of item 42 is a
        // row of its own.
        return QStringLiteral("%1/%2").arg(entry.item.id).arg(entry.source.rawTitle);
    };
    const auto changedRoles = [](const HistoryEntryModel &a, const HistoryEntryModel &b) {
        QList<int> roles;
        // Walks the enum by number, so a new role must lie between ItemRole and RatingTextRole to
        // be compared.
        for (int role = ItemRole; role <= RatingTextRole; ++role) {
            if (roleValue(a, role) != roleValue(b, role))
                roles.append(role);
        }
        // Qt::DisplayRole lies outside the loop's range but shows the title, so it is added by
        // hand.
        if (a.item.title != b.item.title)
            roles.append(Qt::DisplayRole);
        return roles;
    };
    replaceRows(m_entries, entries, key, changedRoles);
}

} // namespace telvora
