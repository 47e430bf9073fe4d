#include "platform/media/MpvRenderNode.h"
#include "platform/media/MpvVideoItem.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace telvora::platform {

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

MpvFrameRelay::MpvFrameRelay(MpvVideoItem *target)
    : m_target(target)
{
}

void MpvFrameRelay::post(Method method)
{
    const std::lock_guard lock(m_mutex);
    if (m_target)
        QMetaObject::invokeMethod(m_target, method, Qt::QueuedConnection);
}

void MpvFrameRelay::detach()
{
    const std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

MpvRenderNode::MpvRenderNode(std::shared_ptr<MpvFrameRelay> relay)
    : m_relay(std::move(relay))
{
}

MpvRenderNode::~MpvRenderNode()
{
    _release();
}

void MpvRenderNode::releaseResources()
{
    _release();
}

void MpvRenderNode::_release()
{
    if (m_context) {
        // libmpv's video output waits (up to 200 ms) for each frame it hands
        // over to be drawn, and the free below waits for the output to end:
        // frames still pending are taken, undrawn, so that neither waits.
        // (The player pauses as it goes, so no more frames follow.)
        int skip = 1;
        int untimed = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &untimed},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        const MpvApi &api = *m_core->api;
        for (int i = 0; i < 3 && (api.render_context_update(m_context.get()) & MPV_RENDER_UPDATE_FRAME); ++i)
            api.render_context_render(m_context.get(), params);
    }
    // The context first, while the core it belongs to is certainly alive.
    m_context.reset();
    if (m_core) {
        // When this share is the last one, the core's end (libmpv's threads
        // stopping) runs on the UI thread, not inside a frame of the scene
        // graph, where it would hold up the next screen's first picture.
        SharedMpvCore core = std::move(m_core);
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [core]() mutable { core.reset(); }, Qt::QueuedConnection);
    }
    m_contextFailed = false;
    m_frameReported = false;
}

void MpvRenderNode::setCore(SharedMpvCore core)
{
    if (core == m_core)
        return;
    _release();
    m_core = std::move(core);
}

void MpvRenderNode::_onUpdate(void *relay)
{
    // On a libmpv thread: a new frame (or a redraw) is wanted.
    static_cast<MpvFrameRelay *>(relay)->post(&MpvVideoItem::update);
}

QSGRenderNode::StateFlags MpvRenderNode::changedStates() const
{
    // libmpv's renderer may touch any of them.
    return ViewportState | ScissorState | DepthState | StencilState | ColorState | BlendState | CullState
        | RenderTargetState;
}

QSGRenderNode::RenderingFlags MpvRenderNode::flags() const
{
    // No promise about depth: the scene then draws in stacking order, so
    // whatever lies above the video is drawn after it.
    return {};
}

void MpvRenderNode::render(const RenderState *)
{
    if (!m_core)
        return;
    const MpvApi &api = *m_core->api;
    if (!m_context && !m_contextFailed) {
        mpv_opengl_init_params gl{&procAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        int error = 0;
        m_context = createMpvRenderContext(api, m_core->handle.get(), params, &error);
        if (!m_context) {
            m_contextFailed = true;
            qCWarning(lcPlayer) << "no video: libmpv's render context failed:" << api.error_string(error);
            return;
        }
        api.render_context_set_update_callback(m_context.get(), &MpvRenderNode::_onUpdate, m_relay.get());
        m_relay->post(&MpvVideoItem::_renderContextCreated);
    }
    if (!m_context)
        return;

    // The scene's render target as it is bound now: the window, or the
    // texture of a grab, of the window's size either way.
    GLint target = 0;
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    const uint64_t flags = api.render_context_update(m_context.get());
    mpv_opengl_fbo fbo{int(target), m_targetSize.width(), m_targetSize.height(), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    api.render_context_render(m_context.get(), params);
    // libmpv leaves its own GL state behind; the scene expects its own.
    QQuickOpenGLUtils::resetOpenGLState();
    if (!m_frameReported && (flags & MPV_RENDER_UPDATE_FRAME)) {
        m_frameReported = true;
        m_relay->post(&MpvVideoItem::_firstFrameRendered);
    }
}

} // namespace telvora::platform
