#pragma once

#include "controller/title/CatalogDetailController.h"
#include "controller/title/CatalogDetailSelectionController.h"
#include "controller/title/CarouselRowModel.h"
#include "controller/title/DetailPageContent.h"
#include "controller/title/DetailRowModel.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"
#include "service/catalog/CatalogService.h"
#include "service/catalog/FavoriteService.h"
#include "service/catalog/PlaybackService.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

class Navigator;
class NavigatorRoute;

// What a title page decides, for its QML to draw: which of its three states
// it shows (the loading skeleton, the error, the loaded page), and on the
// loaded page every value the hero, the source tiles and the season and
// episode rows show, derived afresh from the detail, the page's copy of the
// sources and the user's choice whenever one of them changes.
//
// It owns the detail controller (the load and the enrichment refreshes), the
// selection controller (the sources and the chosen group and movie source),
// its playback and favorite services, the chosen episode and the favorite
// flag the page returns. It toggles favorite and watched state against the
// backend, changing local state only after the answer, opens the player (one
// at a time) and folds the progress the player returns into the sources.
//
// Created by the title page with the session and the opener's item, then
// start(); destroyed with the page, which ends every request: an answer that
// arrives later touches nothing. UI thread only.
class CatalogDetailScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)
    // The CatalogItemModel the opener knows (id, title, images).
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY itemChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    // The page's own route: the cast and similar cards act only while it is
    // the top one.
    Q_PROPERTY(telvora::NavigatorRoute *route READ route WRITE setRoute NOTIFY navigatorChanged)

    Q_PROPERTY(DisplayState displayState READ displayState NOTIFY displayStateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY displayStateChanged)
    // The skeleton's picture: the opener's backdrop, else its poster.
    Q_PROPERTY(QString skeletonImageUrl READ skeletonImageUrl NOTIFY itemChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

    Q_PROPERTY(Panel panel READ panel NOTIFY heroChanged)
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY heroChanged)
    Q_PROPERTY(QString title READ title NOTIFY heroChanged)
    Q_PROPERTY(QString originalTitle READ originalTitle NOTIFY heroChanged)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY heroChanged)
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY heroChanged)
    // Maps: value, label, icon, highlight.
    Q_PROPERTY(QVariantList metaPills READ metaPills NOTIFY heroChanged)
    Q_PROPERTY(QString genres READ genres NOTIFY heroChanged)
    Q_PROPERTY(QString overview READ overview NOTIFY heroChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY heroChanged)
    Q_PROPERTY(bool watched READ watched NOTIFY heroChanged)
    Q_PROPERTY(bool hasWatchedAction READ hasWatchedAction NOTIFY heroChanged)
    Q_PROPERTY(QString watchedTooltip READ watchedTooltip NOTIFY heroChanged)
    Q_PROPERTY(QString unwatchedTooltip READ unwatchedTooltip NOTIFY heroChanged)
    // The poster's progress bar (percent), or -1 for none.
    Q_PROPERTY(double posterProgress READ posterProgress NOTIFY heroChanged)
    Q_PROPERTY(bool hasPosterPlay READ hasPosterPlay NOTIFY heroChanged)
    Q_PROPERTY(QString playButtonText READ playButtonText NOTIFY heroChanged)
    Q_PROPERTY(bool playEnabled READ playEnabled NOTIFY heroChanged)
    Q_PROPERTY(bool showMovieSources READ showMovieSources NOTIFY heroChanged)
    Q_PROPERTY(bool showSeriesGroups READ showSeriesGroups NOTIFY heroChanged)
    // The source shown and played (CatalogSourceModel), or undefined.
    Q_PROPERTY(QVariant shownSource READ shownSourceValue NOTIFY heroChanged)

    Q_PROPERTY(bool favoriteBusy READ favoriteBusy NOTIFY busyChanged)
    Q_PROPERTY(bool watchedBusy READ watchedBusy NOTIFY busyChanged)
    Q_PROPERTY(bool posterPlayBusy READ posterPlayBusy NOTIFY busyChanged)
    Q_PROPERTY(bool playerOpen READ playerOpen NOTIFY busyChanged)

    // Tiles of the movie source selector (roles sourceId, title, subtitle,
    // selected, watched, showDetails) or of the series' groups (label, title,
    // selected).
    Q_PROPERTY(telvora::DetailRowModel *sourceTiles READ sourceTiles CONSTANT)
    // Roles seasonNumber, name, posterUrl, episodeCount, selected, watched, busy.
    Q_PROPERTY(telvora::DetailRowModel *seasons READ seasons CONSTANT)
    // Roles sourceId, label, subtitle, imageUrl, progress (0..1, -1: none),
    // selected, rating, watched, busy.
    Q_PROPERTY(telvora::DetailRowModel *episodes READ episodes CONSTANT)

    // The cast row (roles key, name, roleText, imageUrl, tappable) and the
    // similar titles (itemId, title, line, posterUrl); an empty row shows
    // carouselPlaceholders placeholder cards. The carousels draw the cards
    // models: the same rows, or the placeholders while there are none.
    Q_PROPERTY(telvora::DetailRowModel *people READ people CONSTANT)
    Q_PROPERTY(telvora::DetailRowModel *similar READ similar CONSTANT)
    Q_PROPERTY(telvora::CarouselRowModel *peopleCards READ peopleCards CONSTANT)
    Q_PROPERTY(telvora::CarouselRowModel *similarCards READ similarCards CONSTANT)
    Q_PROPERTY(int carouselPlaceholders READ carouselPlaceholders CONSTANT)

    // What the route completes with when the page closes itself.
    Q_PROPERTY(QVariant result READ result NOTIFY heroChanged)

