/*
 * Turns a gateway answer into its `dados` object or an exception, and any exception of a call into
 * one that screens can show. Raw bytes pass the status rules, then strict UTF-8 decoding, JSON
 * parsing and the envelope checks; the first rule that fails throws. Undecodable input raises
 * GatewayFormatError, which is not an ApiException, so callers need processCatch() to map it.
 * Server text reaches the user through _sanitizeGatewayMessage() alone, while the other failures
 * carry fixed texts or the status code. No state is kept between calls.
 */
#include "service/api/ApiHandler.h"
#include "core/JsonBytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringDecoder>

#include <cmath>

namespace telvora {

Q_LOGGING_CATEGORY(lcApi, "telvora.api")

namespace {

// Fragments of SQL errors and stack traces that servers leak into messages.
// The blanks are part of the markers.
constexpr const char *technicalMarkers[] = {
    "sqlstate",     "pdoexception", "undefined column",
    "syntax error", "select ",      " from ",
    " where ",      "insert into",  "update ",
    "delete from",  "mariadb",      "postgres",
    "mysql",        "stack trace",  "internal server error",
};

// Names the type for log lines, so a wrong field can be reported without its value.
QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("boolean");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}

QString numberText(double number)
{
    // Whole numbers below 2^53 are exact in a double and fit qint64, so 1500000.0 gives "1500000"
    // and not "1.5e+06". Others, such as 2.5, take the shortest form that reads back as the same
    // number.
    if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// The server's message as text: a number in decimals, absent or null empty,
// anything else as it stands.
QString messageText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // The empty result later makes _sanitizeGatewayMessage() choose its neutral text.
    case QJsonValue::Undefined: return QString();
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: return numberText(value.toDouble());
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        // toJson() returns UTF-8 bytes, hence fromUtf8. An array or object is shown as compact
        // JSON, for example ["a",1].
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

// Rules that judge the HTTP status alone, before anything of the body.
void judgeStatusAlone(const QString &endpoint, int statusCode)
{
    if (statusCode == 401 || statusCode == 403) {
        ApiHandler::_debug(endpoint,
                           QStringLiteral("Sessao expirada ou acesso negado. HTTP %1").arg(statusCode));
        throw ApiSessionExpiredException(QString::fromLatin1(apiMessage::sessionExpired));
    }
    if (statusCode == 404) {
        ApiHandler::_debug(endpoint, QStringLiteral("Gateway nao encontrado. HTTP 404"));
        throw ApiNotFoundException(QString::fromLatin1(apiMessage::notFound));
    }
    // What gets past this point, such as 200, 302 or 422, is judged together with the body.
    if (statusCode >= 500) {
        ApiHandler::_debug(endpoint, QStringLiteral("Erro HTTP %1").arg(statusCode));
        throw ApiServerException(QString::fromLatin1(apiMessage::serverUnavailable));
    }
}

// Characters that reorder or hide the text around them: a server message
// with them could show the user something other than what it says.
bool isDirectionalFormat(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

// A server message as plain text on one line: line breaks, tabs and line or
// paragraph separators become blanks, every other control character and every
// direction mark or override goes, and so does a byte order mark.
QString plainMessageText(const QString &message)
{
    QString out;
    out.reserve(message.size());
    // Going by code points and not UTF-16 units keeps characters outside the basic plane whole
    // when they are copied.
    for (const char32_t c : message.toUcs4()) {
        // This test must come before the next one, which would drop these control characters and
        // join the words around them. Each becomes its own blank, so "a\r\nb" turns into "a", two
        // blanks and "b".
        if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x2028 || c == 0x2029
            || c == 0x85) {
            out.append(QLatin1Char(' '));
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || isDirectionalFormat(c) || c == 0xFEFF)
            continue;
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

// At most maxShownMessageLength characters, the cut marked with an ellipsis
// and never between the two halves of a surrogate pair.
QString shortenedMessage(const QString &text)
{
    if (text.size() <= ApiHandler::maxShownMessageLength)
        return text;
    // One unit is kept free for the ellipsis: a text of 600 units keeps 499 and ends up with 500.
    // If unit 499 is the first half of a pair, it is dropped as well and the result has 499.
    qsizetype keep = ApiHandler::maxShownMessageLength - 1;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.first(keep) + QChar(0x2026);
}

QString whatText(const std::exception &error)
{
    // Matches _decodeJson(), which stores its reason through toStdString(), also UTF-8.
    return QString::fromUtf8(error.what());
}

} // namespace

QJsonObject ApiHandler::validateRawGatewayResponse(const QByteArray &body, const QString &endpoint,
                                                   int statusCode)
{
    // Has to run before the decoding in the next statement, which may throw. The repeated check
    // inside validateGatewayResponse() then passes, as the status has not changed.
    judgeStatusAlone(endpoint, statusCode);
    return validateGatewayResponse(decodeUtf8Strict(body), endpoint, statusCode);
}

QJsonObject ApiHandler::validateGatewayResponse(const QString &body, const QString &endpoint, int statusCode)
{
    judgeStatusAlone(endpoint, statusCode);

    // Applies to each status that reaches it, so a 204 or a 400 without a body is a contract
    // failure too.
    if (body.trimmed().isEmpty()) {
        _debug(endpoint, QStringLiteral("Resposta vazia do servidor."));
        throw ApiContractException(QString::fromLatin1(apiMessage::emptyAnswer));
    }

    // Throws GatewayFormatError for text that is not JSON, for instance an HTML page sent with
    // status 400.
    const QJsonValue decoded = _decodeJson(endpoint, body);
    if (!decoded.isObject()) {
        _debug(endpoint, QStringLiteral("Envelope nao e objeto JSON: ") + jsonTypeName(decoded));
        throw ApiContractException(QString::fromLatin1(apiMessage::unexpectedAnswer));
    }
    const QJsonObject envelope = decoded.toObject();

    const QJsonValue statusValue = envelope.value(QStringLiteral("status"));
    // A status of another type breaks the envelope's contract whatever the
    // HTTP status, like an envelope that is no object.
    if (!statusValue.isUndefined() && !statusValue.isNull() && !statusValue.isString()) {
        _debug(endpoint, QStringLiteral("Status ausente ou invalido: ") + jsonTypeName(statusValue));
        throw ApiContractException(QString::fromLatin1(apiMessage::unexpectedAnswer));
    }
    // Empty when the status is absent or null; the isString() tests below keep those cases apart
    // from a real text.
    const QString status = statusValue.toString();

    // Comes before the HTTP range check so that the gateway's own message wins:
    // {"status":"error","message":"x"} gives ApiBusinessException with "x" for 200 and for 422
    // alike.
    if (statusValue.isString() && status == QLatin1String("error")) {
        const QString message = messageText(envelope.value(QStringLiteral("message")));
        const QString shown = _sanitizeGatewayMessage(endpoint, message);
        _debug(endpoint, QStringLiteral("Regra/erro retornado pelo gateway: ") + message);
        throw ApiBusinessException(shown);
    }

    if (statusCode >= 200 && statusCode <= 299) {
        // The comparison is exact: "Success" or "ok" is refused even with HTTP 200.
        if (!statusValue.isString() || status != QLatin1String("success")) {
            _debug(endpoint,
                   QStringLiteral("Status ausente ou invalido: ")
                       + (statusValue.isString() ? status : QStringLiteral("null")));
            throw ApiContractException(QString::fromLatin1(apiMessage::unexpectedAnswer));
        }
        const QJsonValue dados = envelope.value(QStringLiteral("dados"));
        // Success without data is valid, so callers get an empty object and must check for the
        // keys they need.
        if (dados.isUndefined() || dados.isNull())
            return QJsonObject();
        if (dados.isObject())
            return dados.toObject();
        _debug(endpoint, QStringLiteral("Campo dados invalido: ") + jsonTypeName(dados));
        throw ApiContractException(QString::fromLatin1(apiMessage::unexpectedData));
    }

    // Reached by statuses outside 200 to 299 whose envelope reports no error, such as a 400 that
    // says "success".
    _debug(endpoint, QStringLiteral("HTTP inesperado %1").arg(statusCode));
    throw ApiException(apiMessage::requestFailed(statusCode));
}

std::exception_ptr ApiHandler::processCatch(std::exception_ptr error, const QString &stackTrace,
                                            const QString &endpoint)
{
    // Rethrowing is how the type inside an exception_ptr is found out. The specific handlers must
    // stand before std::exception, since the Gateway errors derive from it and would otherwise
    // count as unmapped. The result is returned, not thrown; raising it is up to the caller.
    try {
        if (error)
            std::rethrow_exception(error);
        // A null pointer is treated as an unmapped error, so the result is never null.
        throw std::runtime_error("no error was given");
    } catch (const ApiException &) {
        // Returns the same pointer, which keeps the type and text and makes a second pass through
        // here harmless.
        return error;
    } catch (const GatewaySocketError &e) {
        _debug(endpoint, QStringLiteral("Falha de rede: ") + whatText(e));
        return std::make_exception_ptr(ApiConnectionException(QString::fromLatin1(apiMessage::noConnection)));
    } catch (const GatewayTimeoutError &e) {
        _debug(endpoint, QStringLiteral("Timeout: ") + whatText(e));
        return std::make_exception_ptr(
            ApiConnectionException(QString::fromLatin1(apiMessage::answerTimedOut)));
    } catch (const GatewayFormatError &e) {
        _debug(endpoint, QStringLiteral("JSON invalido: ") + whatText(e));
        return std::make_exception_ptr(ApiContractException(QString::fromLatin1(apiMessage::invalidFormat)));
    } catch (const std::exception &e) {
        _debug(endpoint, QStringLiteral("Erro nao mapeado: ") + whatText(e) + QLatin1Char('\n') + stackTrace);
    } catch (...) {
        // Catches thrown values that are not std::exception and so have no what() to log.
        _debug(endpoint, QStringLiteral("Erro nao mapeado: unknown error\n") + stackTrace);
    }
    return std::make_exception_ptr(ApiException(QString::fromLatin1(apiMessage::unexpectedFailure)));
}

QString ApiHandler::_sanitizeGatewayMessage(const QString &endpoint, const QString &message)
{
    // Cleaning comes before trimming, because a line break at either end first becomes a blank
    // that trimmed() then removes. A message made of control characters alone ends up empty.
    const QString trimmed = plainMessageText(message).trimmed();
    if (trimmed.isEmpty())
        return QString::fromLatin1(apiMessage::operationFailed);

    // The markers are in lower case, so new ones must be too. The whole text is searched before it
    // is cut, so a marker beyond the shown length still hides the message. As line breaks are
    // blanks by now, "SELECT" at the end of a line still matches "select ".
    const QString lower = trimmed.toLower();
    for (const char *marker : technicalMarkers) {
        if (lower.contains(QLatin1String(marker))) {
            _debug(endpoint, QStringLiteral("Mensagem tecnica ocultada da UI: ") + trimmed);
            return QString::fromLatin1(apiMessage::technicalHidden);
        }
    }
    return shortenedMessage(trimmed);
}

QJsonValue ApiHandler::_decodeJson(const QString &endpoint, const QString &body)
{
    const JsonBytes decoded = readJsonUtf8(body.toUtf8());
    if (decoded.status == JsonBytes::Status::value)
        return decoded.value;

    // The same reason goes to the log and into the exception, so processCatch() can log it again
    // with its own prefix.
    const QString reason = decoded.error.errorString() + QStringLiteral(" at offset %1").arg(decoded.error.offset);
    _debug(endpoint, QStringLiteral("Falha ao decodificar JSON: ") + reason);
    throw GatewayFormatError(reason.toStdString());
}

QString ApiHandler::decodeUtf8Strict(const QByteArray &bytes)
{
    std::optional<QString> text = strictUtf8(bytes);
    if (!text)
        throw GatewayFormatError("the answer is not valid UTF-8");
    // Moves the string out of the optional instead of copying a possibly large body.
    return *std::move(text);
}

void ApiHandler::_debug(const QString &endpoint, const QString &text)
{
    // noquote() prints the text without quotation marks and escapes. Callers build their text
    // before this call, so that cost remains even when the category is off.
    qCDebug(lcApi).noquote() << QStringLiteral("[API][") + endpoint + QStringLiteral("] ") + text;
}

} // namespace telvora
