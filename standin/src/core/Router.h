#pragma once

#include "core/Http.h"
#include "core/Reply.h"
#include "core/Request.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace telvora::standin {

class Database;

// A gateway operation: reads the Request, answers a Reply or throws
// RequestError.
using Handler = std::function<Reply(Request &)>;
// Any other route (images, media, manifests): answers a whole HttpResponse.
using RawHandler = std::function<HttpResponse(const HttpRequest &)>;

// Maps each request to its handler. Gateway calls are keyed by the backend
// file and the body's `endpoint`; raw routes by method and path (exact or
// prefix). Endpoint modules add their handlers once, at start-up, through
// their own registration function, e.g.
//     void registerCatalogEndpoints(Router &router, Database &db);
//
// Failures never escape dispatch(): a RequestError becomes its error
// envelope, any other exception an HTTP 500 envelope.
class Router
{
public:
    // Every gateway address is this prefix followed by the file's name.
    static constexpr auto apiPrefix = "/telvora_2_0/api/";

    explicit Router(Database &db);

    // Registers `endpoint` of backend `file` (e.g. "catalog_service_v1.php",
    // "player_catalog_listar"). Registering the same pair twice is a
    // programming error and aborts.
    void add(const QString &file, const QString &endpoint, Handler handler);
    // Registers a non-gateway route. With `prefix` true every path that
    // starts with `path` matches (longest registered prefix wins). A GET
    // route also answers HEAD.
    void addRaw(const QByteArray &method, const QString &path, RawHandler handler, bool prefix = false);

    bool hasFile(const QString &file) const { return m_gateway.contains(file); }
    QStringList endpoints(const QString &file) const;

    // Answers one request; never throws.
    HttpResponse dispatch(const HttpRequest &request) const;

    // Splits a gateway request into its file and endpoint without running it
    // (for the fault switch). False when the path is not a gateway address;
    // `endpoint` is empty when the body names none.
    static bool gatewayKey(const HttpRequest &request, QString *file, QString *endpoint);

private:
    HttpResponse dispatchGateway(const HttpRequest &request, const QString &file) const;

    struct RawRoute {
        QByteArray method;
        QString path;
        bool prefix = false;
        RawHandler handler;
    };

    Database &m_db;
    QHash<QString, QHash<QString, Handler>> m_gateway;
    QList<RawRoute> m_raw;
};

} // namespace telvora::standin
