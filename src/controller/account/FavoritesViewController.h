#pragma once

#include "controller/account/AccountOverlayController.h"
#include "controller/catalog/CatalogItemListModel.h"
#include "service/catalog/FavoriteService.h"

#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace telvora {

// The favorites overlay: the profile's favorites in the server's three
// groups (movies, series, live channels), each in the order received, the
// removal of one from its card and the title page of one.
//
// A removal waits for the server and then reloads the whole page; while it
// runs that card's removal is ignored (`removingIds`). Because a card can be
// older than the server's state (its title un-starred on a title page
// meanwhile), the toggle's answer is read: a title that is still, or again,
// a favorite after it is toggled once more, once. A failed removal changes
// nothing and shows nothing. A title page opened from here reloads the page
// when it closes.
//
// Created by the overlay with the session and its navigator, then reload();
// destroyed with it, which ends every request. UI thread only.
class FavoritesViewController : public AccountOverlayController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(telvora::CatalogItemListModel *movies READ movies CONSTANT)
    Q_PROPERTY(telvora::CatalogItemListModel *series READ series CONSTANT)
    Q_PROPERTY(telvora::CatalogItemListModel *tv READ tv CONSTANT)
    // The last load found no favorite in any group.
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY contentChanged)
    // Ids of the titles whose removal is on its way.
    Q_PROPERTY(QVariantList removingIds READ removingIds NOTIFY removingChanged)

public:
    using ServiceFactory = std::function<std::shared_ptr<const FavoriteService>()>;
    // What every overlay made from QML asks the backend with (tests install
    // their own; an empty function puts back the real service).
    static void setServiceFactory(ServiceFactory factory);

    explicit FavoritesViewController(QObject *parent = nullptr);
    explicit FavoritesViewController(std::shared_ptr<const FavoriteService> service,
                                     QObject *parent = nullptr);
    ~FavoritesViewController() override;

    CatalogItemListModel *movies() const { return m_movies; }
    CatalogItemListModel *series() const { return m_series; }
    CatalogItemListModel *tv() const { return m_tv; }
    bool isEmpty() const;
    QVariantList removingIds() const;
    bool isRemoving(qint64 itemId) const { return m_removing.contains(itemId); }

    // The card's star: ignored while that title's removal runs.
    Q_INVOKABLE void removeFavorite(const telvora::CatalogItemModel &item);

Q_SIGNALS:
    void contentChanged();
    void removingChanged();

protected:
    QCoro::Task<> _load(QString accessToken, quint64 ticket) override;
    void _titleClosed() override { reload(); }

private:
    QCoro::Task<> _removeFavorite(QString accessToken, qint64 itemId);
    void _setRemoving(qint64 itemId, bool removing);

    std::shared_ptr<const FavoriteService> m_service;
    CatalogItemListModel *m_movies;
    CatalogItemListModel *m_series;
    CatalogItemListModel *m_tv;
    QSet<qint64> m_removing;
};

} // namespace telvora
