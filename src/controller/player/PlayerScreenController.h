#pragma once

#include "controller/player/PlayerRules.h"
#include "controller/player/PlayerSessionController.h"
#include "core/TaskScope.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"
#include "model/catalog/NextEpisodeModel.h"
#include "model/catalog/PlaybackProgressModel.h"
#include "model/player/PlayerResult.h"
#include "platform/DisplayAwakeHold.h"
#include "platform/media/MediaPlayer.h"
#include "service/catalog/CatalogService.h"
#include "service/catalog/PlaybackService.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace telvora {

namespace platform {
class WindowService;
}
class CastSessionStatusStream;
class ClockTimer;
class Navigator;
class NavigatorRoute;
class PlayerCastService;
class PlayerNotificationService;
class PlayerSystemTrayService;
class WindowsPlayerShellService;

// Everything the player screen decides, for its QML to draw and forward
// input to: the order in which it prepares the window and the media, how it
// follows the player's state streams, the controls' and pointer's hide
// timers and the on-screen message, every playback action with its key,
// wheel and drag bindings, the resume position, the progress saves, the
// next episode (query, card, autoplay and the route's replacement), casting
// (the panel's scan, a start on a receiver, its status, the liveness watchdog,
// the receiver's readings and the end of a cast), and the order in which it
// releases everything.
//
// It owns its PlayerSessionController (the display state), the media player
// (created by start() with its video output), the cast, tray and
// notification services, its catalog and playback services and its eight
// timers. Built by PlayerView with the title and the source, then start();
// disposed with the screen (dispose() or the destructor): from then on no
// stream event, timer or finished wait touches anything, and the screen's
// last progress save runs on by itself. UI thread only.
class PlayerScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // CatalogItemModel and CatalogSourceModel; set once, before start().
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY itemChanged)
    Q_PROPERTY(QVariant source READ sourceValue WRITE setSourceValue NOTIFY itemChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY routeChanged)
    Q_PROPERTY(telvora::NavigatorRoute *route READ route WRITE setRoute NOTIFY routeChanged)

    Q_PROPERTY(telvora::PlayerSessionController *session READ session CONSTANT)
    Q_PROPERTY(telvora::platform::MediaPlayer *mediaPlayer READ mediaPlayer NOTIFY mediaPlayerChanged)

    Q_PROPERTY(QString itemTitle READ itemTitle NOTIFY itemChanged)
    Q_PROPERTY(QString displayTitle READ displayTitle NOTIFY itemChanged)
    Q_PROPERTY(bool live READ live NOTIFY timelineChanged)
    // The seek bar: its labels, its range and value (ms), whether it moves.
    Q_PROPERTY(QString positionLabel READ positionLabel NOTIFY timelineChanged)
    Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY timelineChanged)
    Q_PROPERTY(double seekMaximum READ seekMaximum NOTIFY timelineChanged)
    Q_PROPERTY(double seekValue READ seekValue NOTIFY timelineChanged)
    Q_PROPERTY(QString seekPreviewText READ seekPreviewText NOTIFY seekPreviewTextChanged)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY speedLabelChanged)
    // The volume button shows muted while muted or at volume 0.
    Q_PROPERTY(bool shownMuted READ shownMuted NOTIFY shownMutedChanged)
    Q_PROPERTY(QString subtitleText READ subtitleText NOTIFY subtitleTextChanged)
    // Maps of the diagnostic panel ({kind, label, value}), while it is open.
    Q_PROPERTY(QVariantList diagnosticLines READ diagnosticLines NOTIFY diagnosticLinesChanged)
    // The cast panel's devices: maps {id, name, address, brand, icon,
    // active, connecting, disconnecting, busy}.
    Q_PROPERTY(QVariantList castTiles READ castTiles NOTIFY castTilesChanged)

    Q_PROPERTY(bool nextEpisodeVisible READ nextEpisodeVisible NOTIFY nextEpisodeChanged)
    Q_PROPERTY(QString nextEpisodeLine READ nextEpisodeLine NOTIFY nextEpisodeChanged)
    Q_PROPERTY(QString nextEpisodeTitle READ nextEpisodeTitle NOTIFY nextEpisodeChanged)
    // N / 20 of the countdown bar.
    Q_PROPERTY(double nextEpisodeProgress READ nextEpisodeProgress NOTIFY nextEpisodeChanged)
    // The card's distance from the bottom edge (player_rules::nextEpisodeCardRaised).
    Q_PROPERTY(double nextEpisodeBottomMargin READ nextEpisodeBottomMargin NOTIFY nextEpisodeChanged)
    // What the card's place is decided over: the screen's size and the
    // card's height, as the view lays them out.
    Q_PROPERTY(QSizeF screenSize READ screenSize WRITE setScreenSize NOTIFY layoutChanged)
    Q_PROPERTY(double nextEpisodeCardHeight READ nextEpisodeCardHeight WRITE setNextEpisodeCardHeight NOTIFY
                   layoutChanged)

