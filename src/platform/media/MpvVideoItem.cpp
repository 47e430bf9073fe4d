/*
 * Puts an MpvPlayerController's video into a Qt Quick scene. When the item is dirty,
 * updatePaintNode hands the player's core and the window's pixel size to an MpvRenderNode, which
 * draws on the render thread. The node answers through the shared relay with queued calls on the
 * UI thread: update, _renderContextCreated, which the player waits for, and _firstFrameRendered.
 */
#include "platform/media/MpvVideoItem.h"

#include "platform/media/MpvRenderNode.h"

#include <QQuickWindow>

namespace telvora::platform {

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickItem(parent)
    , m_relay(std::make_shared<MpvFrameRelay>(this))
{
    setFlag(ItemHasContents);
}

MpvVideoItem::~MpvVideoItem()
{
    // The node shares the relay and may outlive this item; later posts are dropped.
    m_relay->detach();
}

void MpvVideoItem::setPlayer(MediaPlayer *player)
{
    auto *mpv = qobject_cast<MpvPlayerController *>(player);
    if (mpv == m_player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = mpv;
    if (m_player)
        // A disposed player lets its core go: the renderer frees its context.
        connect(m_player, &MpvPlayerController::coreReleased, this, &QQuickItem::update);
    if (m_frameShown) {
        m_frameShown = false;
        Q_EMIT frameShownChanged();
    }
    Q_EMIT playerChanged();
    update();
}

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    // Render thread, UI thread blocked.
    auto *video = static_cast<MpvRenderNode *>(node);
    if (!video)
        video = new MpvRenderNode(m_relay);
    video->setCore(_coreForRenderer());
    // Logical size to pixels: 1280x720 at ratio 1.5 gives 1920x1080.
    if (const QQuickWindow *w = window())
        video->setTargetSize(w->size() * w->effectiveDevicePixelRatio());
    video->markDirty(QSGNode::DirtyMaterial);
    return video;
}

void MpvVideoItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

SharedMpvCore MpvVideoItem::_coreForRenderer() const
{
    // Null makes the node free its context, then drop its core.
    if (!m_player || !m_player->hasVideoOutput())
        return nullptr;
    return m_player->core();
}

void MpvVideoItem::_renderContextCreated()
{
    if (m_player)
        m_player->renderContextCreated();
}

void MpvVideoItem::_firstFrameRendered()
{
    // The node reports again after a core change; the signals still go out once until setPlayer
    // switches players.
    if (m_frameShown)
        return;
    m_frameShown = true;
    Q_EMIT frameShownChanged();
    Q_EMIT firstFrameShown();
}

} // namespace telvora::platform
