// libmpv through the function table, against Debian's real library: a
// headless core (no window, no sound device, no GL) and the software renderer.
#include "platform/media/MediaLibrary.h"
#include "platform/media/MpvApi.h"

#include <QElapsedTimer>
#include <QTest>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

using namespace telvora::platform;

namespace {

QVariant fromNode(const mpv_node &node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING: return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG: return node.u.flag != 0;
    case MPV_FORMAT_INT64: return qlonglong(node.u.int64);
    case MPV_FORMAT_DOUBLE: return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list.append(fromNode(node.u.list->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), fromNode(node.u.list->values[i]));
        return map;
    }
    default: return QVariant();
    }
}

// What the tests read of an event, copied: libmpv reuses the event's memory
// at the next wait_event.
struct Event {
    mpv_event_id id = MPV_EVENT_NONE;
    int error = 0;
    quint64 userdata = 0;
    QByteArray name;    // property events
    QVariant value;     // property events and replies that carry a node
    int endReason = -1; // end of file
    int endError = 0;   // end of file
    int logLevel = -1;  // log messages
};

Event copyEvent(const mpv_event &e)
{
    Event out;
    out.id = e.event_id;
    out.error = e.error;
    out.userdata = e.reply_userdata;
    if (e.event_id == MPV_EVENT_PROPERTY_CHANGE || e.event_id == MPV_EVENT_GET_PROPERTY_REPLY) {
        const auto *p = static_cast<const mpv_event_property *>(e.data);
        out.name = p->name;
        if (p->format == MPV_FORMAT_DOUBLE)
            out.value = *static_cast<const double *>(p->data);
        else if (p->format == MPV_FORMAT_NODE)
            out.value = fromNode(*static_cast<const mpv_node *>(p->data));
    } else if (e.event_id == MPV_EVENT_COMMAND_REPLY) {
        out.value = fromNode(static_cast<const mpv_event_command *>(e.data)->result);
    } else if (e.event_id == MPV_EVENT_END_FILE) {
        const auto *end = static_cast<const mpv_event_end_file *>(e.data);
        out.endReason = end->reason;
        out.endError = end->error;
    } else if (e.event_id == MPV_EVENT_LOG_MESSAGE) {
        out.logLevel = static_cast<const mpv_event_log_message *>(e.data)->log_level;
    }
    return out;
}

// Reads events until `done` accepts one or 10 s have passed (a bound for a
// broken run only: libmpv answers these within milliseconds). Returns every
// event read.
std::vector<Event> readUntil(const MpvApi &api, mpv_handle *core,
                             const std::function<bool(const Event &)> &done)
{
    std::vector<Event> seen;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 10000) {
        const mpv_event *e = api.wait_event(core, 0.5);
        if (e->event_id == MPV_EVENT_NONE)
            continue;
        seen.push_back(copyEvent(*e));
        if (done(seen.back()))
            break;
    }
    return seen;
}

// Whatever is queued, up to the first MPV_EVENT_NONE, without waiting.
std::vector<Event> drain(const MpvApi &api, mpv_handle *core)
{
    std::vector<Event> seen;
    for (const mpv_event *e = api.wait_event(core, 0); e->event_id != MPV_EVENT_NONE;
         e = api.wait_event(core, 0))
        seen.push_back(copyEvent(*e));
    return seen;
}

MpvHandle headlessCore(const MpvApi &api, const char *vo = "null")
{
    MpvHandle core = createMpvCore(api);
    if (!core)
        return core;
    // No window, no sound device, none of this user's mpv configuration.
    if (api.set_option_string(core.get(), "vo", vo) < 0 || api.set_option_string(core.get(), "ao", "null") < 0
        || api.set_option_string(core.get(), "config", "no") < 0 || api.initialize(core.get()) < 0)
        core.reset();
    return core;
}

// A fake table whose release functions only record that they ran.
std::vector<std::string> &calls()
{
    static std::vector<std::string> log;
    return log;
}

MpvApi recordingApi()
{
    MpvApi api;
    api.create = [] { return static_cast<mpv_handle *>(nullptr); };
    api.set_wakeup_callback = [](mpv_handle *, void (*cb)(void *), void *) {
        calls().push_back(cb ? "set wakeup" : "clear wakeup");
    };
    api.terminate_destroy = [](mpv_handle *) { calls().push_back("terminate_destroy"); };
    api.render_context_create = [](mpv_render_context **, mpv_handle *, mpv_render_param *) {
        return int(MPV_ERROR_NOT_IMPLEMENTED);
    };
    api.render_context_set_update_callback = [](mpv_render_context *, mpv_render_update_fn cb, void *) {
        calls().push_back(cb ? "set update" : "clear update");
    };
    api.render_context_free = [](mpv_render_context *) { calls().push_back("render_context_free"); };
    api.free_node_contents = [](mpv_node *node) {
        calls().push_back("free_node_contents " + std::string(node->u.string));
    };
    return api;
}

