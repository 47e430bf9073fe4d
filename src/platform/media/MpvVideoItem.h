#pragma once

#include "platform/media/MpvPlayerController.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace telvora::platform {

class MpvFrameRelay;

// The player's video in a Qt Quick scene: black until the player's video
// output has drawn a frame, then the video scaled to fit with its aspect
// kept. It only forwards: the player (MpvPlayerController) decides, the
// renderer (MpvRenderer) draws. Needs Qt Quick on OpenGL.
class MpvVideoItem : public QQuickFramebufferObject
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

    Renderer *createRenderer() const override;

    // The renderer's side, called from synchronize() (UI thread blocked).
    SharedMpvCore _coreForRenderer() const;

Q_SIGNALS:
    void playerChanged();
    void frameShownChanged();
    // The first frame of the current player has been drawn.
    void firstFrameShown();

private:
    Q_INVOKABLE void _renderContextCreated();
    Q_INVOKABLE void _firstFrameRendered();

    QPointer<MpvPlayerController> m_player;
    std::shared_ptr<MpvFrameRelay> m_relay;
    bool m_frameShown = false;
};

} // namespace telvora::platform
