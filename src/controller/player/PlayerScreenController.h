#pragma once

#include "controller/player/PlayerRules.h"
#include "controller/player/PlayerScreenHost.h"
#include "controller/player/PlayerSessionController.h"
#include "core/TaskScope.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"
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
class ClockTimer;
class NextEpisodeController;
class PlayerCastController;
class PlayerCastService;
class PlayerInput;
class PlayerNotificationService;
class PlayerSystemTrayService;
class WindowsPlayerShellService;

// Everything the player screen decides, for its QML to draw and forward
// input to: the order in which it prepares the window and the media, how it
// follows the player's state streams, the controls' and pointer's hide
// timers and the on-screen message, every playback action, the resume
// position, the progress saves, and the order in which it releases
// everything. Its parts hold the rest: PlayerInput (controller.input) turns
// keys, wheel turns and drags into the actions, NextEpisodeController
// (controller.next) the next episode, PlayerCastController (controller.cast)
// casting.
//
// It owns its PlayerSessionController (the display state), its three parts,
// the media player (created by start() with its video output), the cast
// service (through its cast part), the tray and notification services, its
// catalog and playback services and its four timers. Built by PlayerView with
// the title and the source, then start(); disposed with the screen (dispose()
// or the destructor), its parts with it: from then on no stream event, timer
// or finished wait touches anything, and the screen's last progress save runs
// on by itself. UI thread only.
class PlayerScreenController : public QObject, private PlayerScreenHost
{
    Q_OBJECT
    QML_ELEMENT
    // CatalogItemModel and CatalogSourceModel; set once, before start().
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY itemChanged)
    Q_PROPERTY(QVariant source READ sourceValue WRITE setSourceValue NOTIFY itemChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY routeChanged)
    Q_PROPERTY(telvora::NavigatorRoute *route READ route WRITE setRoute NOTIFY routeChanged)

    Q_PROPERTY(telvora::PlayerSessionController *session READ session CONSTANT)
    Q_PROPERTY(telvora::PlayerInput *input READ input CONSTANT)
    Q_PROPERTY(telvora::PlayerCastController *cast READ cast CONSTANT)
    Q_PROPERTY(telvora::NextEpisodeController *next READ next CONSTANT)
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

public:
    using milliseconds = std::chrono::milliseconds;

    static constexpr int controlsHideMs = 4000;
    static constexpr int cursorHideMs = 3000;
    static constexpr int progressSaveMs = 15000;
    static constexpr int osdMs = 1200;
    static constexpr int resumeThresholdSeconds = 5;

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
    // "Voltar", "Fechar" and Escape's second step.
    Q_INVOKABLE void closePlayer();

    // Pointer movement and taps, the seek bar's thumb (keys, the wheel and
    // drags go to `input`).
    // The pointer at (x, y) over the screen; the same place again (Qt Quick
    // repeats hover events while the picture under a resting pointer
    // changes) is no movement.
    Q_INVOKABLE void pointerMoved(double x, double y);
    Q_INVOKABLE void tapped();
    Q_INVOKABLE void doubleTapped();
    Q_INVOKABLE void seekBarMoved(double positionMs);
    Q_INVOKABLE void seekBarReleased(double positionMs);

    PlayerSessionController *session() const { return m_session; }
    PlayerInput *input() const { return m_input; }
    PlayerCastController *cast() const { return m_castPart; }
    NextEpisodeController *next() const { return m_next; }
    const PlayerDisplayState &state() const { return m_session->state(); }
    platform::MediaPlayer *mediaPlayer() const { return m_player; }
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

    bool isDisposed() const { return m_disposed; }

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
    // The keyboard focus belongs on the player's focus node.
    void focusRequested();
    // The screen completed its route with this PlayerResult (also without
    // a navigator, for tests).
    void finished(const QVariant &result);

private:
    // What the parts reach of the screen.
    bool screenAlive() const override { return _alive(); }
    const PlayerDisplayState &displayState() const override { return state(); }
    void changeState(const std::function<void(PlayerDisplayState &)> &change) override
    {
        _updatePlayerUi(change);
    }
    void showMessage(const QString &text, const QString &icon) override { _showOsd(text, icon); }
    void scheduleControlsHide() override { _scheduleControlsHide(); }
    const CatalogItemModel &playingItem() const override { return m_item; }
    const CatalogSourceModel &playingSource() const override { return m_source; }
    bool playingLive() const override { return live(); }
    QString playingTitle() const override { return displayTitle(); }
    QString accessToken() const override { return _accessToken(); }
    void pauseLocalPlayback() override
    {
        if (m_player)
            m_player->pause();
    }
    QCoro::Task<std::optional<PlaybackProgressModel>> saveProgress() override { return _saveProgress(); }
    Navigator *screenNavigator() const override { return navigator(); }
    NavigatorRoute *screenRoute() const override { return route(); }

    bool _alive() const;
    bool _mounted() const;
    void _updatePlayerUi(const std::function<void(PlayerDisplayState &)> &change);
    void _onStateUpdated();
    void _updateDisplayAwake();
    void _bindInput();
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

    // Controls and messages.
    void _showOsd(const QString &text, const QString &icon);
    void _showControls();
    void _scheduleControlsHide();
    void _scheduleCursorHide();

    // Actions.
    QCoro::Task<> _seekRelative(milliseconds step);
    QCoro::Task<> _seekTo(milliseconds target);
    // The keyboard-seek burst's end: its seek (none: the preview goes).
    QCoro::Task<> _commitKeyboardSeek(std::optional<milliseconds> target);
    void _setSpeed(double speed);
    void _handleEscape();
    QCoro::Task<> _seekBarRelease(milliseconds target);

    // Progress.
    QCoro::Task<std::optional<PlaybackProgressModel>> _saveProgress();
    // The save at the end, which runs on by itself.
    void _saveProgressAtExit();
    QCoro::Task<> _periodicSave();
    QCoro::Task<> _closePlayer();

    Services m_services;
    CatalogItemModel m_item;
    CatalogSourceModel m_source;
    bool m_itemSet = false;
    QPointer<Navigator> m_navigator;
    QPointer<NavigatorRoute> m_route;
    bool m_routeSet = false;

    PlayerSessionController *m_session;
    QPointer<platform::MediaPlayer> m_player;
    PlayerNotificationService *m_notifications = nullptr;
    PlayerSystemTrayService *m_tray = nullptr;
    QList<QMetaObject::Connection> m_playerStreams;
    QList<QMetaObject::Connection> m_windowEvents;

    ClockTimer *m_controlsHideTimer;
    ClockTimer *m_cursorHideTimer;
    ClockTimer *m_progressTimer;
    ClockTimer *m_osdTimer;
    // The parts, each with its timers; made after the screen's timers.
    PlayerInput *m_input;
    PlayerCastController *m_castPart;
    NextEpisodeController *m_next;

    bool m_started = false;
    bool m_disposed = false;
    bool m_closing = false;
    bool m_seekBarDragging = false;

    QVariantList m_diagnosticLines;
    // Last values of the derived texts, to tell QML only of real changes.
    QString m_lastTimeline;
    QString m_lastSeekPreview;
    QString m_lastSpeed;
    bool m_lastShownMuted = false;
    platform::DisplayAwakeHold m_displayAwake;
    TaskScope m_tasks;
};

} // namespace telvora
