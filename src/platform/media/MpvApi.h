#pragma once

// libmpv's headers give the types only: the program never links libmpv, it
// reaches the library MediaLibrary loads through the table below.
#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <cstddef>
#include <utility>

namespace telvora::platform {

// libmpv's functions, typed as its headers declare them. MediaLibrary fills
// one table for the process when the library loads, with every entry set, and
// it stays valid until exit (the library is never unloaded). Entries carry
// libmpv's names without the "mpv_" prefix; libmpv's own thread rules apply to
// every call.
struct MpvApi {
    decltype(&mpv_client_api_version) client_api_version = nullptr;
    decltype(&mpv_error_string) error_string = nullptr;
    decltype(&mpv_event_name) event_name = nullptr;
    decltype(&mpv_free) free = nullptr;
    decltype(&mpv_free_node_contents) free_node_contents = nullptr;

    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_terminate_destroy) terminate_destroy = nullptr;

    decltype(&mpv_set_option) set_option = nullptr;
    decltype(&mpv_set_option_string) set_option_string = nullptr;
    decltype(&mpv_set_property) set_property = nullptr;
    decltype(&mpv_set_property_string) set_property_string = nullptr;
    decltype(&mpv_set_property_async) set_property_async = nullptr;
    decltype(&mpv_get_property) get_property = nullptr;
    decltype(&mpv_get_property_async) get_property_async = nullptr;
    decltype(&mpv_observe_property) observe_property = nullptr;
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_command_node) command_node = nullptr;
    decltype(&mpv_command_async) command_async = nullptr;

    decltype(&mpv_wait_event) wait_event = nullptr;
    decltype(&mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&mpv_request_log_messages) request_log_messages = nullptr;

    decltype(&mpv_render_context_create) render_context_create = nullptr;
    decltype(&mpv_render_context_free) render_context_free = nullptr;
    decltype(&mpv_render_context_render) render_context_render = nullptr;
    decltype(&mpv_render_context_update) render_context_update = nullptr;
    decltype(&mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&mpv_render_context_report_swap) render_context_report_swap = nullptr;

    // Calls f(exportedName, entry) for every entry, in the order above.
    // `Table` is MpvApi or const MpvApi.
    template<class Table, class F>
    static constexpr void forEachEntry(Table &table, F &&f);
};

template<class Table, class F>
constexpr void MpvApi::forEachEntry(Table &table, F &&f)
{
#define TELVORA_MPV_ENTRY(name) f("mpv_" #name, table.name)
    TELVORA_MPV_ENTRY(client_api_version);
    TELVORA_MPV_ENTRY(error_string);
    TELVORA_MPV_ENTRY(event_name);
    TELVORA_MPV_ENTRY(free);
    TELVORA_MPV_ENTRY(free_node_contents);
    TELVORA_MPV_ENTRY(create);
    TELVORA_MPV_ENTRY(initialize);
    TELVORA_MPV_ENTRY(terminate_destroy);
    TELVORA_MPV_ENTRY(set_option);
    TELVORA_MPV_ENTRY(set_option_string);
    TELVORA_MPV_ENTRY(set_property);
    TELVORA_MPV_ENTRY(set_property_string);
    TELVORA_MPV_ENTRY(set_property_async);
    TELVORA_MPV_ENTRY(get_property);
    TELVORA_MPV_ENTRY(get_property_async);
    TELVORA_MPV_ENTRY(observe_property);
    TELVORA_MPV_ENTRY(command);
    TELVORA_MPV_ENTRY(command_node);
    TELVORA_MPV_ENTRY(command_async);
    TELVORA_MPV_ENTRY(wait_event);
    TELVORA_MPV_ENTRY(set_wakeup_callback);
    TELVORA_MPV_ENTRY(request_log_messages);
    TELVORA_MPV_ENTRY(render_context_create);
    TELVORA_MPV_ENTRY(render_context_free);
    TELVORA_MPV_ENTRY(render_context_render);
    TELVORA_MPV_ENTRY(render_context_update);
    TELVORA_MPV_ENTRY(render_context_set_update_callback);
    TELVORA_MPV_ENTRY(render_context_report_swap);
#undef TELVORA_MPV_ENTRY
}

namespace detail {
constexpr std::size_t mpvApiEntryCount()
{
    MpvApi table;
    std::size_t count = 0;
    MpvApi::forEachEntry(table, [&count](const char *, auto &) { ++count; });
    return count;
}
} // namespace detail

