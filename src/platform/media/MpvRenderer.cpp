#include "platform/media/MpvRenderer.h"

#include "platform/media/MpvVideoItem.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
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

MpvFrameRelay::MpvFrameRelay(QObject *target)
    : m_target(target)
{
}

void MpvFrameRelay::post(const char *method)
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

MpvRenderer::MpvRenderer(std::shared_ptr<MpvFrameRelay> relay)
    : m_relay(std::move(relay))
{
}

MpvRenderer::~MpvRenderer()
{
    _release();
}

void MpvRenderer::_release()
{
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

void MpvRenderer::synchronize(QQuickFramebufferObject *item)
{
    auto *video = static_cast<MpvVideoItem *>(item);
    const SharedMpvCore wanted = video->_coreForRenderer();
    if (wanted == m_core)
        return;
    _release();
    m_core = wanted;
    m_api = wanted ? wanted->api : nullptr;
}

QOpenGLFramebufferObject *MpvRenderer::createFramebufferObject(const QSize &size)
{
    return new QOpenGLFramebufferObject(size);
}

void MpvRenderer::_onUpdate(void *relay)
{
    // On a libmpv thread: a new frame (or a redraw) is wanted.
    static_cast<MpvFrameRelay *>(relay)->post("update");
}

void MpvRenderer::render()
{
    QOpenGLFramebufferObject *target = framebufferObject();
    if (m_core && !m_context && !m_contextFailed) {
        mpv_opengl_init_params gl{&procAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        int error = 0;
        m_context = createMpvRenderContext(*m_api, m_core->handle.get(), params, &error);
        if (!m_context) {
            m_contextFailed = true;
            qCWarning(lcPlayer) << "no video: libmpv's render context failed:" << m_api->error_string(error);
        } else {
            m_api->render_context_set_update_callback(m_context.get(), &MpvRenderer::_onUpdate,
                                                      m_relay.get());
            m_relay->post("_renderContextCreated");
        }
    }

    if (!m_context) {
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }

    const uint64_t flags = m_api->render_context_update(m_context.get());
    mpv_opengl_fbo fbo{int(target->handle()), target->width(), target->height(), 0};
    int flipY = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    m_api->render_context_render(m_context.get(), params);
    // libmpv leaves its own GL state behind; the scene graph expects its own.
    QQuickOpenGLUtils::resetOpenGLState();
    if (!m_frameReported && (flags & MPV_RENDER_UPDATE_FRAME)) {
        m_frameReported = true;
        m_relay->post("_firstFrameRendered");
    }
}

} // namespace telvora::platform
