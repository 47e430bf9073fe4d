/*
 * Carries out what the user asks of the player screen: it drives the player and the window
 * services, updates the display state and shows a short message. _bindInput routes the input's
 * signals into the same methods the controls use, so both have the same effect. Seeks are
 * coroutines started through m_tasks that report after the player has answered. While a seek is
 * being chosen, draggingSeek (drags and keyboard bursts) or m_seekBarDragging (the seek bar) holds
 * back position updates, so a path that sets one must also see it cleared.
 */
#include "controller/player/PlayerScreenController.h"

#include "controller/player/NextEpisodeController.h"
#include "controller/player/PlayerInput.h"
#include "platform/window/WindowService.h"
#include "service/window/WindowsPlayerShellService.h"

#include <algorithm>
#include <cmath>

// The player screen's actions: the pointer's and the taps', the controls'
// and the seek bar's, and what the screen does with its input's intents.

namespace telvora {

using namespace player_rules;
using std::chrono::milliseconds;
using std::chrono::seconds;

// ---- Pointer -------------------------------------------------------------

void PlayerScreenController::pointerMoved(double x, double y)
{
    // The next-episode controller sees each move first and decides whether it counts; the controls
    // appear just when it returns true.
    if (m_next->pointerMoved(QPointF(x, y)))
        _showControls();
}

void PlayerScreenController::tapped()
{
    _showControls();
}

void PlayerScreenController::doubleTapped()
{
    toggleFullscreen();
}

// ---- Actions ---------------------------------------------------------------

void PlayerScreenController::togglePlay()
{
    if (!_alive() || !m_player)
        return;
    if (state().playing) {
        m_player->pause();
        _showOsd(QStringLiteral("Pausado"), QStringLiteral("pause"));
    } else {
        m_player->play();
        _showOsd(QStringLiteral("Reproduzindo"), QStringLiteral("play_arrow"));
    }
    _scheduleControlsHide();
}

void PlayerScreenController::seekRelative(int secondsStep)
{
    if (!_alive())
        return;
    // The task runs on its own, so this returns before the player has answered the seek.
    m_tasks.start(_seekRelative(seconds(secondsStep)));
}

QCoro::Task<> PlayerScreenController::_seekRelative(milliseconds step)
{
    if (live()) {
        _showOsd(QStringLiteral("Seek indisponivel ao vivo"), QStringLiteral("fiber_manual_record"));
        co_return;
    }
    if (!m_player)
        co_return;
    // The target is bounded at both ends: 5 s in, a step of -10 s lands at 0; at 95 s of 100 s,
    // +10 s lands at 100 s.
    const milliseconds target = _boundDuration(state().position + step, state().duration);
    const auto sought = co_await m_tasks.attempt(m_player->seek(target));
    if (sought.ended() || !sought || !*sought)
        co_return; // a refused seek ends without its message
    _showOsd(relativeSeekMessage(step),
             step < milliseconds(0) ? QStringLiteral("replay") : QStringLiteral("forward"));
}

QCoro::Task<> PlayerScreenController::_seekTo(milliseconds target)
{
    // Live is refused without a message here, unlike in _seekRelative.
    if (live() || !m_player)
        co_return;
    // An absolute seek replaces a running burst. It is dropped before the wait below, so that its
    // own seek can't follow and override this target.
    if (m_input->dropKeyboardSeek()) {
        // The discarded burst's preview goes with it, or position updates
        // would stay ignored.
        _updatePlayerUi([](PlayerDisplayState &s) { s.draggingSeek = false; });
    }
    const auto sought = co_await m_tasks.attempt(m_player->seek(_boundDuration(target, state().duration)));
    if (sought.ended() || !sought || !*sought)
        co_return;
    _showOsd(_format(target), QStringLiteral("schedule"));
}

void PlayerScreenController::setVolume(double volume)
{
    if (!_alive() || !m_player)
        return;
    const double value = std::clamp(volume, 0.0, 100.0);
    // Only a volume above zero is remembered and lifts the mute, so going down to zero keeps the
    // last audible level for toggleMute to restore.
    if (value > 0)
        _updatePlayerUi([value](PlayerDisplayState &s) {
            s.volumeBeforeMute = value;
            s.muted = false;
        });
    m_player->setVolume(value);
    _showOsd(QStringLiteral("Volume %1%").arg(qint64(std::llround(value))),
             value <= 0 ? QStringLiteral("volume_off") : QStringLiteral("volume_up"));
}

void PlayerScreenController::toggleMute()
{
    if (!_alive() || !m_player)
        return;
    const bool muting = !state().muted;
    _updatePlayerUi([muting](PlayerDisplayState &s) {
        // Muting at 35 stores 35. If the volume is already 0, the level remembered earlier is kept
        // rather than overwritten with silence.
        if (muting && s.volume > 0)
            s.volumeBeforeMute = s.volume;
        s.muted = muting;
    });
    // The floor of 1 makes unmuting audible even if the remembered level is 0. The state is
    // updated first because this line reads the remembered level back.
    m_player->setVolume(muting ? 0.0 : std::clamp(state().volumeBeforeMute, 1.0, 100.0));
    if (muting)
        _showOsd(QStringLiteral("Mudo"), QStringLiteral("volume_off"));
    else
        _showOsd(QStringLiteral("Audio ativado"), QStringLiteral("volume_up"));
}

void PlayerScreenController::cycleSpeed()
{
    if (_alive())
        _setSpeed(nextSpeedStep(state().speed));
}

void PlayerScreenController::_setSpeed(double speed)
{
    if (!_alive() || !m_player)
        return;
    // cycleSpeed reads its starting point from this state, so storing the speed is what makes
    // repeated presses advance: 1.0, 1.25, 1.5.
    _updatePlayerUi([speed](PlayerDisplayState &s) { s.speed = speed; });
    m_player->setRate(speed);
    _showOsd(player_rules::speedLabel(speed), QStringLiteral("speed"));
}

void PlayerScreenController::toggleMaximize()
{
    if (!_alive() || !m_services.shell)
        return;
    // The shell reports the resulting state, which is stored as it is; toggleFullscreen instead
    // works out the new mode from the display state.
    const bool maximized = m_services.shell->toggleMaximize();
    _updatePlayerUi([maximized](PlayerDisplayState &s) { s.maximized = maximized; });
    _showOsd(maximized ? QStringLiteral("Maximizado") : QStringLiteral("Janela restaurada"),
             QStringLiteral("crop_square"));
}

void PlayerScreenController::minimize()
{
    if (_alive() && m_services.window)
        m_services.window->minimize();
}

void PlayerScreenController::toggleFullscreen()
{
    if (!_alive() || !m_services.shell)
        return;
    const bool fullscreen = !state().fullscreen;
    // The shell is given the mode being left, so this call has to come before the state is
    // flipped.
    m_services.shell->toggleFullscreen(state().fullscreen);
    _updatePlayerUi([fullscreen](PlayerDisplayState &s) { s.fullscreen = fullscreen; });
    _showOsd(fullscreen ? QStringLiteral("Fullscreen") : QStringLiteral("Janela"),
             QStringLiteral("fullscreen"));
}

void PlayerScreenController::togglePanel(PlayerPanel::Value panel)
{
    if (!_alive())
        return;
    // Asking for the open panel closes it and asking for another replaces it, so one panel at most
    // is open.
    _updatePlayerUi([panel](PlayerDisplayState &s) {
        s.controlsVisible = true;
        s.panel = s.panel == panel ? PlayerPanel::None : panel;
    });
    _scheduleControlsHide();
}

void PlayerScreenController::closePanel()
{
    if (!_alive())
        return;
    _updatePlayerUi([](PlayerDisplayState &s) { s.panel = PlayerPanel::None; });
    _scheduleControlsHide();
}

void PlayerScreenController::chooseQuality(const QString &label)
{
    if (label == QLatin1String("Auto"))
        _showOsd(QStringLiteral("Qualidade automatica"), QStringLiteral("hd"));
    else
        _showOsd(label + QStringLiteral(" pendente"), QStringLiteral("hd"));
}

void PlayerScreenController::_handleEscape()
{
    // Full screen is undone before closing, so the window is not left in it. Escape closes the
    // player either way, from a plain window too.
    if (state().fullscreen && m_services.shell) {
        m_services.shell->exitFullscreen();
        _updatePlayerUi([](PlayerDisplayState &s) { s.fullscreen = false; });
    }
    closePlayer();
}

void PlayerScreenController::seekBarMoved(double positionMs)
{
    if (!_alive() || live())
        return;
    // The flag keeps the player's own position updates from pulling the handle back while the user
    // moves it. Just the displayed position changes here; the player seeks on release.
    m_seekBarDragging = true;
    const milliseconds position(std::llround(positionMs));
    _updatePlayerUi([position](PlayerDisplayState &s) { s.position = position; });
}

void PlayerScreenController::seekBarReleased(double positionMs)
{
    if (!_alive())
        return;
    // There is no live check here because _seekTo returns by itself in that case, and the release
    // still goes on to clear the dragging flag.
    m_tasks.start(_seekBarRelease(milliseconds(std::llround(positionMs))));
}

QCoro::Task<> PlayerScreenController::_seekBarRelease(milliseconds target)
{
    co_await _seekTo(target);
    // Position updates follow the player again once it has the new one.
    m_seekBarDragging = false;
}

// ---- Input -----------------------------------------------------------------

void PlayerScreenController::_bindInput()
{
    // Call this once: a second call would connect each signal again, and one key press would then
    // toggle play twice. Seek intents go through lambdas because their coroutines have to be
    // started in m_tasks.
    PlayerInput *in = m_input;
    connect(in, &PlayerInput::playToggled, this, &PlayerScreenController::togglePlay);
    connect(in, &PlayerInput::fullscreenToggled, this, &PlayerScreenController::toggleFullscreen);
    connect(in, &PlayerInput::muteToggled, this, &PlayerScreenController::toggleMute);
    connect(in, &PlayerInput::escapePressed, this, &PlayerScreenController::_handleEscape);
    connect(in, &PlayerInput::panelToggled, this, &PlayerScreenController::togglePanel);
    connect(in, &PlayerInput::volumeRequested, this, &PlayerScreenController::setVolume);
    connect(in, &PlayerInput::speedRequested, this, &PlayerScreenController::_setSpeed);
    connect(in, &PlayerInput::seekByRequested, this,
            [this](milliseconds step) { m_tasks.start(_seekRelative(step)); });
    connect(in, &PlayerInput::seekToRequested, this,
            [this](milliseconds target) { m_tasks.start(_seekTo(target)); });
    connect(in, &PlayerInput::liveSeekRefused, this, [this] {
        _showOsd(QStringLiteral("Seek indisponivel ao vivo"), QStringLiteral("fiber_manual_record"));
    });
    // Bursts and drags share draggingSeek and seekPreview, so the burst's end must clear the flag
    // as a drag's does. A total of zero counts as forward, matching the "+0" in its message.
    connect(in, &PlayerInput::keyboardSeekPreviewed, this, [this](milliseconds preview, milliseconds total) {
        _updatePlayerUi([preview](PlayerDisplayState &s) {
            s.controlsVisible = true;
            s.draggingSeek = true;
            s.seekPreview = preview;
        });
        _showOsd(keyboardSeekMessage(total),
                 total >= milliseconds(0) ? QStringLiteral("keyboard_double_arrow_right")
                                          : QStringLiteral("keyboard_double_arrow_left"));
    });
    connect(in, &PlayerInput::keyboardSeekCommitted, this,
            [this](milliseconds target) { m_tasks.start(_commitKeyboardSeek(target)); });
    // An empty target makes _commitKeyboardSeek clear the preview without seeking.
    connect(in, &PlayerInput::keyboardSeekDropped, this,
            [this] { m_tasks.start(_commitKeyboardSeek(std::nullopt)); });
    // draggingSeek stays false until the first dragPreviewed, so a drag that has not moved yet
    // shows no preview and holds back no updates.
    connect(in, &PlayerInput::dragBegan, this, [this] {
        _updatePlayerUi([](PlayerDisplayState &s) {
            s.seekPreview = s.position;
            s.draggingSeek = false;
        });
    });
    connect(in, &PlayerInput::dragPreviewed, this, [this](milliseconds preview) {
        _updatePlayerUi([preview](PlayerDisplayState &s) {
            s.draggingSeek = true;
            s.controlsVisible = true;
            s.seekPreview = preview;
        });
    });
    // This ends the preview and starts no seek.
    connect(in, &PlayerInput::dragFinished, this, [this] {
        _updatePlayerUi([](PlayerDisplayState &s) { s.draggingSeek = false; });
        _scheduleControlsHide();
    });
}

QCoro::Task<> PlayerScreenController::_commitKeyboardSeek(std::optional<milliseconds> target)
{
    // Without a target or a player there is nothing to wait for, but the preview must still go.
    if (!target || !m_player) {
        _updatePlayerUi([](PlayerDisplayState &s) { s.draggingSeek = false; });
        co_return;
    }
    const milliseconds to = *target;
    const auto sought = co_await m_tasks.attempt(m_player->seek(to));
    // The screen may have been left while the player was seeking, so it is checked again before
    // the state is touched.
    if (sought.ended() || !_alive())
        co_return;
    if (!sought || !*sought) {
        // A refused seek leaves the position as it was, but not the preview.
        _updatePlayerUi([](PlayerDisplayState &s) { s.draggingSeek = false; });
        co_return;
    }
    // Position and preview take the target in the same update that ends the preview; otherwise the
    // old position would show until the player's next report.
    _updatePlayerUi([to](PlayerDisplayState &s) {
        s.position = to;
        s.seekPreview = to;
        s.draggingSeek = false;
    });
    _scheduleControlsHide();
}

} // namespace telvora
