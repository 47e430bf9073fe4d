#pragma once

#include "platform/media/MpvPlayerController.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace telvora::platform {

class MpvFrameRelay;

// The player's video in a Qt Quick scene: black until the player's video
// output has drawn a frame, then the video scaled to fit with its aspect
// kept. It only forwards: the player (MpvPlayerController) decides, its
// render node (MpvRenderNode) draws, straight into the window, which the
// item fills. Needs Qt Quick on OpenGL.
class MpvVideoItem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A MediaPlayer; only an MpvPlayerController with a video output draws.
    Q_PROPERTY(telvora::platform::MediaPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    // A frame of the current player has been drawn.
    Q_PROPERTY(bool frameShown READ frameShown NOTIFY frameShownChanged)

public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    MediaPlayer *player() const { return m_player; }
    void setPlayer(MediaPlayer *player);
    bool frameShown() const { return m_frameShown; }

    // The core the render node draws, or none.
    SharedMpvCore _coreForRenderer() const;

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    // A new size is a new render target size for the node.
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

Q_SIGNALS:
    void playerChanged();
    void frameShownChanged();
    // The first frame of the current player has been drawn.
    void firstFrameShown();

private:
    // Posted through the frame relay by the render node.
    friend class MpvRenderNode;
    void _renderContextCreated();
    void _firstFrameRendered();

    QPointer<MpvPlayerController> m_player;
    std::shared_ptr<MpvFrameRelay> m_relay;
    bool m_frameShown = false;
};

} // namespace telvora::platform