using Calls = std::vector<std::string>;

} // namespace

class MpvApiTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyEntryIsFilled();
    void init();
    void cleanup();
    void propertiesRoundTrip_data();
    void propertiesRoundTrip();
    void typedValuesRoundTrip();
    void refusalsCarryLibmpvErrors();
    void commandsRun();
    void asyncRepliesArriveAsEvents();
    void observedChangesWakeTheClient();
    void failedLoadIsReported();
    void softwareRenderContext();
    void ownersReleaseOnce();

private:
    const MpvApi *m_api = nullptr;
    MpvHandle m_core;
};

void MpvApiTest::initTestCase()
{
    QVERIFY(MediaLibrary::initialize());
    m_api = MediaLibrary::api();
    QVERIFY(m_api);
}

void MpvApiTest::everyEntryIsFilled()
{
    QStringList unset;
    MpvApi::forEachEntry(*m_api, [&unset](const char *name, auto entry) {
        if (!entry)
            unset.append(QLatin1String(name));
    });
    QCOMPARE(unset, QStringList());
    QCOMPARE(m_api->client_api_version() >> 16, 2ul);
}

void MpvApiTest::init()
{
    m_core = headlessCore(*m_api);
    QVERIFY(m_core);
}

void MpvApiTest::cleanup()
{
    m_core.reset();
}

void MpvApiTest::propertiesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("real") << QByteArray("volume") << QByteArray("42") << QVariant(42.0);
    QTest::newRow("flag") << QByteArray("pause") << QByteArray("yes") << QVariant(true);
    QTest::newRow("byte size") << QByteArray("demuxer-max-bytes") << QByteArray("67108864")
                               << QVariant(qlonglong(67108864));
    QTest::newRow("choice") << QByteArray("hwdec") << QByteArray("auto") << QVariant(QStringLiteral("auto"));
    QTest::newRow("key-value list")
        << QByteArray("demuxer-lavf-o") << QByteArray("seg_max_retry=5,protocol_whitelist=[file,http,https]")
        << QVariant(QVariantMap{{QStringLiteral("seg_max_retry"), QStringLiteral("5")},
                                {QStringLiteral("protocol_whitelist"), QStringLiteral("file,http,https")}});
}

// Set as text, read back as a node that MpvNode owns.
void MpvApiTest::propertiesRoundTrip()
{
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, text);
    QFETCH(QVariant, expected);
    QCOMPARE(m_api->set_property_string(m_core.get(), property.constData(), text.constData()), 0);
    MpvNode node(*m_api);
    QCOMPARE(m_api->get_property(m_core.get(), property.constData(), MPV_FORMAT_NODE, node.fill()), 0);
    QCOMPARE(fromNode(node.get()), expected);
}

void MpvApiTest::typedValuesRoundTrip()
{
    double volume = 30;
    QCOMPARE(m_api->set_property(m_core.get(), "volume", MPV_FORMAT_DOUBLE, &volume), 0);
    double readVolume = 0;
    QCOMPARE(m_api->get_property(m_core.get(), "volume", MPV_FORMAT_DOUBLE, &readVolume), 0);
    QCOMPARE(readVolume, 30.0);

    int64_t level = 0;
    QCOMPARE(m_api->set_option(m_core.get(), "osd-level", MPV_FORMAT_INT64, &level), 0);
    int64_t readLevel = -1;
    QCOMPARE(m_api->get_property(m_core.get(), "osd-level", MPV_FORMAT_INT64, &readLevel), 0);
    QCOMPARE(readLevel, int64_t(0));

    char *text = nullptr;
    QCOMPARE(m_api->get_property(m_core.get(), "volume", MPV_FORMAT_STRING, &text), 0);
    QCOMPARE(QByteArray(text), QByteArray("30.000000"));
    m_api->free(text);
}

void MpvApiTest::refusalsCarryLibmpvErrors()
{
    MpvNode node(*m_api);
    const int unknown = m_api->get_property(m_core.get(), "no-such-property", MPV_FORMAT_NODE, node.fill());
    QCOMPARE(unknown, int(MPV_ERROR_PROPERTY_NOT_FOUND));
    QCOMPARE(node->format, MPV_FORMAT_NONE);
    QCOMPARE(QByteArray(m_api->error_string(unknown)), QByteArray("property not found"));

    QVERIFY(m_api->set_property_string(m_core.get(), "volume", "loud") < 0);
    QCOMPARE(m_api->set_option_string(m_core.get(), "no-such-option", "1"), int(MPV_ERROR_OPTION_NOT_FOUND));
    const char *command[] = {"no-such-command", nullptr};
    QVERIFY(m_api->command(m_core.get(), command) < 0);
}

