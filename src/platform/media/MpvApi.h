#pragma once

// libmpv's headers give the types only: the program never links libmpv, it
// reaches the library MediaLibrary loads through the table below.
#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <cstddef>
#include <utility>

namespace telvora::platform {

// Every function of libmpv the program calls, by its name without the "mpv_"
// prefix: X(name) for each, in one list that makes both the table's members
// and the walk over them.
#define TELVORA_MPV_ENTRIES(X) \
    X(client_api_version) \
    X(error_string) \
    X(event_name) \
    X(free) \
    X(free_node_contents) \
    X(create) \
    X(initialize) \
    X(terminate_destroy) \
    X(set_option) \
    X(set_option_string) \
    X(set_property) \
    X(set_property_string) \
    X(set_property_async) \
    X(get_property) \
    X(get_property_async) \
    X(observe_property) \
    X(command) \
    X(command_node) \
    X(command_async) \
    X(wait_event) \
    X(set_wakeup_callback) \
    X(request_log_messages) \
    X(render_context_create) \
    X(render_context_free) \
    X(render_context_render) \
    X(render_context_update) \
    X(render_context_set_update_callback) \
    X(render_context_report_swap)

// libmpv's functions, typed as its headers declare them. MediaLibrary fills
// one table for the process when the library loads, with every entry set, and
// it stays valid until exit (the library is never unloaded). Entries carry
// libmpv's names without the "mpv_" prefix; libmpv's own thread rules apply to
// every call.
struct MpvApi {
#define TELVORA_MPV_MEMBER(name) decltype(&mpv_##name) name = nullptr;
    TELVORA_MPV_ENTRIES(TELVORA_MPV_MEMBER)
#undef TELVORA_MPV_MEMBER

    // Calls f(exportedName, entry) for every entry, in the list's order.
    // `Table` is MpvApi or const MpvApi.
    template<class Table, class F>
    static constexpr void forEachEntry(Table &table, F &&f)
    {
#define TELVORA_MPV_VISIT(name) f("mpv_" #name, table.name);
        TELVORA_MPV_ENTRIES(TELVORA_MPV_VISIT)
#undef TELVORA_MPV_VISIT
    }
};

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
