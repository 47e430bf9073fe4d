#pragma once

#include "controller/catalog/CatalogController.h"
#include "controller/home/HomeController.h"
#include "controller/import_m3u/ImportRecoveryWatch.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/import/ImportJobModel.h"
#include "service/auth/AuthService.h"
#include "service/catalog/CatalogService.h"
#include "service/catalog/PlaybackService.h"
#include "service/catalog/TrendingService.h"
#include "service/import/ImportService.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

class CatalogCardController;
class Navigator;
class NavigatorRoute;

// What the home screen decides, for its QML to draw: the session every part
// of the home shows, the home controller (and through it the catalog), the
// page's scroll rules (paging near the end, the pinned category header, the
// scroll to the filters), the routes the home opens, and the checks for an
// interrupted first import with the overlay they show.
//
// Import overlay states (manual wins over recovery):
//
//   | state                      | manual | recovery job | dismissed | hidden job |
//   | nothing shown              | false  | none         | any       | any        |
//   | manual overlay             | true   | none         | any       | any        |
//   | recovery overlay           | false  | a job        | false     | none       |
//   | recovery hidden, monitored | false  | none         | true      | the job's  |
//   | recovery hidden for good   | false  | none         | true      | none       |
//
// 4 s after start() and after the manual overlay closes, its
// ImportRecoveryWatch asks the server for an interrupted first import (never
// while the manual overlay shows, nor once the recovery was hidden on this
// home); a hidden running job is watched every 3 s until it finishes (the
// overlay comes back) or fails.
//
// Created by the home screen with it and destroyed with it (dispose() ends
// it earlier); its timers and its import watch belong to it, and every task
// it started ends with it, so a late answer never reaches a home that is
// gone. UI thread only.
class HomeScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)
    Q_PROPERTY(QString profileMenuLabel READ profileMenuLabel NOTIFY sessionChanged)
    Q_PROPERTY(telvora::HomeController *home READ home CONSTANT)
    Q_PROPERTY(telvora::CatalogController *catalog READ catalog CONSTANT)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(double pageHeight READ pageHeight WRITE setPageHeight NOTIFY bannerHeightChanged)
    Q_PROPERTY(double bannerHeight READ bannerHeight NOTIFY bannerHeightChanged)
    Q_PROPERTY(bool headerPinned READ headerPinned NOTIFY headerPinnedChanged)
    // The banner can be seen: part of it is in the page's viewport and no
    // route this home opened (a page, an overlay) is over it. Its rotation
    // runs only then, so a home at rest draws nothing.
    Q_PROPERTY(bool bannerInView READ isBannerInView NOTIFY bannerInViewChanged)
    Q_PROPERTY(bool scrollHeld READ isScrollHeld NOTIFY scrollHeldChanged)
    Q_PROPERTY(OverlayMode overlayMode READ overlayMode NOTIFY overlayModeChanged)
    Q_PROPERTY(QVariant recoveryJob READ recoveryJobValue NOTIFY recoveryJobChanged)
    Q_PROPERTY(bool routeOpen READ isRouteOpen NOTIFY routeOpenChanged)
    Q_PROPERTY(bool directPlayRunning READ isDirectPlayRunning NOTIFY directPlayRunningChanged)
    // What the maximise button shows: false at first whatever the window's
    // state; only that button changes it.
    Q_PROPERTY(bool windowMaximized READ windowMaximized NOTIFY windowMaximizedChanged)