void MpvApiTest::commandsRun()
{
    const char *set[] = {"set", "pause", "yes", nullptr};
    QCOMPARE(m_api->command(m_core.get(), set), 0);
    int paused = 0;
    QCOMPARE(m_api->get_property(m_core.get(), "pause", MPV_FORMAT_FLAG, &paused), 0);
    QCOMPARE(paused, 1);

    // A command with a result: the node libmpv fills is freed by MpvNode.
    mpv_node words[2];
    words[0].format = MPV_FORMAT_STRING;
    words[0].u.string = const_cast<char *>("expand-text");
    words[1].format = MPV_FORMAT_STRING;
    words[1].u.string = const_cast<char *>("paused: ${pause}");
    mpv_node_list list{2, words, nullptr};
    mpv_node args;
    args.format = MPV_FORMAT_NODE_ARRAY;
    args.u.list = &list;
    MpvNode result(*m_api);
    QCOMPARE(m_api->command_node(m_core.get(), &args, result.fill()), 0);
    QCOMPARE(fromNode(result.get()), QVariant(QStringLiteral("paused: yes")));
}

void MpvApiTest::asyncRepliesArriveAsEvents()
{
    double volume = 25;
    QCOMPARE(m_api->set_property_async(m_core.get(), 11, "volume", MPV_FORMAT_DOUBLE, &volume), 0);
    QCOMPARE(m_api->get_property_async(m_core.get(), 12, "volume", MPV_FORMAT_DOUBLE), 0);
    const char *set[] = {"set", "speed", "1.25", nullptr};
    QCOMPARE(m_api->command_async(m_core.get(), 13, set), 0);

    QList<quint64> replies;
    const std::vector<Event> seen = readUntil(*m_api, m_core.get(), [&replies](const Event &e) {
        if (e.userdata)
            replies.append(e.userdata);
        return replies.size() == 3;
    });
    QCOMPARE(replies, (QList<quint64>{11, 12, 13}));
    for (const Event &e : seen) {
        if (!e.userdata)
            continue;
        QCOMPARE(e.error, 0);
        const mpv_event_id expected = e.userdata == 11 ? MPV_EVENT_SET_PROPERTY_REPLY
            : e.userdata == 12                         ? MPV_EVENT_GET_PROPERTY_REPLY
                                                       : MPV_EVENT_COMMAND_REPLY;
        QCOMPARE(e.id, expected);
        if (e.userdata == 12)
            QCOMPARE(e.value, QVariant(25.0));
    }
    double speed = 0;
    QCOMPARE(m_api->get_property(m_core.get(), "speed", MPV_FORMAT_DOUBLE, &speed), 0);
    QCOMPARE(speed, 1.25);
    // The core keeps posting events of its own (idle, property changes), so
    // only this much holds: what is queued ends with MPV_EVENT_NONE.
    drain(*m_api, m_core.get());
}

void MpvApiTest::observedChangesWakeTheClient()
{
    static std::atomic<int> wakeups;
    wakeups = 0;
    m_api->set_wakeup_callback(
        m_core.get(), [](void *) { ++wakeups; }, nullptr);
    QCOMPARE(m_api->observe_property(m_core.get(), 21, "volume", MPV_FORMAT_DOUBLE), 0);
    QCOMPARE(m_api->set_property_string(m_core.get(), "volume", "55"), 0);

    const std::vector<Event> seen = readUntil(*m_api, m_core.get(), [](const Event &e) {
        return e.id == MPV_EVENT_PROPERTY_CHANGE && e.value == QVariant(55.0);
    });
    QVERIFY(!seen.empty());
    QCOMPARE(seen.back().id, MPV_EVENT_PROPERTY_CHANGE);
    QCOMPARE(seen.back().userdata, quint64(21));
    QCOMPARE(seen.back().name, QByteArray("volume"));
    QCOMPARE(seen.back().value, QVariant(55.0));
    QVERIFY(wakeups > 0);
    QCOMPARE(QByteArray(m_api->event_name(MPV_EVENT_PROPERTY_CHANGE)), QByteArray("property-change"));
}

