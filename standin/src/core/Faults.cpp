/*
 * Turns a control call's JSON into a Fault and later picks the fault that applies to an incoming
 * request. fromJson() checks the fields in turn and stops at the first unusable one, leaving its
 * message in the error argument. take() searches in the order the faults were added and uses up
 * one of the limited uses of the fault it returns.
 */
#include "core/Faults.h"

#include "core/Router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace telvora::standin {

std::optional<Fault> Fault::fromJson(const QJsonObject &json, QString *error)
{
    Fault f;
    // Absent and null both count as not given: the field keeps its default and the result is true.
    // False means that the error text is set.
    auto text = [&](const char *key, QString *out) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString()) {
            *error = QStringLiteral("%1 deve ser texto.").arg(QLatin1String(key));
            return false;
        }
        *out = v.toString();
        return true;
    };
    auto whole = [&](const char *key, int min, int max, std::optional<int> *out) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        const double d = v.toDouble(-1);
        // The trunc comparison refuses fractions: 2.5 fails where 2 and 2.0 pass. The range check
        // also keeps the int cast below from overflowing.
        if (!v.isDouble() || d < min || d > max || d != std::trunc(d)) {
            *error = QStringLiteral("%1 deve ser um inteiro entre %2 e %3.")
                         .arg(QLatin1String(key))
                         .arg(min)
                         .arg(max);
            return false;
        }
        *out = int(d);
        return true;
    };

    if (!text("file", &f.file) || !text("endpoint", &f.endpoint) || !text("path", &f.path))
        return std::nullopt;
    if (f.file.isEmpty() && f.path.isEmpty()) {
        *error = QStringLiteral("Informe file (e endpoint) ou path.");
        return std::nullopt;
    }
    std::optional<int> delay, status, times;
    if (!whole("delay_ms", 0, 600000, &delay) || !whole("status", 100, 599, &status)
        || !whole("times", 0, 1000000, &times))
        return std::nullopt;
    f.delayMs = delay.value_or(0);
    f.status = status;
    f.times = times.value_or(0);

    const QJsonValue body = json.value(QStringLiteral("body"));
    const QJsonValue body64 = json.value(QStringLiteral("body_base64"));
    // body_base64 wins when both keys are given, and body is then not looked at. It serves bytes
    // that JSON text cannot carry.
    if (!body64.isUndefined() && !body64.isNull()) {
        if (!body64.isString()) {
            *error = QStringLiteral("body_base64 deve ser texto.");
            return std::nullopt;
        }
        const auto decoded = QByteArray::fromBase64Encoding(body64.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            *error = QStringLiteral("body_base64 invalido.");
            return std::nullopt;
        }
        f.body = *decoded;
    } else if (body.isString()) {
        f.body = body.toString().toUtf8();
    } else if (body.isObject()) {
        f.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    } else if (body.isArray()) {
        f.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    } else if (!body.isUndefined() && !body.isNull()) {
        // A bare number or boolean: its JSON text.
        const QByteArray wrapped = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact);
        // QJsonDocument holds only arrays and objects, so the value is wrapped and the brackets
        // are cut off again: true becomes [true], and the 4 characters from index 1 give true.
        f.body = wrapped.mid(1, wrapped.size() - 2);
    }

    const QJsonValue drop = json.value(QStringLiteral("drop"));
    if (!drop.isUndefined() && !drop.isNull() && !drop.isBool()) {
        *error = QStringLiteral("drop deve ser verdadeiro ou falso.");
        return std::nullopt;
    }
    f.drop = drop.toBool(false);
    return f;
}

std::optional<Fault> Faults::take(const HttpRequest &request)
{
    if (m_faults.isEmpty())
        return std::nullopt;
    QString file, endpoint;
    const bool gateway = Router::gatewayKey(request, &file, &endpoint);
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault &f = m_faults[i];
        // On a gateway request, a fault with a file is judged by file and endpoint alone, even if
        // it also has a path. Other combinations compare the exact path, and an empty one matches
        // nothing.
        const bool matches = gateway && !f.file.isEmpty()
            ? f.file == file && (f.endpoint.isEmpty() || f.endpoint == endpoint)
            : !f.path.isEmpty() && f.path == request.path;
        if (!matches)
            continue;
        // Copied first, because f refers into the list and removeAt() would leave it dangling.
        const Fault hit = f;
        // With times 2 the first hit leaves 1 and the second reaches 0 and removes the fault. A
        // fault that starts at 0 skips the countdown and stays, hiding later ones that match the
        // same requests.
        if (f.times > 0 && --f.times == 0)
            m_faults.removeAt(i);
        return hit;
    }
    return std::nullopt;
}

} // namespace telvora::standin