public:
    enum class OverlayMode {
        None,
        Manual,   // the manual playlist import
        Recovery, // the interrupted first import of the account
    };
    Q_ENUM(OverlayMode)

    // The translucent routes of the profile menu.
    enum class AccountOverlay {
        Settings,
        Trakt,
        History,
        Favorites,
    };
    Q_ENUM(AccountOverlay)

    // Sigma of the blur over the home under the profile menu's overlays.
    static constexpr double accountOverlayBlur = 14;

    struct Services {
        std::shared_ptr<const CatalogService> catalog;
        std::shared_ptr<const TrendingService> trending;
        std::shared_ptr<const PlaybackService> playback;
        std::shared_ptr<const ImportService> import;
        std::shared_ptr<const AuthService> auth;
        // Every service the backend's own.
        static Services real();
    };

    explicit HomeScreenController(QObject *parent = nullptr);
    explicit HomeScreenController(Services services, QObject *parent = nullptr);
    ~HomeScreenController() override;

    const std::optional<AuthSessionModel> &session() const { return m_session; }
    void setSession(const AuthSessionModel &session);
    QVariant sessionValue() const;
    void setSessionValue(const QVariant &session);
    // The selected profile's name, or the account's login without one.
    QString profileMenuLabel() const;

    HomeController *home() const { return m_home; }
    CatalogController *catalog() const { return m_home->catalog(); }
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);

    double pageHeight() const { return m_pageHeight; }
    void setPageHeight(double height);
    // 0.86 x the page's height within 576..816 (520 before the first layout).
    double bannerHeight() const { return m_bannerHeight; }
    bool headerPinned() const { return m_headerPinned; }
    bool isBannerInView() const { return m_bannerInView; }
    std::optional<double> lastHeaderOffset() const { return m_lastHeaderOffset; }

    OverlayMode overlayMode() const;
    const std::optional<ImportJobModel> &recoveryJob() const { return m_recoveryJob; }
    QVariant recoveryJobValue() const;
    bool manualImportVisible() const { return m_manualImportVisible; }
    bool recoveryDismissed() const { return m_recoveryDismissed; }
    bool refreshedAfterRecovery() const { return m_refreshedAfterRecovery; }
    // The checks for an interrupted first import and the watch of a hidden one.
    ImportRecoveryWatch *importWatch() const { return m_importWatch; }

    // A route this home opened is still open (the title page, the popular
    // screen, an overlay): no second one opens meanwhile.
    bool isRouteOpen() const { return !m_openRoute.isNull(); }

    // Opening: starts the home's loads (not awaited) and the first import
    // check. Once; later calls do nothing.
    Q_INVOKABLE void start();
    // The page scrolled, was resized, or its content changed: loads the next
    // page near the end and pins or unpins the category header.
    // `headerOffset`: the header's top within the page, or undefined when it
    // cannot be measured (not laid out).
    Q_INVOKABLE void pageScrolled(double scrollOffset, double maxScrollExtent, const QVariant &headerOffset);
    // The offset _scrollToCatalogFilters animates to.
    Q_INVOKABLE double filtersScrollTarget(const QVariant &measuredHeaderOffset,
                                           double maxScrollExtent) const;

    // After a type chip, a search or a new order the page keeps the place
    // that action gave it while the catalog's list is emptied, refilled or
    // replaced under it: the category header right under the title bar (a
    // type, a search, a new order under a pinned header) or the offset it
    // had (a new order otherwise). The hold ends once the list is in (no
    // page loading, no search waiting) or when the user scrolls.
    bool isScrollHeld() const { return m_scrollHold.has_value(); }
    // Where the held page belongs now (its current header measure, else the
    // last one); without a hold, the last offset the page reported.
    Q_INVOKABLE double heldScrollTarget(const QVariant &measuredHeaderOffset, double maxScrollExtent) const;
    // The user scrolled: the page is his again.
    Q_INVOKABLE void releaseScrollHold();

    // A changed session (settings): shown everywhere, the catalog is not
    // reloaded.
    Q_INVOKABLE void updateSession(const QVariant &session) { setSessionValue(session); }

    bool windowMaximized() const { return m_windowMaximized; }
    // The maximise button: restores a maximised window, else maximises it,
    // and keeps what the window is now.
    Q_INVOKABLE void toggleMaximize();

    // The catalog's controls. A type or filter chip empties the search field
    // (searchFieldClearRequested) before it goes to the catalog.
    Q_INVOKABLE void selectType(const QString &type);
    Q_INVOKABLE void selectCategory(const QVariant &category);
    Q_INVOKABLE void selectFavorites();
    Q_INVOKABLE void selectNovelties();
    Q_INVOKABLE void selectSort(const QString &sort);
    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void refreshContinueWatching();
    Q_INVOKABLE void retryCatalog();

    // Routes. Each is ignored while a route this home opened is still open.
    // The title page: its CatalogDetailResult patches the title's favorite
    // flag into the grid; the continue-watching row is asked again in any
    // case.
    Q_INVOKABLE void openTitle(const telvora::CatalogItemModel &item);
    // A trending slide: the title page, neither awaited nor its result used.
    Q_INVOKABLE void openTrendingTitle(const telvora::CatalogItemModel &item);
    Q_INVOKABLE void openPopular();
    Q_INVOKABLE void openAccountOverlay(telvora::HomeScreenController::AccountOverlay overlay);
    QCoro::Task<> openTitleAndWait(CatalogItemModel item);

    // The continue-watching row's play button: the title's detail, the
    // source the row's rules choose, the player, and the row asked again
    // once the player closes. One at a time: a play while another runs
    // (from its detail request until its player closes) is ignored, and so
    // is one while a route this home opened is open. A failed detail or a
    // title without a source to play ends quietly.
    QCoro::Task<> playContinueWatching(CatalogItemModel item);
    bool isDirectPlayRunning() const { return m_directPlayRunning; }
    // Gives a card of the row its play action.
    Q_INVOKABLE void attachContinueWatchingCard(telvora::CatalogCardController *card);

    // The import overlay's callbacks.
    Q_INVOKABLE void showManualImportOverlay();
    Q_INVOKABLE void hideManualImportOverlay();
    Q_INVOKABLE void hideImportRecoveryOverlay();
    Q_INVOKABLE void updateOnboardingRecoveryJob(const QVariant &job);
    void updateOnboardingRecoveryJob(const ImportJobModel &job);
    Q_INVOKABLE void refreshHomeAfterOnboardingRecoveryFinished(const QVariant &job = QVariant());
    QCoro::Task<> refreshAfterRecoveryFinished();

    // Ends the timers, the import watch, the tasks and the home controller.
    // Idempotent.
    Q_INVOKABLE void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void sessionChanged();
    void navigatorChanged();
    void bannerHeightChanged();
    void headerPinnedChanged();
    void bannerInViewChanged();
    void scrollHeldChanged();
    void overlayModeChanged();
    void recoveryJobChanged();
    void routeOpenChanged();
    void directPlayRunningChanged();
    void windowMaximizedChanged();
    // The view empties its search field (without searching).
    void searchFieldClearRequested();
    // The view puts the page back at its top at once.
    void scrollToTopRequested();

