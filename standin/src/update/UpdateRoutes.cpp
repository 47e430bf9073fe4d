/*
 * Serves an update manifest and a generated installer under one URL prefix, with the manifest's
 * content and delivery set by a scenario name fixed at registration. The handler in
 * registerUpdateRoutes chooses by the rest of the path: update.json goes to manifestRoute, the
 * installer's name gets bytes computed on demand, and other names get a 404. installerSlice feeds
 * both the download and installerDigest, so the sha256 in the manifest matches the bytes offered.
 */
#include "update/UpdateRoutes.h"

#include "core/Http.h"
#include "core/Router.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace telvora::standin {

namespace {

const QString base = QStringLiteral("/telvora_updates/");
const QString installerName = QStringLiteral("Telvora_Setup_0.9.0.exe");
constexpr qint64 installerBytes = 6 * 1024 * 1024;
constexpr int installerPauseMs = 2000;
constexpr int stalledPauseMs = 5 * 60 * 1000;

// Byte i of the installer: made from its offset alone, never held whole.
char installerByte(qint64 i)
{
    // The shifted term changes the pattern every 512 bytes; without it the content would repeat
    // every 256. For example, byte 0 is 0 and byte 512 is (67072 + 1) & 0xFF = 1.
    return char((i * 131 + (i >> 9)) & 0xFF);
}

QByteArray installerSlice(qint64 offset, qint64 length)
{
    QByteArray out(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        out[i] = installerByte(offset + i);
    return out;
}

// Hashes the 6 MiB in 1 MiB steps on the first call and keeps the result for later ones. The qMin
// shortens the last step if the size is no longer a multiple of 1 MiB.
const QByteArray &installerDigest()
{
    static const QByteArray digest = [] {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        constexpr qint64 step = 1024 * 1024;
        for (qint64 at = 0; at < installerBytes; at += step)
            hash.addData(installerSlice(at, qMin(step, installerBytes - at)));
        return hash.result().toHex();
    }();
    return digest;
}

QJsonObject manifest(const HttpRequest &req, const QString &scenario)
{
    QJsonObject m{
        {QStringLiteral("app"), QStringLiteral("telvora")},
        {QStringLiteral("channel"), QStringLiteral("alpha")},
        {QStringLiteral("latest_version"), QStringLiteral("0.8.0")},
        {QStringLiteral("minimum_supported_version"), QStringLiteral("0.8.0")},
        {QStringLiteral("severity"), QStringLiteral("none")},
        {QStringLiteral("published_at"), QStringLiteral("2025-01-15T12:00:00Z")},
    };
    // Returns before a download is added, with 0.8.0 as the latest version.
    if (scenario == QLatin1String("none"))
        return m;
    m[QStringLiteral("latest_version")] = QStringLiteral("0.9.0");
    // Built from the request's own origin, so the link leads back to this route.
    m[QStringLiteral("download_url")] = req.origin() + base + installerName;
    m[QStringLiteral("sha256")] = QString::fromLatin1(installerDigest());
    m[QStringLiteral("file_name")] = installerName;
    if (scenario == QLatin1String("critical")) {
        m[QStringLiteral("minimum_supported_version")] = QStringLiteral("0.9.0");
        m[QStringLiteral("severity")] = QStringLiteral("critical");
        m[QStringLiteral("title")] = QStringLiteral("Telvora 0.9.0");
        m[QStringLiteral("message")] = QStringLiteral(
            "Esta versao nao e mais compativel com o servidor. Instale a 0.9.0 para continuar.");
    } else {
        // Every scenario other than "none" and "critical" ends here, including "stalled".
        m[QStringLiteral("severity")] = QStringLiteral("optional");
        m[QStringLiteral("title")] = QStringLiteral("Telvora 0.9.0 disponivel");
        m[QStringLiteral("message")] = QStringLiteral(
            "Novidades: busca mais rapida, legendas por episodio e correcoes no player.");
    }
    return m;
}

HttpResponse manifestRoute(const HttpRequest &req, const QString &scenario)
{
    // JSON cut off after a key, sent with status 200, so the error shows only when the body is
    // parsed.
    if (scenario == QLatin1String("broken"))
        return HttpResponse::bytes(200, "{\"app\": \"telvora\", \"latest_version\": ", "application/json");
    const QByteArray body = QJsonDocument(manifest(req, scenario)).toJson(QJsonDocument::Compact);
    if (scenario == QLatin1String("stalled")) {
        // The lambda holds its own copy of body, so it can still supply bytes after this function
        // has returned.
        HttpResponse r = HttpResponse::generated(
            body.size(), [body](qint64 offset, qint64 length) { return body.mid(offset, length); },
            "application/json");
        r.pauseAtByte = 8;
        r.pauseMs = stalledPauseMs;
        return r;
    }
    return HttpResponse::bytes(200, body, "application/json");
}

} // namespace

// These names must match the strings compared in manifest and manifestRoute.
QStringList updateScenarios()
{
    return {QStringLiteral("none"), QStringLiteral("optional"), QStringLiteral("critical"),
            QStringLiteral("broken"), QStringLiteral("stalled")};
}

void registerUpdateRoutes(Router &router, const QString &scenario)
{
    router.addRaw(
        "GET", base,
        [scenario](const HttpRequest &req) {
            const QString name = req.path.mid(base.size());
            if (name == QLatin1String("update.json"))
                return manifestRoute(req, scenario);
            if (name != installerName)
                return HttpResponse::bytes(404, "Recurso nao encontrado.", "text/plain; charset=utf-8");
            HttpResponse r = HttpResponse::generated(installerBytes, installerSlice,
                                                     "application/octet-stream");
            // Sets the pause halfway, at byte 3,145,728, for two seconds, in every scenario.
            r.pauseAtByte = installerBytes / 2;
            r.pauseMs = installerPauseMs;
            return r;
        },
        true);
}

} // namespace telvora::standin
