import QtQuick
import Telvora

// The featured item's texts on the backdrop: kicker, title, facts and tagline,
// cross-faded when the title changes.
Item {
    id: root
    property var item
    // A translucent colour the texts are seen through.
    property color veil: "transparent"

    readonly property color _primary: Qt.tint(AppTheme.textPrimary, veil)
    readonly property color _muted: Qt.tint(AppTheme.textMuted, veil)
    readonly property color _star: Qt.tint(AppTheme.ratingStar, veil)

    readonly property bool fading: fade.running
    property alias stepInterval: fade.interval

    width: 620
    // While the texts cross-fade the box holds both, then only the new one.
    implicitHeight: fade.running ? Math.max(first.implicitHeight, second.implicitHeight)
                                   : (_firstIsFront ? first.implicitHeight : second.implicitHeight)
    height: implicitHeight

    property bool _firstIsFront: true
    property string _shownTitle

    component Texts: Column {
        id: texts
        property var item
        width: 620
        spacing: 0

        AppText {
            objectName: "kicker"
            width: parent.width
            text: texts.item ? texts.item.kicker.toUpperCase() : ""
            color: root._muted
            font.pixelSize: 13
            font.weight: Font.Black
        }
        Item { width: 1; height: 10 }
        AppText {
            objectName: "title"
            width: parent.width
            text: texts.item ? texts.item.title : ""
            color: root._primary
            font.pixelSize: 46
            font.weight: Font.Black
            lineHeightMode: Text.FixedHeight
            lineHeight: 46 * 1.02
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item { width: 1; height: 10 }
        Flow {
            width: parent.width
            spacing: 10
            AppText {
                text: texts.item ? String(texts.item.year) : ""
                color: root._primary
                font.pixelSize: 15
                font.weight: Font.ExtraBold
            }
            AppText {
                text: texts.item ? texts.item.typeLabel : ""
                color: root._primary
                font.pixelSize: 15
                font.weight: Font.ExtraBold
            }
            Row {
                spacing: 0
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "TMDb"
                    color: root._primary
                    font.pixelSize: 15
                    font.weight: Font.ExtraBold
                }
                Item { width: 5; height: 1 }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "star"
                    size: 17
                    color: root._star
                }
                Item { width: 2; height: 1 }
                AppText {
                    objectName: "rating"
                    anchors.verticalCenter: parent.verticalCenter
                    text: texts.item ? texts.item.ratingText : ""
                    color: root._primary
                    font.pixelSize: 15
                    font.weight: Font.ExtraBold
                }
            }
        }
        Item { width: 1; height: 12; visible: texts.item ? texts.item.hasTagline : false }
        AppText {
            objectName: "tagline"
            visible: texts.item ? texts.item.hasTagline : false
            width: parent.width
            text: texts.item ? texts.item.tagline : ""
            color: root._muted
            font.pixelSize: 16
            font.weight: Font.Medium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    Texts { id: first; objectName: "heroTextA"; anchors.verticalCenter: parent.verticalCenter }
    Texts { id: second; objectName: "heroTextB"; anchors.verticalCenter: parent.verticalCenter; opacity: 0 }

    // The incoming texts come in along an ease-out curve; the outgoing ones
    // leave evenly from wherever they stood.
    property Item _incoming
    property Item _outgoing
    property real _outgoingFrom: 1
    PacedTimeline {
        id: fade
        duration: 420
        onElapsedChanged: {
            if (!root._incoming)
                return;
            root._incoming.opacity = 1 - Math.pow(1 - progress, 3);
            root._outgoing.opacity = root._outgoingFrom * (1 - progress);
        }
    }

    function _show(next) {
        const title = next ? next.title : "";
        if (title === _shownTitle)
            return;
        _shownTitle = title;
        const incoming = _firstIsFront ? second : first;
        const outgoing = _firstIsFront ? first : second;
        _firstIsFront = !_firstIsFront;
        fade.stop();
        incoming.item = next;
        incoming.z = 1;
        outgoing.z = 0;
        _incoming = incoming;
        _outgoing = outgoing;
        _outgoingFrom = outgoing.opacity;
        fade.restart();
    }

    // The first item, which comes before completion, is shown as it is.
    property bool _completed: false
    onItemChanged: {
        if (_completed)
            _show(item);
    }
    Component.onCompleted: {
        first.item = item;
        _shownTitle = item ? item.title : "";
        _completed = true;
    }
}
