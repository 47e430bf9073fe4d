// The playlist server: plain M3U links under /lista/, each with one
// behaviour a link probe has to cope with, and a panel (get.php and
// player_api.php) under /painel/, with two variants whose player_api.php
// misbehaves (/painel-html/, /painel-trava/).
//
// Panel credentials come in the query. They are read the way a PHP panel
// reads them ("+" is a space, then %XX escapes), compared exactly, and never
// logged: the request log line carries the path only, and nothing here logs.

#include "playlist/PlaylistRoutes.h"

#include "catalog/SampleCatalog.h"
#include "core/Http.h"
#include "core/Router.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <optional>

namespace telvora::standin {

namespace {

const QByteArray m3uType = "audio/x-mpegurl";
const QByteArray textType = "text/plain; charset=utf-8";
const QByteArray jsonType = "application/json; charset=utf-8";
const QByteArray htmlType = "text/html; charset=utf-8";

// Defaults of the query parameters (README).
constexpr qint64 hugeDefaultMb = 40;
constexpr qint64 hugeMaxMb = 1024;
constexpr qint64 slowDefaultMs = 15000; // past the probe's 12 s bound for the head
constexpr qint64 stallDefaultMs = 5 * 60 * 1000;
constexpr qint64 stallMaxMs = 60 * 60 * 1000;
constexpr qint64 stallDefaultAfter = 4096;
constexpr qint64 stallListBytes = 1024 * 1024;
constexpr qint64 noEntryMinimum = 300000; // characters without "#EXTINF", at least
constexpr qint64 noEntryDefault = 1000000;
constexpr qint64 panelStallAfter = 16;

HttpResponse text(int status, const QByteArray &body)
{
    return HttpResponse::bytes(status, body, textType);
}

HttpResponse notFound()
{
    return text(404, "Recurso nao encontrado.");
}

HttpResponse badParameter(const char *name)
{
    return text(400, "Parametro invalido: " + QByteArray(name) + '.');
}

HttpResponse htmlPage(int status, const QByteArray &title)
{
    return HttpResponse::bytes(status,
                               "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>"
                                   + title + "</h1><p>nginx</p></body></html>\n",
                               htmlType);
}

// A whole-number query value clamped to low..high; `fallback` when absent;
// none when it is not a whole number.
std::optional<qint64> number(const HttpRequest &req, const QString &key, qint64 fallback, qint64 low,
                             qint64 high)
{
    const std::optional<QString> value = req.formValue(key);
    if (!value)
        return std::clamp(fallback, low, high);
    bool ok = false;
    const qint64 n = value->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::clamp(n, low, high);
}

// --- Lists -----------------------------------------------------------------

QByteArray entry(const QString &title, const QString &group, const QString &url)
{
    return QStringLiteral("#EXTINF:-1 tvg-name=\"%1\" group-title=\"%2\",%1\n%3\n")
        .arg(title, group, url)
        .toUtf8();
}

// 12 movies, 6 episodes of 2 series and 6 channels of the sample catalog,
// each pointing at this server's clips and live loops.
QByteArray goodList(const QString &origin)
{
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < 12; ++i) {
        const sample::Title t = sample::movie(i);
        const QString title = t.year ? QStringLiteral("%1 (%2)").arg(t.title).arg(*t.year) : t.title;
        out += entry(title, t.groups.first().groupTitle, origin + sample::vodPath(t.contentType, i));
    }
    for (int s = 0; s < 2; ++s) {
        const sample::Title t = sample::series(s);
        for (int e = 1; e <= 3; ++e)
            out += entry(QStringLiteral("%1 S01 E%2").arg(t.title).arg(e, 2, 10, QLatin1Char('0')),
                         t.groups.first().groupTitle, origin + sample::vodPath(t.contentType, s, 1, e));
    }
    for (int c = 0; c < 6; ++c) {
        const sample::Title t = sample::channel(c);
        out += entry(t.title, t.groups.first().groupTitle, origin + sample::livePath(c));
    }
    return out;
}

// A valid list of numbered movie entries of one fixed width, so that any
// slice of it is made on demand from the offset alone: it is never held
// whole, on disk or in memory.
class NumberedList
{
public:
    NumberedList(const QString &origin, qint64 targetBytes)
        : m_origin(origin.toUtf8())
    {
        m_entryLength = entry(0).size();
        m_count = qMax<qint64>(1, (targetBytes - m_header.size() + m_entryLength - 1) / m_entryLength);
    }

