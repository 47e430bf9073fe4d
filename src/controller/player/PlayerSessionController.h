#pragma once

#include "service/cast/CastModels.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace telvora {

// Which side panel of the player is open (QML: PlayerPanel.Quality, ...).
namespace PlayerPanel {
Q_NAMESPACE
QML_ELEMENT
enum Value { None, Quality, Cast, Diagnostic };
Q_ENUM_NS(Value)
} // namespace PlayerPanel

// Everything the player screen shows, as one value.
struct PlayerDisplayState {
    using milliseconds = std::chrono::milliseconds;

    bool ready = false;    // window and player prepared; a spinner until then
    bool playing = false;  // the player's playing stream
    bool buffering = true; // the player's buffering stream
    bool muted = false;    // the user muted the sound
    bool controlsVisible = true;
    bool cursorVisible = true;
    bool fullscreen = false;
    bool maximized = false;
    bool draggingSeek = false; // a seek preview runs; position updates are ignored
    bool castScanning = false;
    double volume = 100; // 0..100, the player's volume stream
    double volumeBeforeMute = 100;
    double speed = 1.0;
    milliseconds position{0};
    milliseconds duration{0}; // zero while unknown
    std::optional<milliseconds> resumePosition;
    milliseconds seekPreview{0};
    PlayerPanel::Value panel = PlayerPanel::None;
    QList<CastDeviceModel> castDevices;
    std::optional<CastDeviceModel> activeCastDevice;
    std::optional<CastPlaybackDiagnostic> castDiagnostic;
    std::optional<QString> connectingCastDeviceId;
    std::optional<QString> disconnectingCastDeviceId;
    int castWatchdogFailures = 0;
    std::optional<QString> osdText;
    QString osdIcon = QStringLiteral("info_outline");
    // The stream could not be played: what the screen says instead of
    // "Buffering...", with the controls (and the way back) kept in view.
    std::optional<QString> failureText;

    bool operator==(const PlayerDisplayState &) const = default;
};

// The player screen's display state, observed by its QML. Its one operation,
// update(), runs a change on the state and then tells the listeners: one
// signal for each value that changed, then updated() once. UI thread only;
// owned by the player screen's controller.
class PlayerSessionController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the player screen")
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(bool cursorVisible READ cursorVisible NOTIFY cursorVisibleChanged)
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool maximized READ maximized NOTIFY maximizedChanged)
    Q_PROPERTY(bool draggingSeek READ draggingSeek NOTIFY draggingSeekChanged)
    Q_PROPERTY(bool castScanning READ castScanning NOTIFY castScanningChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    // Milliseconds.
    Q_PROPERTY(double position READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(double duration READ durationMs NOTIFY durationChanged)
    Q_PROPERTY(double seekPreview READ seekPreviewMs NOTIFY seekPreviewChanged)
    Q_PROPERTY(telvora::PlayerPanel::Value panel READ panel NOTIFY panelChanged)
    // Empty while no message shows.
    Q_PROPERTY(QString osdText READ osdText NOTIFY osdChanged)
    Q_PROPERTY(QString osdIcon READ osdIcon NOTIFY osdChanged)
    // Empty while the stream has not failed.
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)

public:
    using QObject::QObject;

    const PlayerDisplayState &state() const { return m_state; }
    void update(const std::function<void(PlayerDisplayState &)> &change);

    bool ready() const { return m_state.ready; }
    bool playing() const { return m_state.playing; }
    bool buffering() const { return m_state.buffering; }
    bool muted() const { return m_state.muted; }
    bool controlsVisible() const { return m_state.controlsVisible; }
    bool cursorVisible() const { return m_state.cursorVisible; }
    bool fullscreen() const { return m_state.fullscreen; }
    bool maximized() const { return m_state.maximized; }
    bool draggingSeek() const { return m_state.draggingSeek; }
    bool castScanning() const { return m_state.castScanning; }
    double volume() const { return m_state.volume; }
    double speed() const { return m_state.speed; }
    double positionMs() const { return double(m_state.position.count()); }
    double durationMs() const { return double(m_state.duration.count()); }
    double seekPreviewMs() const { return double(m_state.seekPreview.count()); }
    PlayerPanel::Value panel() const { return m_state.panel; }
    QString osdText() const { return m_state.osdText.value_or(QString()); }
    QString osdIcon() const { return m_state.osdIcon; }
    QString failureText() const { return m_state.failureText.value_or(QString()); }

Q_SIGNALS:
    void readyChanged();
    void playingChanged();
    void bufferingChanged();
    void mutedChanged();
    void controlsVisibleChanged();
    void cursorVisibleChanged();
    void fullscreenChanged();
    void maximizedChanged();
    void draggingSeekChanged();
    void castScanningChanged();
    void volumeChanged();
    void speedChanged();
    void positionChanged();
    void durationChanged();
    void seekPreviewChanged();
    void panelChanged();
    void osdChanged();
    void failureTextChanged();
    // The cast fields (devices, active device, reading, pending ids).
    void castChanged();
    // After every update, once.
    void updated();

private:
    PlayerDisplayState m_state;
};

} // namespace telvora