void MpvApiTest::failedLoadIsReported()
{
    QCOMPARE(m_api->request_log_messages(m_core.get(), "error"), 0);
    const char *load[] = {"loadfile", "/nonexistent/telvora/missing.mkv", nullptr};
    QCOMPARE(m_api->command(m_core.get(), load), 0);

    // Log messages travel apart from the other events: either may come first.
    bool ended = false, logged = false;
    const std::vector<Event> seen = readUntil(*m_api, m_core.get(), [&](const Event &e) {
        ended = ended || e.id == MPV_EVENT_END_FILE;
        logged = logged || e.id == MPV_EVENT_LOG_MESSAGE;
        return ended && logged;
    });
    QVERIFY(ended);
    QVERIFY(logged);
    bool started = false;
    for (const Event &e : seen) {
        if (e.id == MPV_EVENT_START_FILE)
            started = true;
        if (e.id == MPV_EVENT_END_FILE) {
            QVERIFY(started);
            QCOMPARE(e.endReason, int(MPV_END_FILE_REASON_ERROR));
            QCOMPARE(e.endError, int(MPV_ERROR_LOADING_FAILED));
        }
        if (e.id == MPV_EVENT_LOG_MESSAGE)
            QVERIFY2(e.logLevel <= MPV_LOG_LEVEL_ERROR, "only errors were asked for");
    }
}

// The render API without GL: libmpv's software renderer draws into memory.
void MpvApiTest::softwareRenderContext()
{
    m_core = headlessCore(*m_api, "libmpv");
    QVERIFY(m_core);
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param create[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    int error = 1;
    MpvRenderContext context = createMpvRenderContext(*m_api, m_core.get(), create, &error);
    QCOMPARE(error, 0);
    QVERIFY(context);

    static std::atomic<int> updates;
    updates = 0;
    m_api->render_context_set_update_callback(
        context.get(), [](void *) { ++updates; }, nullptr);
    m_api->render_context_update(context.get());

    int size[2] = {64, 36};
    char format[] = "rgb0";
    size_t stride = 64 * 4;
    alignas(64) static unsigned char pixels[64 * 4 * 36];
    std::fill(std::begin(pixels), std::end(pixels), 0x7f);
    mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    QCOMPARE(m_api->render_context_render(context.get(), render), 0);
    // Nothing plays, so the whole surface is the black background.
    QCOMPARE(int(pixels[0]), 0);
    QCOMPARE(int(pixels[sizeof pixels - 2]), 0);
    m_api->render_context_report_swap(context.get());

    context.reset();
    QVERIFY(!context);
}

// The owners release what they hold exactly once, through the table, and in
// libmpv's order: callbacks cleared before the object goes.
void MpvApiTest::ownersReleaseOnce()
{
    const MpvApi fake = recordingApi();
    int a = 0, b = 0;
    auto *core = reinterpret_cast<mpv_handle *>(&a);
    auto *other = reinterpret_cast<mpv_handle *>(&b);

    calls().clear();
    {
        MpvHandle owner(fake, core);
        MpvHandle moved = std::move(owner);
        QVERIFY(!owner);
        QCOMPARE(moved.get(), core);
        moved.reset();
        moved.reset();
    }
    QCOMPARE(calls(), (Calls{"clear wakeup", "terminate_destroy"}));

    calls().clear();
    {
        MpvHandle first(fake, core);
        first = MpvHandle(fake, other);
        QCOMPARE(calls(), (Calls{"clear wakeup", "terminate_destroy"}));
        QCOMPARE(first.get(), other);
    }
    QCOMPARE(calls().size(), size_t(4));

    calls().clear();
    QVERIFY(!createMpvCore(fake));
    int error = 0;
    QVERIFY(!createMpvRenderContext(fake, core, nullptr, &error));
    QCOMPARE(error, int(MPV_ERROR_NOT_IMPLEMENTED));
    QCOMPARE(calls(), Calls{});

    {
        MpvRenderContext context(fake, reinterpret_cast<mpv_render_context *>(&a));
    }
    QCOMPARE(calls(), (Calls{"clear update", "render_context_free"}));

    calls().clear();
    {
        MpvNode node(fake);
        node.fill(); // libmpv left it empty: nothing to free
        mpv_node *filled = node.fill();
        filled->format = MPV_FORMAT_STRING;
        filled->u.string = const_cast<char *>("first");
        filled = node.fill();
        filled->format = MPV_FORMAT_STRING;
        filled->u.string = const_cast<char *>("second");
        MpvNode moved = std::move(node);
        QCOMPARE(node->format, MPV_FORMAT_NONE);
    }
    QCOMPARE(calls(), (Calls{"free_node_contents first", "free_node_contents second"}));
}

QTEST_GUILESS_MAIN(MpvApiTest)

#include "tst_mpv_api.moc"
