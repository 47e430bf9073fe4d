/*
 * Turns one edit of the player's display state into change signals by comparing the state before
 * and after it. Fields without a comparison here, such as resumePosition and volumeBeforeMute,
 * reach listeners only through the closing updated().
 */
#include "controller/player/PlayerSessionController.h"

namespace telvora {

void PlayerSessionController::update(const std::function<void(PlayerDisplayState &)> &change)
{
    // The change edits m_state in place, so the old values must be copied first.
    const PlayerDisplayState before = m_state;
    change(m_state);
    // A reference, not a second copy: if a slot calls update() again, the comparisons still to
    // come read the newer state.
    const PlayerDisplayState &after = m_state;
    // Each listener sees the whole new state, whichever signal it hears.
    if (after.ready != before.ready)
        Q_EMIT readyChanged();
    if (after.playing != before.playing)
        Q_EMIT playingChanged();
    if (after.buffering != before.buffering)
        Q_EMIT bufferingChanged();
    if (after.muted != before.muted)
        Q_EMIT mutedChanged();
    if (after.controlsVisible != before.controlsVisible)
        Q_EMIT controlsVisibleChanged();
    if (after.cursorVisible != before.cursorVisible)
        Q_EMIT cursorVisibleChanged();
    if (after.fullscreen != before.fullscreen)
        Q_EMIT fullscreenChanged();
    if (after.maximized != before.maximized)
        Q_EMIT maximizedChanged();
    if (after.draggingSeek != before.draggingSeek)
        Q_EMIT draggingSeekChanged();
    if (after.castScanning != before.castScanning)
        Q_EMIT castScanningChanged();
    // Exact comparison without tolerance: 100 to 99.5 emits.
    if (after.volume != before.volume)
        Q_EMIT volumeChanged();
    if (after.speed != before.speed)
        Q_EMIT speedChanged();
    if (after.position != before.position)
        Q_EMIT positionChanged();
    if (after.duration != before.duration)
        Q_EMIT durationChanged();
    if (after.seekPreview != before.seekPreview)
        Q_EMIT seekPreviewChanged();
    if (after.panel != before.panel)
        Q_EMIT panelChanged();
    // Both properties notify through osdChanged, so changing text and icon together emits it once.
    if (after.osdText != before.osdText || after.osdIcon != before.osdIcon)
        Q_EMIT osdChanged();
    if (after.failureText != before.failureText)
        Q_EMIT failureTextChanged();
    // castWatchdogFailures is not compared, so a new count alone emits only updated().
    if (after.castDevices != before.castDevices || after.activeCastDevice != before.activeCastDevice
        || after.castDiagnostic != before.castDiagnostic
        || after.connectingCastDeviceId != before.connectingCastDeviceId
        || after.disconnectingCastDeviceId != before.disconnectingCastDeviceId)
        Q_EMIT castChanged();
    // Emitted even when the change altered nothing.
    Q_EMIT updated();
}

} // namespace telvora