    qint64 size() const { return m_header.size() + m_count * m_entryLength; }

    QByteArray slice(qint64 offset, qint64 length) const
    {
        QByteArray out;
        out.reserve(length);
        const qint64 end = offset + length;
        qint64 pos = offset;
        if (pos < m_header.size()) {
            const qint64 take = qMin<qint64>(end, m_header.size()) - pos;
            out.append(m_header.constData() + pos, take);
            pos += take;
        }
        while (pos < end) {
            const qint64 index = (pos - m_header.size()) / m_entryLength;
            const qint64 within = (pos - m_header.size()) % m_entryLength;
            const QByteArray e = entry(index);
            const qint64 take = qMin(m_entryLength - within, end - pos);
            out.append(e.constData() + within, take);
            pos += take;
        }
        return out;
    }

private:
    QByteArray entry(qint64 index) const
    {
        const QByteArray n = QByteArray::number(index + 1).rightJustified(8, '0');
        return "#EXTINF:-1 tvg-id=\"lista-" + n + "\" group-title=\"FILMES | LISTA COMPLETA\",Filme da Lista "
            + n + "\n" + m_origin + "/media/vod/filme-" + QByteArray::number(index % 3) + ".mp4\n";
    }

    const QByteArray m_header = "#EXTM3U\n";
    QByteArray m_origin;
    qint64 m_entryLength = 0;
    qint64 m_count = 0;
};

HttpResponse streamed(const std::shared_ptr<NumberedList> &list)
{
    return HttpResponse::generated(
        list->size(), [list](qint64 offset, qint64 length) { return list->slice(offset, length); }, m3uType);
}

// "#EXTM3U" and then comment lines only, up to `at` characters; one entry
// after that.
QByteArray listWithoutEntries(const QString &origin, qint64 at)
{
    QByteArray out = "#EXTM3U\n";
    out.reserve(at + 256);
    for (int line = 1; out.size() < at; ++line)
        out += "# lista em preparo, linha " + QByteArray::number(line).rightJustified(6, '0')
            + ": nenhuma entrada por enquanto\n";
    out += entry(QStringLiteral("Filme Depois do Limite"), QStringLiteral("FILMES | DEPOIS DO LIMITE"),
                 origin + QStringLiteral("/media/vod/filme-0.mp4"));
    return out;
}

// Both markers, but Latin-1 bytes from the second line on: not UTF-8.
QByteArray latin1List(const QString &origin)
{
    QByteArray out = "#EXTM3U\n";
    const QByteArray url = origin.toLatin1();
    out += "#EXTINF:-1 group-title=\"FILMES | A\xC7\xC3O\",A\xE7\xE3o na Cidade\n" + url
        + "/media/vod/filme-0.mp4\n";
    out += "#EXTINF:-1 group-title=\"FILMES | COM\xC9"
           "DIA\",Cora\xE7\xE3o de Le\xE3o\n"
        + url + "/media/vod/filme-1.mp4\n";
    out += "#EXTINF:-1 group-title=\"CANAIS | NOT\xCD"
           "CIAS\",Not\xED"
           "cias 24h\n"
        + url + "/media/live/0/index.m3u8\n";
    return out;
}

HttpResponse listRoute(const HttpRequest &req)
{
    const QString name = req.path.mid(QStringLiteral("/lista/").size());
    const QString origin = req.origin();
    if (name == QLatin1String("boa.m3u"))
        return HttpResponse::bytes(200, goodList(origin), m3uType);
    if (name == QLatin1String("sem-extinf.m3u")) {
        const auto at = number(req, QStringLiteral("extinf_em"), noEntryDefault, noEntryMinimum,
                               8 * noEntryDefault);
        if (!at)
            return badParameter("extinf_em");
        return HttpResponse::bytes(200, listWithoutEntries(origin, *at), m3uType);
    }
    if (name == QLatin1String("nao-utf8.m3u"))
        return HttpResponse::bytes(200, latin1List(origin), m3uType);
    if (name == QLatin1String("enorme.m3u")) {
        const auto mb = number(req, QStringLiteral("mb"), hugeDefaultMb, 1, hugeMaxMb);
        if (!mb)
            return badParameter("mb");
        return streamed(std::make_shared<NumberedList>(origin, *mb * 1024 * 1024));
    }
    if (name == QLatin1String("lenta.m3u")) {
        const auto delay = number(req, QStringLiteral("atraso_ms"), slowDefaultMs, 0, 10 * 60 * 1000);
        if (!delay)
            return badParameter("atraso_ms");
        HttpResponse r = HttpResponse::bytes(200, goodList(origin), m3uType);
        r.headDelayMs = int(*delay);
        return r;
    }
    if (name == QLatin1String("trava.m3u")) {
        const auto list = std::make_shared<NumberedList>(origin, stallListBytes);
        const auto after = number(req, QStringLiteral("apos"), stallDefaultAfter, 1, list->size() - 1);
        const auto pause = number(req, QStringLiteral("pausa_ms"), stallDefaultMs, 0, stallMaxMs);
        if (!after)
            return badParameter("apos");
        if (!pause)
            return badParameter("pausa_ms");
        HttpResponse r = streamed(list);
        r.pauseAtByte = *after;
        r.pauseMs = int(*pause);
        return r;
    }
    if (name == QLatin1String("proibida.m3u"))
        return htmlPage(403, "403 Forbidden");
    return notFound();
}

// --- Panel -----------------------------------------------------------------

struct PanelUser {
    const char *username;
    const char *password;
    const char *status;
    int expiryDays; // from the day the stand-in started
    bool categoriesFail;
};

// README's panel table. The first password holds characters that query
// encoders treat differently ("@", "+"): it must arrive as "%2B", since a
// bare "+" reads as a space.
const PanelUser panelUsers[] = {
    {"cliente", "s3nh@+1", "Active", 180, false},
    {"vencido", "vencido123", "Expired", -30, false},
    {"categorias", "categorias123", "Active", 180, true},
};

const PanelUser *panelUser(const HttpRequest &req)
{
    const std::optional<QString> username = req.formValue(QStringLiteral("username"));
    const std::optional<QString> password = req.formValue(QStringLiteral("password"));
    if (!username || !password)
        return nullptr;
    for (const PanelUser &user : panelUsers) {
        if (*username == QLatin1String(user.username) && *password == QLatin1String(user.password))
            return &user;
    }
    return nullptr;
}

bool isActive(const PanelUser &user)
{
    return qstrcmp(user.status, "Active") == 0;
}

// Midnight UTC of the day this process started, so that expiries stay put
// during a run.
qint64 startDay()
{
    static const qint64 day = QDateTime::currentSecsSinceEpoch() / 86400 * 86400;
    return day;
}

QJsonObject accountInfo(const HttpRequest &req, const PanelUser &user)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject userInfo{
        {QStringLiteral("username"), QString::fromLatin1(user.username)},
        {QStringLiteral("auth"), 1},
        {QStringLiteral("status"), QString::fromLatin1(user.status)},
        {QStringLiteral("exp_date"), QString::number(startDay() + qint64(user.expiryDays) * 86400)},
        {QStringLiteral("is_trial"), QStringLiteral("0")},
        {QStringLiteral("active_cons"), QStringLiteral("0")},
        {QStringLiteral("created_at"), QString::number(startDay() - 400 * 86400)},
        {QStringLiteral("max_connections"), QStringLiteral("2")},
        {QStringLiteral("allowed_output_formats"), QJsonArray{QStringLiteral("m3u8"), QStringLiteral("ts")}},
        {QStringLiteral("message"), QString()},
    };
    const QJsonObject serverInfo{
        {QStringLiteral("url"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QString::number(req.localPort)},
        {QStringLiteral("https_port"), QString()},
        {QStringLiteral("server_protocol"), QStringLiteral("http")},
        {QStringLiteral("rtmp_port"), QString()},
        {QStringLiteral("timezone"), QStringLiteral("America/Sao_Paulo")},
        {QStringLiteral("timestamp_now"), now},
        {QStringLiteral("time_now"),
         QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
    };
    return {{QStringLiteral("user_info"), userInfo}, {QStringLiteral("server_info"), serverInfo}};
}

QJsonArray categories(const char *const *names, int count, int firstId)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{QStringLiteral("category_id"), QString::number(firstId + i)},
                               {QStringLiteral("category_name"), QString::fromUtf8(names[i])},
                               {QStringLiteral("parent_id"), 0}});
    return out;
}

