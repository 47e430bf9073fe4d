import QtQuick
import QtQuick.Layouts
import Telvora

// The seek bar: the position (or "AO VIVO"), the slider over the duration
// in milliseconds, and the duration (or "LIVE"). A live stream's slider
// sits at its end and cannot be moved. While the thumb is dragged the
// position follows it; letting go seeks there.
RowLayout {
    id: bar
    required property PlayerScreenController controller

    spacing: 0

    AppText {
        objectName: "seekPositionLabel"
        Layout.preferredWidth: 72
        text: bar.controller.positionLabel
        color: bar.controller.live ? AppTheme.accent : AppTheme.textPrimary
        font.weight: Font.ExtraBold
    }
    PlayerSlider {
        id: slider
        objectName: "seekSlider"
        Layout.fillWidth: true
        from: 0
        to: bar.controller.seekMaximum
        value: bar.controller.seekValue
        enabled: !bar.controller.live
        onMoved: bar.controller.seekBarMoved(value)
        onPressedChanged: if (!pressed) bar.controller.seekBarReleased(value)
    }
    AppText {
        objectName: "seekDurationLabel"
        Layout.preferredWidth: 72
        horizontalAlignment: Text.AlignRight
        text: bar.controller.durationLabel
        color: AppTheme.textSecondary
    }
}