private:
    struct OverlayState {
        OverlayMode mode = OverlayMode::None;
        std::optional<ImportJobModel> job;
        bool operator==(const OverlayState &) const = default;
    };
    OverlayState _overlayState() const;
    // Runs a change of the overlay fields and tells the views what changed.
    template<typename Change>
    void _changeOverlay(Change change);
    QString _accessToken() const;
    void _setHeaderPinned(bool pinned);
    void _updateBannerInView();
    struct ScrollHold {
        bool headerAtTitleBar = true;
        double offset = 0; // without the header: the offset kept
    };
    void _holdScroll(ScrollHold hold);
    // Ends the hold once the catalog's list is in (looked at on the next turn
    // of the event loop, once the views have taken the list).
    void _scheduleScrollSettle();
    void _settleScrollHold();
    bool _catalogHasContent() const;

    void _onPendingRecoveryFound(const ImportJobModel &job);
    void _onHiddenRecoveryFinished(const ImportJobModel &job);

    // Pushes a route unless one this home opened is still open.
    NavigatorRoute *_openRoute(const QUrl &screen, const QVariantMap &properties, bool overlay);
    void _replaceHome(const AuthSessionModel &session);
    void _setDirectPlayRunning(bool running);

    Services m_services;
    std::optional<AuthSessionModel> m_session;
    HomeController *m_home;
    QPointer<Navigator> m_navigator;
    QPointer<NavigatorRoute> m_openRoute;

    double m_pageHeight = 0;
    double m_bannerHeight = 520;
    std::optional<double> m_lastHeaderOffset;
    double m_lastScrollOffset = 0;
    bool m_headerPinned = false;
    bool m_bannerInView = true;
    bool m_windowMaximized = false;
    std::optional<ScrollHold> m_scrollHold;

    ImportRecoveryWatch *m_importWatch;
    std::optional<ImportJobModel> m_recoveryJob;
    bool m_recoveryDismissed = false;
    bool m_refreshedAfterRecovery = false;
    bool m_manualImportVisible = false;
    bool m_directPlayRunning = false;

    bool m_started = false;
    bool m_disposed = false;
    TaskScope m_tasks;
};

} // namespace telvora