// The categories of the sample catalog: 8 live, 10 movie, 6 series.
std::optional<QJsonArray> categoriesFor(const QString &action)
{
    static const char *const live[] = {"Notícias", "Esportes",      "Filmes",     "Infantil",
                                       "Música",   "Documentários", "Variedades", "Séries"};
    static const char *const vod[] = {"Ação",    "Aventura",          "Comédia",  "Drama",
                                      "Terror",  "Ficção Científica", "Animação", "Documentários",
                                      "Romance", "Suspense"};
    static const char *const series[] = {"Drama",    "Comédia",     "Policial", "Ficção Científica",
                                         "Animação", "Documentário"};
    if (action == QLatin1String("get_live_categories"))
        return categories(live, int(std::size(live)), 1);
    if (action == QLatin1String("get_vod_categories"))
        return categories(vod, int(std::size(vod)), 101);
    if (action == QLatin1String("get_series_categories"))
        return categories(series, int(std::size(series)), 201);
    return std::nullopt;
}

HttpResponse json(const QJsonDocument &doc)
{
    return HttpResponse::bytes(200, doc.toJson(QJsonDocument::Compact), jsonType);
}

// player_api.php as a panel answers it: the account without `action`, a
// category list with one of the three category actions, [] for any other
// action, {"user_info": {"auth": 0}} for credentials it does not know.
HttpResponse playerApi(const HttpRequest &req)
{
    const PanelUser *user = panelUser(req);
    if (!user)
        return json(QJsonDocument(
            QJsonObject{{QStringLiteral("user_info"), QJsonObject{{QStringLiteral("auth"), 0}}}}));
    const QString action = req.formValue(QStringLiteral("action")).value_or(QString());
    if (action.isEmpty())
        return json(QJsonDocument(accountInfo(req, *user)));
    const std::optional<QJsonArray> list = categoriesFor(action);
    if (list && user->categoriesFail)
        return htmlPage(500, "500 Internal Server Error");
    if (!list || !isActive(*user))
        return json(QJsonDocument(QJsonArray()));
    return json(QJsonDocument(*list));
}

