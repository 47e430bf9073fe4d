#pragma once

#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "service/catalog/FavoriteService.h"
#include "service/catalog/PlaybackService.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace telvora {

class HomeController;

// One catalog card's marks and actions: the favorite and watched marks it
// shows, the favorite and watched toggles against the backend and the play
// action of a card that has one.
//
// The marks come from the item when the card is made, and again whenever it
// receives an item whose id, favorite or watched flag differs; otherwise a
// toggle's result stays. A favorite toggle shows the server's answer and
// tells the home (which patches the grid, its cached pages and the
// continue-watching row); a watched toggle changes the mark at once, tells
// the grid once the server confirmed (with `reportsWatched`) and puts the
// mark back when the server refused. Neither shows a message.
//
// Made by the card with it. A card that goes while its request runs (scrolled
// out of the grid) drops its own state; what the server confirmed still
// reaches the home, which outlives it.
class CatalogCardController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The CatalogItemModel shown; nothing else is taken (a cell without a
    // title leaves the card as it is).
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY itemChanged)
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)
    // Where confirmed changes go; none for a card shown outside the home.
    // (The property's type is complete where its meta-object is made.)
    Q_MOC_INCLUDE("controller/home/HomeController.h")
    Q_PROPERTY(telvora::HomeController *home READ home WRITE setHome NOTIFY homeChanged)
    // Only the grid's cards toggle the watched state and report it.
    Q_PROPERTY(bool watchedToggleAllowed READ watchedToggleAllowed WRITE setWatchedToggleAllowed NOTIFY
                   watchedToggleAllowedChanged)
    Q_PROPERTY(bool favorite READ isFavorite NOTIFY favoriteChanged)
    Q_PROPERTY(bool watched READ isWatched NOTIFY watchedChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool hasPlayAction READ hasPlayAction NOTIFY hasPlayActionChanged)

public:
    // The play action of a card that has one (the continue-watching row's).
    using PlayAction = std::function<QCoro::Task<>(CatalogItemModel)>;

    explicit CatalogCardController(QObject *parent = nullptr);
    CatalogCardController(std::shared_ptr<const FavoriteService> favorites,
                          std::shared_ptr<const PlaybackService> playback, QObject *parent = nullptr);
    ~CatalogCardController() override;

    const CatalogItemModel &item() const { return m_item; }
    void setItem(const CatalogItemModel &item);
    QVariant itemValue() const;
    void setItemValue(const QVariant &item);
    QVariant sessionValue() const;
    void setSessionValue(const QVariant &session);
    void setSession(const AuthSessionModel &session);
    HomeController *home() const { return m_home; }
    void setHome(HomeController *home);
    bool watchedToggleAllowed() const { return m_watchedToggleAllowed; }
    void setWatchedToggleAllowed(bool allowed);
    void setPlayAction(PlayAction action);

    bool isFavorite() const { return m_favorite; }
    bool isWatched() const { return m_watched; }
    bool isBusy() const { return m_busy; }
    bool isPlaying() const { return m_playing; }
    bool hasPlayAction() const { return bool(m_playAction); }

    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void toggleWatched();
    Q_INVOKABLE void handlePlayTap();
    QCoro::Task<> toggleFavoriteAndWait();
    QCoro::Task<> toggleWatchedAndWait();
    QCoro::Task<> playAndWait();

Q_SIGNALS:
    void itemChanged();
    void sessionChanged();
    void homeChanged();
    void watchedToggleAllowedChanged();
    void favoriteChanged();
    void watchedChanged();
    void busyChanged();
    void playingChanged();
    void hasPlayActionChanged();

private:
    void _setFavorite(bool favorite);
    void _setWatched(bool watched);
    void _setBusy(bool busy);
    void _setPlaying(bool playing);

    std::shared_ptr<const FavoriteService> m_favorites;
    std::shared_ptr<const PlaybackService> m_playback;
    CatalogItemModel m_item;
    bool m_hasItem = false;
    std::optional<AuthSessionModel> m_session;
    QPointer<HomeController> m_home;
    bool m_watchedToggleAllowed = false;
    PlayAction m_playAction;
    bool m_favorite = false;
    bool m_watched = false;
    bool m_busy = false;
    bool m_playing = false;
    TaskScope m_tasks;
};

} // namespace telvora