public:
    enum DisplayState { Loading, Failed, Loaded };
    Q_ENUM(DisplayState)
    enum Panel { MoviePanel, SeriesPanel, LivePanel };
    Q_ENUM(Panel)

    static constexpr int carouselPlaceholderCount = 8;

    struct Services {
        std::shared_ptr<const CatalogService> catalog;
        std::shared_ptr<const PlaybackService> playback;
        std::shared_ptr<const FavoriteService> favorites;
        static Services real();
    };

    explicit CatalogDetailScreenController(QObject *parent = nullptr);
    explicit CatalogDetailScreenController(Services services, QObject *parent = nullptr);
    ~CatalogDetailScreenController() override;

    void setSession(const AuthSessionModel &session);
    QVariant sessionValue() const;
    void setSessionValue(const QVariant &session);
    void setItem(const CatalogItemModel &item);
    QVariant itemValue() const;
    void setItemValue(const QVariant &item);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    NavigatorRoute *route() const { return m_route; }
    void setRoute(NavigatorRoute *route);

    // Starts the load of the opener's item.
    Q_INVOKABLE void start();
    // The error view's "Tentar novamente".
    Q_INVOKABLE void retry();

    // The poster's star: the opposite of the shown flag, once at a time.
    Q_INVOKABLE void toggleFavorite();
    // The poster's watched toggle (a movie's sources or a series' episodes).
    Q_INVOKABLE void toggleWatched();
    // The poster's play circle (busy until the player's route completes) and
    // the hero's button.
    Q_INVOKABLE void playFromPoster();
    Q_INVOKABLE void play();
    // A tile of the source selector or of the series' groups.
    Q_INVOKABLE void selectSourceTile(int row);
    // A season card and its watched toggle.
    Q_INVOKABLE void tapSeason(qint64 seasonNumber);
    Q_INVOKABLE void toggleSeasonWatched(qint64 seasonNumber);
    // An episode card (chooses and plays it) and its watched toggle.
    Q_INVOKABLE void tapEpisode(int row);
    Q_INVOKABLE void toggleEpisodeWatched(int row);
    // A cast card: that person's page over this one (cards without a TMDB id
    // do nothing).
    Q_INVOKABLE void openPerson(int row);
    // A similar title: its page in place of this one, whose route completes
    // with none.
    Q_INVOKABLE void openSimilar(int row);

    DisplayState displayState() const;
    QString errorMessage() const;
    QString skeletonImageUrl() const;
    bool refreshing() const;

    Panel panel() const;
    QString kindLabel() const { return m_hero.kindLabel; }
    QString title() const { return m_hero.title; }
    QString originalTitle() const { return m_hero.originalTitle; }
    QString posterUrl() const { return m_hero.posterUrl; }
    QString backdropUrl() const { return m_hero.backdropUrl; }
    QVariantList metaPills() const { return m_hero.metaPills; }
    QString genres() const { return m_hero.genres; }
    QString overview() const { return m_hero.overview; }
    bool favorite() const { return m_favorite; }
    bool watched() const { return m_hero.watched; }
    bool hasWatchedAction() const { return m_hero.hasWatchedAction; }
    QString watchedTooltip() const { return m_hero.watchedTooltip; }
    QString unwatchedTooltip() const { return m_hero.unwatchedTooltip; }
    double posterProgress() const { return m_hero.posterProgress; }
    bool hasPosterPlay() const { return m_hero.hasPosterPlay; }
    QString playButtonText() const { return m_hero.playButtonText; }
    bool playEnabled() const { return m_hero.shownSource.has_value(); }
    bool showMovieSources() const { return m_hero.showMovieSources; }
    bool showSeriesGroups() const { return m_hero.showSeriesGroups; }
    const std::optional<CatalogSourceModel> &shownSource() const { return m_hero.shownSource; }
    QVariant shownSourceValue() const;
    // The detail's item with the page's favorite flag.
    std::optional<CatalogItemModel> shownItem() const;
    const std::optional<CatalogSourceModel> &chosenEpisode() const { return m_chosenEpisode; }
    // The episode row as the page shows it now.
    QList<CatalogSourceModel> currentEpisodes() const;

    bool favoriteBusy() const { return m_favoriteBusy; }
    bool watchedBusy() const { return m_watchedBusy; }
    bool posterPlayBusy() const { return m_posterPlayBusy; }
    bool playerOpen() const { return !m_playerRoute.isNull(); }

    DetailRowModel *sourceTiles() const { return m_sourceTiles; }
    DetailRowModel *seasons() const { return m_seasons; }
    DetailRowModel *episodes() const { return m_episodes; }
    DetailRowModel *people() const { return m_people; }
    DetailRowModel *similar() const { return m_similar; }
    CarouselRowModel *peopleCards() const { return m_peopleCards; }
    CarouselRowModel *similarCards() const { return m_similarCards; }
    int carouselPlaceholders() const { return carouselPlaceholderCount; }
    CatalogDetailController *detailController() const { return m_detail; }
    CatalogDetailSelectionController *selection() const { return m_selection; }

    QVariant result() const;

