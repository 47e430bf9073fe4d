import QtQuick
import Telvora

// The popular screen's scrolling list: 104 px under the title bar the
// intro with the total, then one PopularSection per shelf that has titles,
// in the server's order. Only the shelves in view (and a little beyond)
// hold cards.
//
// Every scroll, resize and content change is reported to the screen's
// controller (which decides whether the user scrolled before the peek);
// drags, flicks and the wheel tell it a user scroll began. The peek is
// animated here when the controller asks for it.
ListView {
    id: list
    objectName: "popularList"
    required property PopularScreenController screen

    readonly property real sideMargin: 26
    // A wheel notch moves the list by this much, eased; a touchpad moves it
    // by its own pixels.
    readonly property real wheelStep: 120

    function scrollOffset() {
        return list.contentY - list.originY;
    }
    function maxScrollExtent() {
        return Math.max(0, list.contentHeight - list.height);
    }
    function report() {
        screen.listChanged(list.scrollOffset(), list.maxScrollExtent(), list.height);
    }
    // The peek: `offset` from the top in 720 ms, easing out.
    function peekTo(offset) {
        wheelAnimation.stop();
        peekAnimation.to = list.originY + offset;
        peekAnimation.start();
    }
    function wheelScroll(event) {
        const top = list.originY;
        const bottom = list.originY + list.maxScrollExtent();
        peekAnimation.stop();
        if (event.pixelDelta.y !== 0) {
            wheelAnimation.stop();
            list.contentY = Math.max(top, Math.min(bottom, list.contentY - event.pixelDelta.y));
            return;
        }
        if (event.angleDelta.y === 0)
            return;
        const from = wheelAnimation.running ? wheelAnimation.to : list.contentY;
        wheelAnimation.stop();
        wheelAnimation.to = Math.max(top, Math.min(bottom, from - event.angleDelta.y / 120 * list.wheelStep));
        wheelAnimation.start();
    }

    model: screen.shownSections
    boundsBehavior: Flickable.StopAtBounds
    // The mouse wheel is handled below, eased.
    interactive: true

    onContentYChanged: report()
    onContentHeightChanged: report()
    onOriginYChanged: report()
    onHeightChanged: report()
    Component.onCompleted: report()
    Component.onDestruction: screen.listLost()
    onMovementStarted: screen.userScrollStarted()

    // The first shelf carries the 104 px under the title bar and the intro
    // above it: a ListView's header would move the list's origin as it is
    // laid out, and with it the offset the peek and the user's scroll are
    // told by.
    delegate: Item {
        id: shelf
        required property int index
        required property string title
        required property string subtitle
        required property string icon
        required property var items
        required property int itemCount

        readonly property real _top: index === 0 ? 104 + intro.height + 34 : 0

        width: list.width
        height: _top + section.height + 32

        PopularIntro {
            id: intro
            objectName: "popularIntro"
            visible: shelf.index === 0
            x: list.sideMargin
            y: 104
            width: Math.max(0, list.width - 2 * list.sideMargin)
            summary: list.screen.introSummary
        }
        PopularSection {
            id: section
            objectName: "popularSection" + shelf.index
            x: list.sideMargin
            y: shelf._top
            width: Math.max(0, list.width - 2 * list.sideMargin)
            title: shelf.title
            subtitle: shelf.subtitle
            iconKey: shelf.icon
            items: shelf.items
            itemCount: shelf.itemCount
            screen: list.screen
        }
    }

    WheelHandler {
        objectName: "popularWheel"
        target: null
        orientation: Qt.Vertical
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: (event) => {
            list.screen.userScrollStarted();
            list.wheelScroll(event);
        }
    }

    NumberAnimation {
        id: wheelAnimation
        target: list
        property: "contentY"
        duration: 140
        easing.type: Easing.OutCubic
    }
    NumberAnimation {
        id: peekAnimation
        objectName: "popularPeekAnimation"
        target: list
        property: "contentY"
        duration: list.screen.peekDurationMs
        easing.type: Easing.OutCubic
    }
}
