#pragma once

#include "platform/media/MpvCore.h"

#include <QObject>
#include <QQuickFramebufferObject>

#include <memory>
#include <mutex>

namespace telvora::platform {

// The one way libmpv's threads and the scene graph's render thread reach the
// video item on the UI thread: a queued call by method name, dropped once
// the item has gone (it detaches itself in its destructor). The lock only
// keeps the detach and a post from crossing.
class MpvFrameRelay
{
public:
    explicit MpvFrameRelay(QObject *target);

    // Any thread. Queues `method` (a slot or Q_INVOKABLE without arguments)
    // on the target, if it is still there.
    void post(const char *method);
    // UI thread, from the target's destructor.
    void detach();

private:
    std::mutex m_mutex;
    QObject *m_target;
};

// Draws the player's video into the item's framebuffer on the scene graph's
// render thread. Owns the render context: made on the first render after the
// item hands over a core with a video output, freed (with the GL context
// current) when the item lets go of the core or the renderer goes, always
// before its share of the core is dropped. Created and destroyed by Qt Quick
// on the render thread.
class MpvRenderer : public QQuickFramebufferObject::Renderer
{
public:
    explicit MpvRenderer(std::shared_ptr<MpvFrameRelay> relay);
    ~MpvRenderer() override;

    // Render thread, UI thread blocked: takes the item's current core.
    void synchronize(QQuickFramebufferObject *item) override;
    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override;
    void render() override;

private:
    void _release();
    static void _onUpdate(void *relay);

    std::shared_ptr<MpvFrameRelay> m_relay;
    const MpvApi *m_api = nullptr;
    SharedMpvCore m_core;
    MpvRenderContext m_context;
    bool m_contextFailed = false;
    bool m_frameReported = false;
};

} // namespace telvora::platform
