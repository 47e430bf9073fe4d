#pragma once

#include "support/TaskRunner.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <memory>

namespace telvora::test {

// Waits on what a picture of a QML scene needs before it is taken or
// measured, instead of a fixed time: its pictures in, its animations over, a
// frame with all of it swapped. All of them spin the event loop.

// A frame drawn after this call has been swapped (one is asked for).
inline bool waitForFrame(QQuickWindow *window, int timeoutMs = 5000)
{
    auto swapped = std::make_shared<std::atomic<bool>>(false);
    // Emitted on the render thread.
    const auto connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [swapped] { *swapped = true; }, Qt::DirectConnection);
    window->update();
    const bool ok = spinUntil([swapped] { return swapped->load(); }, timeoutMs);
    QObject::disconnect(connection);
    return ok;
}

// No frame has been swapped for `quietMs`: nothing in the scene animates any
// more. False when it still draws after `timeoutMs`.
inline bool waitForQuiet(QQuickWindow *window, int quietMs = 250, int timeoutMs = 10000)
{
    auto lastFrame = std::make_shared<std::atomic<qint64>>(0);
    QElapsedTimer clock;
    clock.start();
    const auto connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [lastFrame, clock] { *lastFrame = clock.elapsed(); },
        Qt::DirectConnection);
    const bool ok = spinUntil([&] { return clock.elapsed() - lastFrame->load() >= quietMs; }, timeoutMs);
    QObject::disconnect(connection);
    return ok;
}

// Every item of that name under `root`, breadth first.
inline QList<QQuickItem *> itemsNamed(QQuickItem *root, QStringView name)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->objectName() == name)
            found << item;
        queue += item->childItems();
    }
    return found;
}

// The visible items of that name anywhere in the window (floating panels
// over the screens included), breadth first.
inline QList<QQuickItem *> shownInWindow(QQuickWindow *window, QStringView name)
{
    QList<QQuickItem *> shown;
    for (QQuickItem *item : itemsNamed(window->contentItem(), name)) {
        if (item->isVisible())
            shown << item;
    }
    return shown;
}
inline QQuickItem *firstShownInWindow(QQuickWindow *window, QStringView name)
{
    const QList<QQuickItem *> shown = shownInWindow(window, name);
    return shown.isEmpty() ? nullptr : shown.first();
}

// The pointer moved onto the item's centre, as a hand moves it there before
// it presses; then a click there.
inline QPoint centreOf(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).center().toPoint();
}
inline void hoverOver(QQuickWindow *window, const QQuickItem *item)
{
    QTest::mouseMove(window, centreOf(item));
}
inline void clickOn(QQuickWindow *window, const QQuickItem *item)
{
    hoverOver(window, item);
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(item));
}

// The network pictures of a screen before the home have arrived or failed:
// the backdrop's featured image and posters (DemoNetworkImage's `loaded` and
// `failed`) and the avatars of the profile choice (an Image's status).
inline bool picturesSettled(QQuickItem *root)
{
    for (const QStringView name : {u"heroImageA", u"heroImageB", u"poster"}) {
        for (QQuickItem *image : itemsNamed(root, name)) {
            const bool waiting = !image->property("source").toUrl().isEmpty()
                && !image->property("loaded").toBool() && !image->property("failed").toBool();
            if (waiting)
                return false;
        }
    }
    for (QQuickItem *avatar : itemsNamed(root, u"profileAvatar")) {
        const int status = avatar->property("status").toInt();
        if (!avatar->property("source").toUrl().isEmpty()
            && status != 1 /* Ready */ && status != 3 /* Error */)
            return false;
    }
    return true;
}

inline bool waitForPictures(QQuickItem *root, int timeoutMs = 20000)
{
    return spinUntil([root] { return picturesSettled(root); }, timeoutMs);
}

// Pictures in, then nothing animating any more, then a fresh frame.
inline bool waitUntilSettled(QQuickWindow *window, QQuickItem *root, int timeoutMs = 20000)
{
    return waitForPictures(root, timeoutMs) && waitForQuiet(window, 250, timeoutMs) && waitForFrame(window);
}

} // namespace telvora::test
