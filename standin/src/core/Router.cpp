/*
 * Maps an HTTP request to the handler registered for it and turns whatever the handler does into a
 * response. dispatch() sends paths under apiPrefix to dispatchGateway(), which picks the handler
 * by file name and by the `endpoint` key of the JSON body; other paths are matched against the raw
 * routes. Handlers report failures by throwing, and dispatch() is the one place that catches, so
 * registered code and the checks before it need no error plumbing. Routes have to be added before
 * requests for them arrive.
 */
#include "core/Router.h"

#include "core/Database.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcRouter, "telvora.standin.router")

namespace telvora::standin {

namespace {
// Only names like this are echoed back in messages.
bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,80}$"));
    return plain.match(name).hasMatch();
}

HttpResponse errorResponse(int status, const QString &message)
{
    return Reply::error(status, message).toHttp();
}
} // namespace

Router::Router(Database &db)
    : m_db(db)
{
}

void Router::add(const QString &file, const QString &endpoint, Handler handler)
{
    auto &endpoints = m_gateway[file];
    // A duplicate ends the process through qFatal() instead of silently replacing the first
    // handler.
    if (endpoints.contains(endpoint))
        qFatal("endpoint %s of %s registered twice", qPrintable(endpoint), qPrintable(file));
    endpoints.insert(endpoint, std::move(handler));
}

void Router::addRaw(const QByteArray &method, const QString &path, RawHandler handler, bool prefix)
{
    // The method is stored in upper case because dispatch() compares it exactly. Unlike add(),
    // this accepts duplicates; the earlier route then wins.
    m_raw.append(RawRoute{method.toUpper(), path, prefix, std::move(handler)});
}

QStringList Router::endpoints(const QString &file) const
{
    QStringList names = m_gateway.value(file).keys();
    names.sort();
    return names;
}

// Parses the body on its own, apart from dispatchGateway(), so that HttpFrontend can name the
// endpoint in its request log. A malformed body still returns true, with an empty endpoint; a path
// outside the gateway returns false and leaves both outputs untouched.
bool Router::gatewayKey(const HttpRequest &request, QString *file, QString *endpoint)
{
    const QString prefix = QString::fromLatin1(apiPrefix);
    if (!request.path.startsWith(prefix))
        return false;
    *file = request.path.mid(prefix.size());
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    const QJsonValue name = doc.isObject() ? doc.object().value(QStringLiteral("endpoint")) : QJsonValue();
    *endpoint = name.isString() ? name.toString() : QString();
    return true;
}

HttpResponse Router::dispatch(const HttpRequest &request) const
{
    try {
        const QString prefix = QString::fromLatin1(apiPrefix);
        // Checked before the raw routes, so a raw route below apiPrefix is never reached.
        if (request.path.startsWith(prefix))
            return dispatchGateway(request, request.path.mid(prefix.size()));

        // HEAD is answered by the GET route (the frontend leaves the body out).
        const QByteArray method = request.method == "HEAD" ? QByteArray("GET") : request.method;
        const RawRoute *best = nullptr;
        for (const RawRoute &route : m_raw) {
            if (route.method != method)
                continue;
            const bool matches = route.prefix ? request.path.startsWith(route.path)
                                              : request.path == route.path;
            // The longest matching path wins, whatever the order of registration: for
            // /img/posters/7.jpg the prefix /img/posters/ (13 characters) beats /img/ (5). The
            // strict comparison keeps the earlier route on a tie.
            if (matches && (!best || route.path.size() > best->path.size()))
                best = &route;
        }
        if (!best)
            return errorResponse(404, QStringLiteral("Recurso nao encontrado."));
        return best->handler(request);
    } catch (const RequestError &e) {
        return errorResponse(e.httpStatus(), e.message());
    } catch (const std::exception &e) {
        // The exception text goes to the log only; the client gets a fixed message.
        qCWarning(lcRouter).noquote() << "handler failed for" << request.path << ":" << e.what();
        return errorResponse(500, QStringLiteral("Erro interno do servidor."));
    } catch (...) {
        qCWarning(lcRouter).noquote() << "handler failed for" << request.path;
        return errorResponse(500, QStringLiteral("Erro interno do servidor."));
    }
}

HttpResponse Router::dispatchGateway(const HttpRequest &request, const QString &file) const
{
    const auto found = m_gateway.constFind(file);
    // The file is looked up before the method, so a GET for an unknown file gives 404, not 405.
    if (found == m_gateway.constEnd())
        return errorResponse(404, QStringLiteral("Servico nao encontrado."));
    if (request.method != "POST") {
        HttpResponse r = errorResponse(405, QStringLiteral("Metodo nao permitido: use POST."));
        r.headers.append(qMakePair(QByteArray("Allow"), QByteArray("POST")));
        return r;
    }
    if (request.body.trimmed().isEmpty())
        return errorResponse(400, QStringLiteral("Corpo da requisicao vazio."));

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    // Valid JSON is not enough: a top-level array such as [1] parses without error but is refused
    // here.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return errorResponse(400, QStringLiteral("Corpo da requisicao invalido: esperado um objeto JSON."));

    QJsonObject params = doc.object();
    // take() also removes the key, so {"endpoint":"x","id":3} reaches the handler as {"id":3}. An
    // absent key comes back as undefined.
    const QJsonValue endpointValue = params.take(QStringLiteral("endpoint"));
    if (endpointValue.isUndefined() || endpointValue.isNull())
        return errorResponse(400, QStringLiteral("Parametro obrigatorio ausente: endpoint."));
    if (!endpointValue.isString())
        return errorResponse(400, QStringLiteral("Parametro invalido: endpoint deve ser texto."));
    const QString endpoint = endpointValue.toString();

    const auto handler = found->constFind(endpoint);
    if (handler == found->constEnd()) {
        return errorResponse(400,
                             isPlainName(endpoint)
                                 ? QStringLiteral("Endpoint desconhecido: %1.").arg(endpoint)
                                 : QStringLiteral("Endpoint desconhecido."));
    }

    // `call` refers to `request` and lives only until this function returns, so a handler must not
    // keep it. Exceptions from the handler pass through to dispatch().
    Request call(request, file, endpoint, std::move(params), m_db);
    return (*handler)(call).toHttp();
}

} // namespace telvora::standin