Q_SIGNALS:
    void sessionChanged();
    void itemChanged();
    void navigatorChanged();
    void displayStateChanged();
    void refreshingChanged();
    void heroChanged();
    void busyChanged();
    // Scroll the season row (offset in px, -1: leave it) and the episode row
    // to the shown episode, animated over `durationMs`, once the rows are laid
    // out. The view clamps the offsets to the rows' extents.
    void rowsScrollRequested(double seasonOffset, double episodeOffset, int durationMs);

private:
    void _onDetailChanged();
    // Derives everything the loaded page shows (detail_page::derivePage),
    // hands the rows to their models and tells the view what changed.
    void _rebuild();
    // The navigator, when this page is its top route.
    Navigator *_navigatorOnTop() const;
    // Follows the shown episode with both rows whenever it changes.
    void _scheduleInitialSeriesPosition();
    void _selectSeriesSource(const std::optional<CatalogSourceModel> &source, bool scroll);
    void _requestScrollTo(const CatalogSourceModel &source, int durationMs, bool seasons);
    void _replaceSourceProgress(const CatalogSourceModel &updated);
    void _setBusy(bool &flag, bool value);
    bool _isSeries() const;
    QString _accessToken() const;

    QCoro::Task<> _setFavorite(bool wanted);
    QCoro::Task<> _setItemWatched(bool watched);
    QCoro::Task<> _setSeasonWatched(qint64 seasonNumber, bool watched);
    QCoro::Task<> _toggleEpisodeWatched(CatalogSourceModel entry);
    QCoro::Task<> _play(CatalogSourceModel source, bool fromPoster);

    Services m_services;
    std::optional<AuthSessionModel> m_session;
    std::optional<CatalogItemModel> m_item;
    QPointer<Navigator> m_navigator;
    QPointer<NavigatorRoute> m_route;
    CatalogDetailController *m_detail;
    CatalogDetailSelectionController *m_selection;
    DetailRowModel *m_sourceTiles;
    DetailRowModel *m_seasons;
    DetailRowModel *m_episodes;
    DetailRowModel *m_people;
    DetailRowModel *m_similar;
    CarouselRowModel *m_peopleCards;
    CarouselRowModel *m_similarCards;
    // The cast row's people, as the row shows them.
    QList<ContentContributorModel> m_castPeople;

    // The detail the selection is bound to.
    std::optional<CatalogDetailModel> m_boundDetail;
    bool m_favorite = false;
    std::optional<CatalogSourceModel> m_chosenEpisode;
    std::optional<qint64> m_positionedSourceId;
    detail_page::Hero m_hero;
    DisplayState m_displayState = Loading;
    bool m_refreshing = false;

    bool m_favoriteBusy = false;
    bool m_watchedBusy = false;
    bool m_posterPlayBusy = false;
    QSet<qint64> m_busySeasons;
    QSet<qint64> m_busyEpisodes;
    QPointer<NavigatorRoute> m_playerRoute;
    bool m_rebuilding = false;
    TaskScope m_tasks;
};

} // namespace telvora
