#pragma once

#include "platform/media/MpvCore.h"

#include <QObject>
#include <QSGRenderNode>
#include <QSize>

#include <memory>
#include <mutex>

namespace telvora::platform {

class MpvVideoItem;

// The one way libmpv's threads and the scene graph's render thread reach the
// video item on the UI thread: a queued call of one of its functions, dropped
// once the item has gone (it detaches itself in its destructor). The lock
// only keeps the detach and a post from crossing.
class MpvFrameRelay
{
public:
    using Method = void (MpvVideoItem::*)();

    explicit MpvFrameRelay(MpvVideoItem *target);

    // Any thread. Queues `method` on the target, if it is still there.
    void post(Method method);
    // UI thread, from the target's destructor.
    void detach();

private:
    std::mutex m_mutex;
    MpvVideoItem *m_target;
};

// Draws the player's video straight into the scene's render target, in the
// scene graph's own render pass on its render thread (no framebuffer of its
// own, no second pass to compose it). libmpv fills the whole target with
// the picture fitted inside it on black, so the item fills its window.
//
// Owns the render context: made on the first render after the item hands
// over a core with a video output, freed (with the GL context current) when
// the item lets go of the core or the node goes, always before its share of
// the core is dropped; a last share goes to the UI thread, where the core
// ends. Created and destroyed by Qt Quick on the render thread.
class MpvRenderNode : public QSGRenderNode
{
public:
    explicit MpvRenderNode(std::shared_ptr<MpvFrameRelay> relay);
    ~MpvRenderNode() override;

    // Render thread, UI thread blocked: the item's current core, and the
    // size of the window's render target in pixels.
    void setCore(SharedMpvCore core);
    void setTargetSize(QSize pixels) { m_targetSize = pixels; }

    void render(const RenderState *state) override;
    void releaseResources() override;
    StateFlags changedStates() const override;
    RenderingFlags flags() const override;

private:
    void _release();
    static void _onUpdate(void *relay);

    std::shared_ptr<MpvFrameRelay> m_relay;
    SharedMpvCore m_core;
    MpvRenderContext m_context;
    bool m_contextFailed = false;
    bool m_frameReported = false;
    QSize m_targetSize;
};

} // namespace telvora::platform
