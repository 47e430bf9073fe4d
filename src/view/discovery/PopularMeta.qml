import QtQuick
import Telvora

// One text of a popular card's meta line (the year, the kind, the rating).
AppText {
    color: AppTheme.textSecondary
    font.pixelSize: 13
    font.weight: Font.ExtraBold
}
