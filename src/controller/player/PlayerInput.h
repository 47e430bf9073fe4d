#pragma once

#include "controller/player/PlayerRules.h"
#include "controller/player/PlayerSessionController.h"

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace telvora {

class ClockTimer;

// The player screen's keys, mouse wheel and horizontal drag over the video,
// turned into what the user meant: play or pause, a seek by or to a
// position, a volume, a speed, a panel, full screen, leaving. It holds only
// what the input itself is made of (the wheel's partial notches, where a drag
// began and the keyboard-seek burst with its commit timer) and reads the rest
// of the screen when an event arrives; the screen acts on the intents it
// emits, so its tables run without a player.
//
// The keyboard-seek burst: arrow presses add up to one preview, and one seek
// goes 520 ms after the last of them (keyboardSeekCommitted), or none when
// they add up to nothing (keyboardSeekDropped).
//
// Owned by PlayerScreenController (QML: controller.input); its timer is its
// child and stops with dispose(), after which no event does anything. UI
// thread only.
class PlayerInput : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the player screen")

public:
    using milliseconds = std::chrono::milliseconds;

    static constexpr int keyboardSeekCommitMs = 520;

    // What the input reads of the screen when an event arrives.
    struct Reading {
        // The screen is neither disposed nor left.
        bool alive = false;
        // The window and the player are prepared; keys and the wheel wait for it.
        bool ready = false;
        bool live = true;
        milliseconds position{0};
        milliseconds duration{0};
        double volume = 100;
        double speed = 1;
        // A seek preview shows (a drag's or a burst's), at seekPreview.
        bool previewing = false;
        milliseconds seekPreview{0};
    };

    PlayerInput(std::function<Reading()> read, QObject *parent = nullptr);
    ~PlayerInput() override;

    // A key press or repeat (Qt::Key and Qt::KeyboardModifiers); true when
    // it was the player's.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // A wheel turn (Qt's angleDelta().y()).
    Q_INVOKABLE void wheel(int angleDeltaY, int modifiers);
    // A horizontal drag over the video, in scene coordinates.
    Q_INVOKABLE void dragStarted(double x, double y);
    Q_INVOKABLE void dragMoved(double x, double y);
    Q_INVOKABLE void dragEnded();

    bool keyboardSeekPending() const { return m_keyboardSeekBase.has_value(); }
    // Ends the burst now: the position it adds up to, none when it adds up
    // to nothing, the screen is live or no burst runs.
    std::optional<milliseconds> takeKeyboardSeek();
    // Ends the burst without a seek; true when one ran.
    bool dropKeyboardSeek();
    void dispose();

Q_SIGNALS:
    void playToggled();
    void fullscreenToggled();
    void muteToggled();
    void escapePressed();
    void panelToggled(telvora::PlayerPanel::Value panel);
    void volumeRequested(double volume);
    void speedRequested(double speed);
    void seekByRequested(std::chrono::milliseconds step);
    void seekToRequested(std::chrono::milliseconds target);
    // A seek asked for while the screen is live.
    void liveSeekRefused();
    // The burst now adds up to `total`, which lands at `preview`.
    void keyboardSeekPreviewed(std::chrono::milliseconds preview, std::chrono::milliseconds total);
    void keyboardSeekCommitted(std::chrono::milliseconds target);
    void keyboardSeekDropped();
    // A drag began: its preview starts at the current position.
    void dragBegan();
    void dragPreviewed(std::chrono::milliseconds preview);
    void dragFinished();

private:
    void _queueKeyboardSeek(milliseconds step);

    std::function<Reading()> m_read;
    ClockTimer *m_keyboardSeekTimer;
    std::optional<milliseconds> m_keyboardSeekBase;
    milliseconds m_keyboardSeekDelta{0};
    player_rules::WheelNotches m_wheel;
    // Where a horizontal drag began.
    std::optional<QPointF> m_dragStart;
    bool m_disposed = false;
};

} // namespace telvora
