import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// The person page's hero: the picture and, beside it, the card with the
// department, the name, the other names, the facts and the biography,
// aligned at their bottom edges.
Item {
    id: hero
    required property PersonDetailScreenController controller

    readonly property real _top: 72
    implicitHeight: _top + Math.max(picture.height, card.height)

    AppShadow {
        x: picture.x
        y: picture.y
        width: picture.width
        height: picture.height
        radius: 24
        blur: 30
        offsetY: 14
        color: Qt.alpha(AppTheme.black, 0.35)
    }
    Rectangle {
        id: picture
        objectName: "personPicture"
        y: hero.implicitHeight - height
        width: 292
        height: 438
        radius: 24
        color: AppTheme.tile
        clip: true

        Rectangle {
            id: pictureMask
            anchors.fill: parent
            radius: parent.radius
            visible: false
        }
        CachedPosterImage {
            objectName: "personPictureImage"
            anchors.fill: parent
            url: hero.controller.imageUrl
            cacheBucket: "profiles"
            placeholderIcon: "person"
            decodeWidth: width
            layer.enabled: true
            layer.effect: OpacityMask { maskSource: pictureMask }
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 1
            border.color: AppTheme.hairline
        }
    }

    Rectangle {
        id: card
        objectName: "personInfoCard"
        x: picture.width + 34
        y: hero.implicitHeight - height
        width: Math.max(0, Math.min(hero.width - x, 860))
        height: info.implicitHeight + 2 * 26
        radius: 24
        color: Qt.alpha(AppTheme.pageBackground, 0.38)
        border.width: 1
        border.color: AppTheme.hairline

        Column {
            id: info
            x: 26
            y: 26
            width: parent.width - 52

            AppText {
                objectName: "personDepartment"
                text: hero.controller.departmentLabel
                color: AppTheme.textSecondary
                font.weight: Font.Black
            }
            Item { width: 1; height: 8 }
            AppText {
                objectName: "personName"
                width: info.width
                text: hero.controller.name
                font.pixelSize: 40
                font.weight: Font.Black
                lineHeight: 1.05
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 8; visible: aliases.visible }
            AppText {
                id: aliases
                objectName: "personAlsoKnownAs"
                visible: text.length > 0
                width: info.width
                text: hero.controller.alsoKnownAs
                color: AppTheme.textSecondary
                font.pixelSize: 16
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Item { width: 1; height: 18; visible: pills.visible }
            Flow {
                id: pills
                objectName: "personFacts"
                visible: hero.controller.metaPills.length > 0
                width: info.width
                spacing: 10
                Repeater {
                    model: hero.controller.metaPills
                    PersonMetaPill {
                        required property var modelData
                        iconName: modelData.icon
                        text: modelData.text
                        tooltip: modelData.tooltip
                    }
                }
            }
            Item { width: 1; height: 22 }
            AppText {
                objectName: "personBiography"
                width: info.width
                text: hero.controller.biography
                font.pixelSize: 16
                lineHeight: 1.48
                wrapMode: Text.Wrap
                maximumLineCount: 8
                elide: Text.ElideRight
            }
        }
    }
}
