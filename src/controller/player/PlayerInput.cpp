/*
 * Turns keys, wheel turns and drags over the player into signals, reading the player's state
 * afresh through m_read at each event and changing none of it itself. Arrow seeks are gathered:
 * each press adds to a sum over the position at the first press and restarts a single-shot timer,
 * whose end sends one seek. takeKeyboardSeek() and dropKeyboardSeek() end such a run early, with
 * or without its target. After dispose() keys, wheel and drags are ignored.
 */
#include "controller/player/PlayerInput.h"

#include "core/Clock.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace telvora {

using namespace player_rules;
using std::chrono::milliseconds;
using std::chrono::seconds;

PlayerInput::PlayerInput(std::function<Reading()> read, QObject *parent)
    : QObject(parent)
    , m_read(std::move(read))
    , m_keyboardSeekTimer(Clock::instance().createTimer(this))
{
    m_keyboardSeekTimer->setSingleShot(true);
    // Each run ends in one of the two signals: steps that cancel out, such as one forward and an
    // equal one back, give no target and are reported as dropped.
    connect(m_keyboardSeekTimer, &ClockTimer::timeout, this, [this] {
        if (const std::optional<milliseconds> target = takeKeyboardSeek())
            Q_EMIT keyboardSeekCommitted(*target);
        else
            Q_EMIT keyboardSeekDropped();
    });
}

PlayerInput::~PlayerInput()
{
    dispose();
}

void PlayerInput::dispose()
{
    m_disposed = true;
    m_keyboardSeekTimer->stop();
}

bool PlayerInput::handleKey(int key, int modifierBits)
{
    // Before the window and the player are ready nothing reacts.
    if (m_disposed)
        return false;
    const Reading r = m_read();
    if (!r.alive || !r.ready)
        return false;
    const auto modifiers = Qt::KeyboardModifiers::fromInt(modifierBits);
    // Arrow seeks and digits are tried before the switch, so a key they claim never reaches it.
    if (const std::optional<milliseconds> step = arrowSeekStep(key, modifiers)) {
        _queueKeyboardSeek(*step);
        return true;
    }
    if (const std::optional<int> digit = _digitForKey(key, modifiers)) {
        // A digit is a tenth of the duration: 5 in a film of 7,200,000 ms seeks to 3,600,000 ms.
        // On a live stream or with no known duration the key is still taken, but nothing is sent.
        if (!r.live && r.duration > milliseconds(0))
            Q_EMIT seekToRequested(milliseconds(std::llround(double(r.duration.count()) * *digit / 10.0)));
        return true;
    }
    switch (key) {
    case Qt::Key_Space: Q_EMIT playToggled(); return true;
    case Qt::Key_F: Q_EMIT fullscreenToggled(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers & Qt::AltModifier) {
            Q_EMIT fullscreenToggled();
            return true;
        }
        // Enter without Alt is reported as unhandled, leaving it to the caller.
        return false;
    case Qt::Key_M: Q_EMIT muteToggled(); return true;
    case Qt::Key_Escape: Q_EMIT escapePressed(); return true;
    case Qt::Key_Up: Q_EMIT volumeRequested(r.volume + 5); return true;
    case Qt::Key_Down: Q_EMIT volumeRequested(r.volume - 5); return true;
    // Speed moves in steps of 0.25 between 0.5 and 2.0; at either limit the same speed is
    // requested again.
    case Qt::Key_BracketLeft: Q_EMIT speedRequested(std::clamp(r.speed - 0.25, 0.5, 2.0)); return true;
    case Qt::Key_BracketRight: Q_EMIT speedRequested(std::clamp(r.speed + 0.25, 0.5, 2.0)); return true;
    case Qt::Key_D: Q_EMIT panelToggled(PlayerPanel::Diagnostic); return true;
    case Qt::Key_Q: Q_EMIT panelToggled(PlayerPanel::Quality); return true;
    default: return false;
    }
}

