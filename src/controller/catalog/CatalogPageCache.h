#pragma once

#include "model/catalog/CatalogCategoryModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "service/catalog/CatalogService.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace telvora {

// What the catalog grid shows: the content type, the category (none: all),
// the search text, the sort and the two exclusive views.
struct CatalogFilter {
    QString type = QStringLiteral("movie");
    std::optional<QString> category;
    QString query;
    QString sort = QStringLiteral("rating_desc");
    bool favoritesOnly = false;
    bool noveltiesOnly = false;

    // The six values joined with "|" (no category is an empty text; the flags
    // are "true" or "false").
    QString cacheKey() const;
    CatalogListQuery listQuery(qint64 offset) const;
    // The title belongs in this filter's list: same type, the category (when
    // one is set) and the search text, ignoring case, in its title.
    bool matches(const CatalogItemModel &item) const;

    bool operator==(const CatalogFilter &other) const = default;
};

// One filter's loaded page set.
struct CatalogPageState {
    QList<CatalogItemModel> items;
    qint64 offset = 0;
    bool hasMore = false;
    QList<CatalogCategoryModel> categories;

    CatalogPageState copyWith(QList<CatalogItemModel> otherItems) const;

    bool operator==(const CatalogPageState &other) const = default;
};

// The catalog grid's page sets by filter, so that going back to a filter
// shows it at once. No size limit and no expiry: it lives as long as its
// controller (one home screen). Plain values; no timers, no signals.
class CatalogPageCache
{
public:
    // The favorites-only flag of a key: its second field from the end, so a
    // "|" inside a search text or a category does not shift it.
    static bool isFavoritesOnlyKey(const QString &key);
    // A list in which every title with `itemId` is patched, or left out when
    // `remove` is set; the same list, unchanged and still shared, when no
    // title has that id.
    static QList<CatalogItemModel> patchItems(const QList<CatalogItemModel> &items, qint64 itemId,
                                              const CatalogItemPatch &patch, bool remove = false);

    const QHash<QString, CatalogPageState> &entries() const { return m_entries; }
    // Null when nothing is kept under the key.
    const CatalogPageState *find(const QString &key) const;
    // Replaces whatever the key held.
    void store(const QString &key, CatalogPageState state);

    // A title's favorite flag changed: every favorites-only page set goes (it
    // may now miss or still hold the title); the others get the flag.
    void applyFavorite(qint64 itemId, bool favorite);
    // Patches the title in every page set.
    void applyPatch(qint64 itemId, const CatalogItemPatch &patch);

private:
    QHash<QString, CatalogPageState> m_entries;
};

} // namespace telvora