// An entry missing from forEachEntry would never be filled nor checked.
static_assert(sizeof(MpvApi) == detail::mpvApiEntryCount() * sizeof(void (*)()),
              "every member of MpvApi is listed in MpvApi::forEachEntry");

namespace detail {

// Owns one object that libmpv made and releases it through the table it came
// from. Move-only; the table must outlive the owner.
template<class T, void (*Release)(const MpvApi &, T *)>
class MpvOwner
{
public:
    MpvOwner() = default;
    MpvOwner(const MpvApi &api, T *object) noexcept
        : m_api(&api)
        , m_object(object)
    {
    }
    MpvOwner(MpvOwner &&other) noexcept
        : m_api(other.m_api)
        , m_object(std::exchange(other.m_object, nullptr))
    {
    }
    MpvOwner &operator=(MpvOwner &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_api = other.m_api;
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    MpvOwner(const MpvOwner &) = delete;
    MpvOwner &operator=(const MpvOwner &) = delete;
    ~MpvOwner() { reset(); }

    T *get() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    void reset() noexcept
    {
        if (T *object = std::exchange(m_object, nullptr))
            Release(*m_api, object);
    }

private:
    const MpvApi *m_api = nullptr;
    T *m_object = nullptr;
};

inline void releaseMpvCore(const MpvApi &api, mpv_handle *core)
{
    // libmpv calls the wakeup callback under the lock this takes, so once it
    // returns no callback is running or can start while the core shuts down.
    api.set_wakeup_callback(core, nullptr, nullptr);
    api.terminate_destroy(core);
}

inline void releaseMpvRenderContext(const MpvApi &api, mpv_render_context *context)
{
    api.render_context_set_update_callback(context, nullptr, nullptr);
    api.render_context_free(context);
}

} // namespace detail

// A player core (mpv_create). Releasing it clears the wakeup callback, then
// quits and destroys the core with terminate_destroy, which blocks until
// libmpv's threads have stopped. A render context made for the core must be
// released before the core is.
using MpvHandle = detail::MpvOwner<mpv_handle, &detail::releaseMpvCore>;

// The render context of a core (render_context_create). Releasing it clears
// the update callback and frees the context; call it on the thread that
// renders, with the GL context current when there is one.
using MpvRenderContext = detail::MpvOwner<mpv_render_context, &detail::releaseMpvRenderContext>;

// A new core, not yet initialised; empty when libmpv refuses.
inline MpvHandle createMpvCore(const MpvApi &api)
{
    return MpvHandle(api, api.create());
}

// The render context for `core` (render_context_create with `params`); empty
// when libmpv refuses, with its error code in `*error` when that is given.
inline MpvRenderContext createMpvRenderContext(const MpvApi &api, mpv_handle *core, mpv_render_param *params,
                                               int *error = nullptr)
{
    mpv_render_context *context = nullptr;
    const int result = api.render_context_create(&context, core, params);
    if (error)
        *error = result;
    return MpvRenderContext(api, result >= 0 ? context : nullptr);
}

// An mpv_node that libmpv fills (get_property or command_node with
// MPV_FORMAT_NODE) and that its contents are freed from with
// free_node_contents. Nodes that libmpv lends, inside events, are read in
// place and never put here. Move-only; the table must outlive it.
class MpvNode
{
public:
    explicit MpvNode(const MpvApi &api) noexcept
        : m_api(&api)
    {
    }
    MpvNode(MpvNode &&other) noexcept
        : m_api(other.m_api)
        , m_node(std::exchange(other.m_node, mpv_node{}))
    {
    }
    MpvNode &operator=(MpvNode &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_api = other.m_api;
            m_node = std::exchange(other.m_node, mpv_node{});
        }
        return *this;
    }
    MpvNode(const MpvNode &) = delete;
    MpvNode &operator=(const MpvNode &) = delete;
    ~MpvNode() { reset(); }

    // Frees what an earlier fill left and hands the empty node to libmpv.
    mpv_node *fill() noexcept
    {
        reset();
        return &m_node;
    }
    const mpv_node &get() const noexcept { return m_node; }
    const mpv_node *operator->() const noexcept { return &m_node; }

    void reset() noexcept
    {
        if (m_node.format != MPV_FORMAT_NONE)
            m_api->free_node_contents(&m_node);
        m_node = mpv_node{};
    }

private:
    const MpvApi *m_api;
    mpv_node m_node{};
};

} // namespace telvora::platform