void PlayerInput::wheel(int angleDeltaY, int modifierBits)
{
    if (m_disposed)
        return;
    const Reading r = m_read();
    if (!r.alive || !r.ready)
        return;
    // No vertical movement (a sideways scroll or tilt) does nothing.
    if (angleDeltaY == 0)
        return;
    const int notches = m_wheel.add(angleDeltaY);
    // A small turn may not complete a notch yet.
    if (notches == 0)
        return;
    // Turned away from the user (up): volume up, or 30 s back with Shift.
    if (Qt::KeyboardModifiers::fromInt(modifierBits) & Qt::ShiftModifier)
        Q_EMIT seekByRequested(seconds(-30 * notches));
    else
        Q_EMIT volumeRequested(r.volume + 5.0 * notches);
}

void PlayerInput::dragStarted(double x, double y)
{
    if (m_disposed || !m_read().alive)
        return;
    m_dragStart = QPointF(x, y);
    Q_EMIT dragBegan();
}

void PlayerInput::dragMoved(double x, double)
{
    if (m_disposed)
        return;
    const Reading r = m_read();
    if (!r.alive || !m_dragStart || r.live)
        return;
    const double offset = x - m_dragStart->x();
    // Less than 10 units from the start sends no preview, so a shaky click does not seek.
    if (std::abs(offset) < 10)
        return;
    // 50 units make one second: an offset of 120 gives 2,400 ms, and -120 as much back. It is
    // added to the position at this move, not to that at the drag's start.
    const milliseconds step(std::llround(offset / 50.0 * 1000.0));
    Q_EMIT dragPreviewed(_boundDuration(r.position + step, r.duration));
}

void PlayerInput::dragEnded()
{
    if (m_disposed)
        return;
    const Reading r = m_read();
    if (!r.alive)
        return;
    // The seek goes out before dragFinished(), and only if a move made a preview; a mere click
    // ends without one.
    if (r.previewing)
        Q_EMIT seekToRequested(r.seekPreview);
    m_dragStart.reset();
    Q_EMIT dragFinished();
}

void PlayerInput::_queueKeyboardSeek(milliseconds step)
{
    const Reading r = m_read();
    if (r.live) {
        Q_EMIT liveSeekRefused();
        return;
    }
    // Fixed at the first press: from 60 s, two steps of +10 s aim at 80 s even if playback has
    // reached 61 s by the second.
    if (!m_keyboardSeekBase)
        m_keyboardSeekBase = r.position;
    m_keyboardSeekDelta += step;
    m_keyboardSeekTimer->stop();
    Q_EMIT keyboardSeekPreviewed(_boundDuration(*m_keyboardSeekBase + m_keyboardSeekDelta, r.duration),
                                 m_keyboardSeekDelta);
    // A receiver of the preview signal may have called dispose(); the timer must not start again
    // then.
    if (!m_disposed)
        m_keyboardSeekTimer->start(keyboardSeekCommitMs);
}

std::optional<milliseconds> PlayerInput::takeKeyboardSeek()
{
    // Both values are cleared as they are taken, so a second call finds nothing and the same seek
    // is not sent twice.
    const std::optional<milliseconds> base = std::exchange(m_keyboardSeekBase, std::nullopt);
    const milliseconds delta = std::exchange(m_keyboardSeekDelta, milliseconds(0));
    m_keyboardSeekTimer->stop();
    if (!base || delta == milliseconds(0))
        return std::nullopt;
    const Reading r = m_read();
    // The stream is asked about again, as it may have become live since the keys were pressed.
    if (r.live)
        return std::nullopt;
    return _boundDuration(*base + delta, r.duration);
}

bool PlayerInput::dropKeyboardSeek()
{
    m_keyboardSeekTimer->stop();
    // Tells the caller whether a run was open, even one whose steps add up to zero.
    const bool pending = m_keyboardSeekBase.has_value();
    m_keyboardSeekBase.reset();
    m_keyboardSeekDelta = milliseconds(0);
    return pending;
}

} // namespace telvora
