/*
 * Turns a filter into a cache key and a server query, and keeps one page set per key. When a title
 * changes, the stored sets are patched in place, except that a favorite change drops the
 * favorites-only sets. Those are recognised from the key text alone, so cacheKey and
 * isFavoritesOnlyKey must agree on the order of the fields.
 */
#include "controller/catalog/CatalogPageCache.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace telvora {

namespace {
const QString trueText = QStringLiteral("true");
const QString falseText = QStringLiteral("false");
} // namespace

QString CatalogFilter::cacheKey() const
{
    return QStringList{type, category.value_or(QString()),         query,
                       sort, favoritesOnly ? trueText : falseText, noveltiesOnly ? trueText : falseText}
        .join(QLatin1Char('|'));
}

CatalogListQuery CatalogFilter::listQuery(qint64 offset) const
{
    CatalogListQuery list;
    list.type = type;
    list.category = category.value_or(QString());
    list.query = query;
    list.sort = sort;
    list.offset = offset;
    list.favoritesOnly = favoritesOnly;
    list.noveltiesOnly = noveltiesOnly;
    return list;
}

// Checks type, category and search text only; the favorites and novelties flags are left to the
// caller. With a category set, a title without a category name does not match.
bool CatalogFilter::matches(const CatalogItemModel &item) const
{
    if (item.contentType != type)
        return false;
    if (category && item.categoryName != category)
        return false;
    const QString needle = query.trimmed().toLower();
    return needle.isEmpty() || item.title.toLower().contains(needle);
}

CatalogPageState CatalogPageState::copyWith(QList<CatalogItemModel> otherItems) const
{
    CatalogPageState state = *this;
    state.items = std::move(otherItems);
    return state;
}

bool CatalogPageCache::isFavoritesOnlyKey(const QString &key)
{
    // Counted from the end, because the search text may itself contain the separator. The key
    // "movie||a|b|x|true|false" splits into seven fields, and the second from last is still the
    // favorites flag.
    const QStringList fields = key.split(QLatin1Char('|'));
    return fields.size() >= 2 && fields.at(fields.size() - 2) == trueText;
}

QList<CatalogItemModel> CatalogPageCache::patchItems(const QList<CatalogItemModel> &items, qint64 itemId,
                                                     const CatalogItemPatch &patch, bool remove)
{
    // When the title is absent the same list is returned, which shares its data instead of copying
    // every title.
    const bool present = std::any_of(items.cbegin(), items.cend(),
                                     [itemId](const CatalogItemModel &item) { return item.id == itemId; });
    if (!present)
        return items;
    QList<CatalogItemModel> patched;
    patched.reserve(items.size());
    for (const CatalogItemModel &item : items) {
        if (item.id != itemId)
            patched.append(item);
        else if (!remove)
            patched.append(item.copyWith(patch));
    }
    return patched;
}

const CatalogPageState *CatalogPageCache::find(const QString &key) const
{
    const auto found = m_entries.constFind(key);
    // The pointer leads into the hash, so use it before the next store or applyFavorite, which can
    // move or erase entries.
    return found == m_entries.constEnd() ? nullptr : &*found;
}

void CatalogPageCache::store(const QString &key, CatalogPageState state)
{
    m_entries.insert(key, std::move(state));
}

void CatalogPageCache::applyFavorite(qint64 itemId, bool favorite)
{
    CatalogItemPatch patch;
    patch.isFavorite = favorite;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (isFavoritesOnlyKey(it.key())) {
            // A patch could not add a newly favorited title to such a set, so the set is dropped
            // and must be loaded anew. erase already returns the next entry, hence the increment
            // only in the other branch.
            it = m_entries.erase(it);
        } else {
            it->items = patchItems(it->items, itemId, patch);
            ++it;
        }
    }
}

void CatalogPageCache::applyPatch(qint64 itemId, const CatalogItemPatch &patch)
{
    // Keeps the favorites-only sets too, so a favorite change belongs in applyFavorite.
    for (CatalogPageState &state : m_entries)
        state.items = patchItems(state.items, itemId, patch);
}

} // namespace telvora