public:
    using milliseconds = std::chrono::milliseconds;

    static constexpr int controlsHideMs = 4000;
    static constexpr int cursorHideMs = 3000;
    static constexpr int progressSaveMs = 15000;
    static constexpr int osdMs = 1200;
    static constexpr int keyboardSeekCommitMs = 520;
    static constexpr int castWatchdogMs = 6000;
    // Failed liveness checks in a row that end a cast.
    static constexpr int castWatchdogMisses = 2;
    static constexpr int castProbeMs = 15000;
    static constexpr int castScanDelayMs = 180;
    static constexpr int resumeThresholdSeconds = 5;
    static constexpr qint64 nextEpisodeQuerySeconds = 45;
    static constexpr qint64 nextEpisodePromptSeconds = 20;
    static constexpr qint64 nextEpisodeAutoplaySeconds = 1;

    // What the screen calls besides its own state. Tests build their own.
    struct Services {
        std::shared_ptr<const CatalogService> catalog;
        std::shared_ptr<const PlaybackService> playback;
        // The media player with its video output, a child of `parent`.
        std::function<platform::MediaPlayer *(QObject *parent)> createPlayer;
        // The cast service, a child of `parent`.
        std::function<PlayerCastService *(QObject *parent)> createCast;
        // WindowsPlayerShellService.resetPlaybackWindow, awaited.
        std::function<QCoro::Task<>()> resetPlaybackWindow;
        // Null: the shared one, the process's window.
        WindowsPlayerShellService *shell = nullptr;
        platform::WindowService *window = nullptr;

        // The program's own: libmpv with the video output, the real cast
        // service and window.
        static Services real();
    };
    // What every controller made from QML uses (tests install theirs; an
    // empty function puts back real()).
    static void setServicesFactory(std::function<Services()> factory);

    explicit PlayerScreenController(QObject *parent = nullptr);
    PlayerScreenController(Services services, QObject *parent = nullptr);
    ~PlayerScreenController() override;

    void setItem(const CatalogItemModel &item, const CatalogSourceModel &source);
    QVariant itemValue() const;
    void setItemValue(const QVariant &item);
    QVariant sourceValue() const;
    void setSourceValue(const QVariant &source);
    Navigator *navigator() const;
    void setNavigator(Navigator *navigator);
    NavigatorRoute *route() const;
    void setRoute(NavigatorRoute *route);

    // Opens the screen: window events, the player and its streams, the
    // window and media preparation, the tray and notification set-up.
    Q_INVOKABLE void start();
    // After the screen's first frame: the focus and both hide timers.
    Q_INVOKABLE void afterFirstFrame();
    // Releases everything, in order; idempotent.
    Q_INVOKABLE void dispose();

    // Playback actions (the controls and the keys).
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekRelative(int seconds);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void cycleSpeed();
    Q_INVOKABLE void toggleMaximize();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void toggleFullscreen();
    Q_INVOKABLE void togglePanel(telvora::PlayerPanel::Value panel);
    Q_INVOKABLE void closePanel();
    // The quality panel's rows only show a message.
    Q_INVOKABLE void chooseQuality(const QString &label);
    Q_INVOKABLE void openCastPanel();
    Q_INVOKABLE void scanCast();
    // A device tile's tap (by the device's id in the last scan) and the
    // active tile's "Desconectar" badge.
    Q_INVOKABLE void startCast(const QString &deviceId);
    Q_INVOKABLE void disconnectCast();
    // "Voltar", "Fechar" and Escape's second step.
    Q_INVOKABLE void closePlayer();
    Q_INVOKABLE void playNextEpisodeNow();
    Q_INVOKABLE void dismissNextEpisodePrompt();

    // Input: a key press or repeat (true when it was the player's), a wheel
    // turn (Qt's angleDelta().y()), a horizontal drag over the video in
    // scene coordinates, pointer movement and taps, the seek bar's thumb.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    Q_INVOKABLE void wheel(int angleDeltaY, int modifiers);
    Q_INVOKABLE void dragStarted(double x, double y);
    Q_INVOKABLE void dragMoved(double x, double y);
    Q_INVOKABLE void dragEnded();
    // The pointer at (x, y) over the screen; the same place again (Qt Quick
    // repeats hover events while the picture under a resting pointer
    // changes) is no movement.
    Q_INVOKABLE void pointerMoved(double x, double y);
    Q_INVOKABLE void tapped();
    Q_INVOKABLE void doubleTapped();
    Q_INVOKABLE void seekBarMoved(double positionMs);
    Q_INVOKABLE void seekBarReleased(double positionMs);

    PlayerSessionController *session() const { return m_session; }
    const PlayerDisplayState &state() const { return m_session->state(); }
    platform::MediaPlayer *mediaPlayer() const { return m_player; }
    PlayerCastService *castService() const { return m_cast; }
    const CatalogItemModel &item() const { return m_item; }
    const CatalogSourceModel &source() const { return m_source; }

    QString itemTitle() const { return m_item.title; }
    QString displayTitle() const;
    bool live() const;
    QString positionLabel() const;
    QString durationLabel() const;
    double seekMaximum() const;
    double seekValue() const;
    QString seekPreviewText() const;
    QString speedLabel() const;
    bool shownMuted() const;
    QString subtitleText() const;
    QVariantList diagnosticLines() const { return m_diagnosticLines; }
    QVariantList castTiles() const { return m_castTiles; }
    bool nextEpisodeVisible() const { return m_nextCard.visible; }
    QString nextEpisodeLine() const { return m_nextCard.line; }
    QString nextEpisodeTitle() const { return m_nextCard.title; }
    double nextEpisodeProgress() const { return m_nextCard.progress; }
    bool nextEpisodeRaised() const { return m_nextCard.raised; }
    double nextEpisodeBottomMargin() const;
    QSizeF screenSize() const { return m_screenSize; }
    void setScreenSize(QSizeF size);
    double nextEpisodeCardHeight() const { return m_nextCardHeight; }
    void setNextEpisodeCardHeight(double height);

    bool isDisposed() const { return m_disposed; }
    bool keyboardSeekPending() const { return m_keyboardSeekBase.has_value(); }
    const std::optional<NextEpisodeModel> &nextEpisode() const { return m_nextEpisode; }
    bool nextEpisodeRequested() const { return m_nextRequested; }
    bool nextEpisodeDismissed() const { return m_nextDismissed; }
    bool nextEpisodeOpening() const { return m_nextOpening; }

    // The rules of the next episode, on the current state.
    milliseconds _timeUntilEnd() const;
    bool _canUseNextEpisodeAutoplay() const;
    bool _shouldShowNextEpisodePrompt() const;