// get.php: the list for an active account; 403 otherwise. `type`
// (m3u_plus, m3u) is not checked.
HttpResponse getPhp(const HttpRequest &req)
{
    const PanelUser *user = panelUser(req);
    if (!user)
        return text(403, "Usuario ou senha invalidos.");
    if (!isActive(*user))
        return text(403, "Conta expirada.");
    return HttpResponse::bytes(200, goodList(req.origin()), m3uType);
}

enum class PanelKind {
    normal,
    html,  // player_api.php: an HTML 404 page
    stall, // player_api.php: its head and a few bytes, then silence
};

RawHandler panelRoute(const QString &base, PanelKind kind)
{
    return [base, kind](const HttpRequest &req) {
        const QString name = req.path.mid(base.size());
        if (name == QLatin1String("get.php"))
            return getPhp(req);
        if (name != QLatin1String("player_api.php"))
            return notFound();
        if (kind == PanelKind::html)
            return htmlPage(404, "404 Not Found");
        HttpResponse r = playerApi(req);
        if (kind == PanelKind::stall && r.body.size() > 1) {
            const QByteArray body = r.body;
            const auto pause = number(req, QStringLiteral("pausa_ms"), stallDefaultMs, 0, stallMaxMs);
            HttpResponse stalled = HttpResponse::generated(
                body.size(), [body](qint64 offset, qint64 length) { return body.mid(offset, length); },
                r.contentType);
            stalled.status = r.status;
            stalled.pauseAtByte = qMin<qint64>(panelStallAfter, body.size() - 1);
            stalled.pauseMs = int(pause.value_or(stallDefaultMs));
            return stalled;
        }
        return r;
    };
}

} // namespace

void registerPlaylistRoutes(Router &router)
{
    startDay(); // the panel's expiries count from the start
    router.addRaw("GET", QStringLiteral("/lista/"), listRoute, true);
    router.addRaw("GET", QStringLiteral("/painel/"),
                  panelRoute(QStringLiteral("/painel/"), PanelKind::normal), true);
    router.addRaw("GET", QStringLiteral("/painel-html/"),
                  panelRoute(QStringLiteral("/painel-html/"), PanelKind::html), true);
    router.addRaw("GET", QStringLiteral("/painel-trava/"),
                  panelRoute(QStringLiteral("/painel-trava/"), PanelKind::stall), true);
}

} // namespace telvora::standin
