#pragma once

#include <QByteArray>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

class QQmlEngine;

namespace telvora {

// Pictures that are shown without the image cache's files (profile avatars,
// the popular screen's cards, the demo backdrop), held in memory as they were
// downloaded, for as long as a view shows them. ImageCacheLookup fills it
// after a download under the image cache's limits; the views' Image elements
// read it through the image provider below, so no Image is ever handed a
// network address (Qt would then fetch the whole body, with no cap and no
// time limit). One entry per address, shared by every view that shows it;
// entries no view holds any more are kept, the most recently used first, up
// to unusedBytesKept in all, so a delegate that scrolls back into view shows
// its picture without a new download.
//
// The entries are read by Qt's image reader thread; everything else happens
// on the UI thread.
class HeldPictures
{
public:
    // Encoded bytes kept for pictures no view holds any more.
    static constexpr qint64 unusedBytesKept = 32 * 1024 * 1024;

    // The address an Image loads the held picture of `url` from, holding it
    // once more; empty when none is held.
    static QUrl hold(const QString &url);
    // Holds `bytes` as the picture of `url` (or the picture already held for
    // it, when another view's download came first) and gives its address.
    static QUrl put(const QString &url, const QByteArray &bytes);
    // Lets go of one hold of the picture at `source` (an address from hold or
    // put; an empty one is ignored).
    static void release(const QUrl &source);

    // The encoded picture that the image provider's `id` names; empty when
    // it is no longer held. Any thread.
    static QByteArray bytesFor(const QString &id);

    // Gives `engine` the image provider, once per engine.
    static void provideTo(QQmlEngine *engine);
};

// Decodes held pictures for Image elements ("image://telvora-held/<id>"), at
// the size asked for (never larger than the picture; with a width and a
// height, large enough to cover both). Runs on Qt's image reader thread.
class HeldPictureProvider : public QQuickImageProvider
{
public:
    HeldPictureProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

} // namespace telvora