Q_SIGNALS:
    void itemChanged();
    void routeChanged();
    void mediaPlayerChanged();
    void timelineChanged();
    void seekPreviewTextChanged();
    void speedLabelChanged();
    void shownMutedChanged();
    void subtitleTextChanged();
    void diagnosticLinesChanged();
    void castTilesChanged();
    void nextEpisodeChanged();
    void layoutChanged();
    // The keyboard focus belongs on the player's focus node.
    void focusRequested();
    // The next-episode card appeared: its play button takes the focus.
    void nextEpisodeFocusRequested();
    // The screen completed its route with this PlayerResult (also without
    // a navigator, for tests).
    void finished(const QVariant &result);
    // The screen gave way to a player of the next episode.
    void replacedByNextEpisode(const QVariant &item, const QVariant &source);

private:
    struct NextCard {
        bool visible = false;
        QString line;
        QString title;
        double progress = 0;
        // Above the control bar; starts so, as the controls show at first.
        bool raised = true;
        bool operator==(const NextCard &) const = default;
    };

    bool _alive() const;
    bool _mounted() const;
    void _updatePlayerUi(const std::function<void(PlayerDisplayState &)> &change);
    void _onStateUpdated();
    void _refreshNextCard();
    void _refreshCastTiles();
    void _updateDisplayAwake();
    QString _accessToken() const;
    void _complete(const PlayerResult &result);

    // Opening and the media.
    QCoro::Task<> _prepareWindowAndMedia();
    QCoro::Task<bool> _configureMpv();
    QCoro::Task<> _openMedia();
    void _applyResumePosition();
    QCoro::Task<> _seekForResume(milliseconds target);
    void _bindPlayerStreams();
    void _unbindPlayerStreams();

    // Controls, pointer and messages.
    void _showOsd(const QString &text, const QString &icon);
    void _showControls();
    void _scheduleControlsHide();
    void _scheduleCursorHide();

    // Actions.
    QCoro::Task<> _seekRelative(milliseconds step);
    QCoro::Task<> _seekTo(milliseconds target);
    void _queueKeyboardSeek(milliseconds step);
    QCoro::Task<> _commitKeyboardSeek();
    void _setSpeed(double speed);
    void _handleEscape();
    QCoro::Task<> _seekBarRelease(milliseconds target);

    // Progress and the next episode.
    QCoro::Task<std::optional<PlaybackProgressModel>> _saveProgress();
    QCoro::Task<> _periodicSave();
    QCoro::Task<> _closePlayer();
    void _maybeLoadNextEpisode();
    QCoro::Task<> _loadNextEpisode(QString token);
    void _maybeAutoPlayNextEpisode();
    QCoro::Task<> _playNextEpisodeNow();

    // Casting.
    QCoro::Task<> _openCastPanel();
    QCoro::Task<> _scanCast();
    QCoro::Task<> _startCast(CastDeviceModel device);
    void _bindCastState(const CastDeviceModel &device);
    void _startCastWatchdog(const CastDeviceModel &device);
    QCoro::Task<> _checkCastAlive(CastDeviceModel device);
    void _startCastDiagnosticProbe(const CastDeviceModel &device);
    // True while `device` is the active one of the cast `generation`.
    bool _castIsCurrent(const QString &deviceId, quint64 generation) const;
    // The end of a cast, whoever ended it: the subscription, both timers and
    // the reading go, the cast fields are cleared, and `message` shows.
    void _endCast(const QString &message);
    void _cancelCastStatus();
    QCoro::Task<> _refreshCastDiagnostic(CastDeviceModel device);
    void _applyCastDiagnostic(const CastPlaybackDiagnostic &reading);
    QCoro::Task<> _captureLatestCastPosition(CastDeviceModel device);
    QCoro::Task<> _disconnectCast();
    void _stopCastWatchdog();
    void _stopCastDiagnosticProbe(bool keepReading);

    Services m_services;
    CatalogItemModel m_item;
    CatalogSourceModel m_source;
    bool m_itemSet = false;
    QPointer<Navigator> m_navigator;
    QPointer<NavigatorRoute> m_route;
    bool m_routeSet = false;

    PlayerSessionController *m_session;
    QPointer<platform::MediaPlayer> m_player;
    PlayerCastService *m_cast = nullptr;
    PlayerNotificationService *m_notifications = nullptr;
    PlayerSystemTrayService *m_tray = nullptr;
    std::unique_ptr<CastSessionStatusStream> m_castStatus;
    QList<QMetaObject::Connection> m_playerStreams;
    QList<QMetaObject::Connection> m_windowEvents;

    ClockTimer *m_controlsHideTimer;
    ClockTimer *m_cursorHideTimer;
    ClockTimer *m_progressTimer;
    ClockTimer *m_osdTimer;
    ClockTimer *m_keyboardSeekTimer;
    ClockTimer *m_castWatchdogTimer;
    ClockTimer *m_castProbeTimer;
    // Runs from each pointer movement until the pointer has rested.
    ClockTimer *m_pointerRestTimer;

    bool m_started = false;
    bool m_disposed = false;
    bool m_closing = false;
    std::optional<milliseconds> m_keyboardSeekBase;
    milliseconds m_keyboardSeekDelta{0};
    bool m_seekBarDragging = false;
    player_rules::WheelNotches m_wheel;
    std::optional<QPointF> m_pointer;
    QSizeF m_screenSize;
    double m_nextCardHeight = 0;

    bool m_nextRequested = false;
    bool m_nextDismissed = false;
    bool m_nextOpening = false;
    std::optional<NextEpisodeModel> m_nextEpisode;

    // Counts the starts and ends of casts: a liveness check or a reading
    // that comes back from an older one is dropped, even for the same
    // device. A tick while a check or a reading of the current cast is on
    // its way asks nothing.
    quint64 m_castGeneration = 0;
    std::optional<quint64> m_castCheckInFlight;
    std::optional<quint64> m_castReadingInFlight;

    NextCard m_nextCard;
    QVariantList m_diagnosticLines;
    QVariantList m_castTiles;
    // Last values of the derived texts, to tell QML only of real changes.
    QString m_lastTimeline;
    QString m_lastSeekPreview;
    QString m_lastSpeed;
    bool m_lastShownMuted = false;
    platform::DisplayAwakeHold m_displayAwake;
    TaskScope m_tasks;
};

} // namespace telvora
