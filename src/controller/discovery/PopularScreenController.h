#pragma once

#include "app/navigator/Navigator.h"
#include "controller/discovery/PopularController.h"
#include "controller/catalog/PopularSectionListModel.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/catalog/PopularSectionModel.h"
#include "service/catalog/CatalogService.h"
#include "service/catalog/PopularService.h"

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

class ClockTimer;

// What the popular screen ("Em alta no TMDb") decides, for its QML to draw:
// the shelves (through its PopularController) and which body shows, the
// title bar's label and avatar, the one-time peek scroll, and the routes
// the screen opens.
//
// Body: a spinner while the first load runs; the error while a load failed
// and no shelves are held; the empty state while no shelf has a title;
// otherwise the shelves that have titles. A reload keeps the held shelves
// on screen, and a failed one keeps them without a message.
//
// Peek: 5 s after start(), on the program's clock, the list is scrolled by
// 21 % of its viewport (within its extent) once, unless the user scrolled
// first (a user-driven scroll, or the list past 8 px) or the list was not
// showing titles then; it is not tried again.
//
// Routes, one at a time: a title page or a player this screen opened is
// still open, and nothing more opens meanwhile. The play action (the
// title's detail, the source episode_to_play::popularPlaybackSource picks,
// the player) is one at a time too, from the detail request until the
// player closes: a second play, from the same card or another, is ignored.
//
// Created by the popular screen with it and destroyed with it (dispose()
// ends it earlier); its timer and tasks end with it, so a late detail
// answer opens nothing. UI thread only.
class PopularScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)
    Q_PROPERTY(QString profileLabel READ profileLabel NOTIFY sessionChanged)
    // The ProfileModel the pill's avatar draws (its address made absolute),
    // or undefined without a selected profile.
    Q_PROPERTY(QVariant pillProfile READ pillProfileValue NOTIFY sessionChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(telvora::PopularController *popular READ popular CONSTANT)
    // The shelves that have titles.
    Q_PROPERTY(telvora::PopularSectionListModel *shownSections READ shownSections CONSTANT)
    Q_PROPERTY(BodyState bodyState READ bodyState NOTIFY bodyStateChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(QString introSummary READ introSummary NOTIFY totalCountChanged)
    Q_PROPERTY(bool userScrolled READ userScrolled NOTIFY userScrolledChanged)
    Q_PROPERTY(bool peekDone READ peekDone NOTIFY peekDoneChanged)
    Q_PROPERTY(bool routeOpen READ isRouteOpen NOTIFY routeOpenChanged)
    Q_PROPERTY(bool playRunning READ isPlayRunning NOTIFY playRunningChanged)
    Q_PROPERTY(int peekDurationMs READ peekDuration CONSTANT)
    // What the maximise button shows: false at first whatever the window's
    // state; only that button changes it.
    Q_PROPERTY(bool windowMaximized READ windowMaximized NOTIFY windowMaximizedChanged)

public:
    enum class BodyState {
        Loading, // the spinner
        Failed,  // AppErrorState with the load's message
        Empty,   // AppEmptyState
        Shelves, // the list
    };
    Q_ENUM(BodyState)

    static constexpr int peekDelayMs = 5000;
    static constexpr double peekViewportShare = 0.21;
    static constexpr int peekDurationMs = 720;
    // Past this offset before the peek, the user counts as having scrolled.
    static constexpr double userScrollThreshold = 8;

    struct Services {
        std::shared_ptr<const CatalogService> catalog; // the play action's detail
        std::shared_ptr<const PopularService> popular;
        // The backend's own.
        static Services real();
    };

    explicit PopularScreenController(QObject *parent = nullptr);
    explicit PopularScreenController(Services services, QObject *parent = nullptr);
    ~PopularScreenController() override;

    const std::optional<AuthSessionModel> &session() const { return m_session; }
    void setSession(const AuthSessionModel &session);
    QVariant sessionValue() const;
    void setSessionValue(const QVariant &session);
    QString profileLabel() const;
    QVariant pillProfileValue() const;

    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);

    PopularController *popular() const { return m_popular; }
    PopularSectionListModel *shownSections() const { return m_shown; }
    BodyState bodyState() const { return m_bodyState; }
    int totalCount() const { return m_totalCount; }
    QString introSummary() const;
    // The icon a shelf's header shows for its icon key.
    Q_INVOKABLE QString sectionIcon(const QString &iconKey) const;
    static int peekDuration() { return peekDurationMs; }

    bool userScrolled() const { return m_userScrolled; }
    bool peekDone() const { return m_peekDone; }
    bool isPeekPending() const;
    bool isRouteOpen() const { return !m_openRoute.isNull(); }
    bool isPlayRunning() const { return m_playRunning; }

    // Opening: the shelves' load (not awaited) and the peek timer. Once;
    // later calls do nothing.
    Q_INVOKABLE void start();
    // The error view's retry: loads again (ignored while a load runs).
    Q_INVOKABLE void retry();

    // The list's geometry whenever it scrolls, resizes or its content
    // changes: its offset from its top, its greatest offset and its
    // viewport's height. Past 8 px before the peek, the user scrolled.
    Q_INVOKABLE void listChanged(double offset, double maxScrollExtent, double viewportHeight);
    // The list is gone (another body shows): no peek without it.
    Q_INVOKABLE void listLost();
    // A user-driven scroll began (drag, flick, wheel).
    Q_INVOKABLE void userScrollStarted();
    // The timer's work (_maybeAutoScroll): at most once, only with titles
    // on a laid-out list, never after a user scroll. Emits peekRequested
    // with the offset to animate to when there is anywhere to go.
    void maybeAutoScroll();

    // A card's tap: the title page (session, the item's catalog item), not
    // awaited, its result ignored. Ignored while a route this screen opened
    // is open.
    Q_INVOKABLE void openItem(const telvora::PopularItemModel &item);
    // A card's play button (_playItem): ends when the player closes, or at
    // once when it is ignored, the detail failed or the title page opened
    // instead (a title without an active source).
    QCoro::Task<> playItem(PopularItemModel item);

    bool windowMaximized() const { return m_windowMaximized; }
    // The maximise button: restores a maximised window, else maximises it,
    // and keeps what the window is now.
    Q_INVOKABLE void toggleMaximize();

    // Ends the timer, the tasks and the shelves' controller. Idempotent.
    Q_INVOKABLE void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void sessionChanged();
    void navigatorChanged();
    void bodyStateChanged();
    void totalCountChanged();
    void userScrolledChanged();
    void peekDoneChanged();
    void routeOpenChanged();
    void playRunningChanged();
    void windowMaximizedChanged();
    // The view animates its list to this offset from its top (720 ms, ease
    // out cubic).
    void peekRequested(double offset);

private:
    struct ListGeometry {
        double offset = 0;
        double maxScrollExtent = 0;
        double viewportHeight = 0;
    };

    void _update();
    void _setUserScrolled();
    void _setPlayRunning(bool running);
    QString _accessToken() const;
    // Pushes a page route unless one this screen opened is still open.
    NavigatorRoute *_openRoute(const QUrl &screen, const QVariantMap &properties);

    Services m_services;
    std::optional<AuthSessionModel> m_session;
    PopularController *m_popular;
    PopularSectionListModel *m_shown;
    QPointer<Navigator> m_navigator;
    QPointer<NavigatorRoute> m_openRoute;
    ClockTimer *m_peekTimer = nullptr;
    std::optional<ListGeometry> m_list;

    BodyState m_bodyState = BodyState::Empty;
    int m_totalCount = 0;
    bool m_userScrolled = false;
    bool m_peekDone = false;
    bool m_playRunning = false;
    bool m_windowMaximized = false;
    bool m_started = false;
    bool m_disposed = false;
    TaskScope m_tasks;
};

} // namespace telvora
