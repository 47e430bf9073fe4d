pragma Singleton
import QtQuick

// For a state view placed as the rest of a scrolling list: finds the list
// around it and the height that fills what is left of the list's viewport
// below the parts before it (at least the view's own height).
QtObject {
    function findFlickable(item) {
        for (let up = item ? item.parent : null; up; up = up.parent) {
            if (up instanceof Flickable)
                return up;
        }
        return null;
    }

    // The trailing arguments only make a binding that calls this follow them.
    function remainingHeight(item, flickable, ownHeight) {
        if (!flickable)
            return ownHeight;
        const top = item.mapToItem(flickable.contentItem, 0, 0).y - flickable.originY;
        return Math.max(ownHeight, flickable.height - flickable.topMargin - flickable.bottomMargin - top);
    }
}
