#include "platform/media/MpvVideoItem.h"

#include "platform/media/MpvRenderer.h"

namespace telvora::platform {

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_relay(std::make_shared<MpvFrameRelay>(this))
{
}

MpvVideoItem::~MpvVideoItem()
{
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

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const
{
    return new MpvRenderer(m_relay);
}

SharedMpvCore MpvVideoItem::_coreForRenderer() const
{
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
    if (m_frameShown)
        return;
    m_frameShown = true;
    Q_EMIT frameShownChanged();
    Q_EMIT firstFrameShown();
}

} // namespace telvora::platform
