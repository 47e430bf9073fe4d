/*
 * Reads typed values out of a JSON object and throws ParseError when one does not fit. Every
 * lookup goes through present(), which treats a null value like a missing key. From there the
 * required readers throw on absence, the optional ones return nullopt, and the "Or" ones return a
 * fallback or an empty list. A value of the wrong type throws in all of them, except in flag().
 * Integers are read as doubles first and then cut by truncate().
 */
#include "model/JsonReader.h"

#include <cmath>

namespace telvora {

JsonReader::JsonReader(const QJsonObject &object, QString model)
    : m_object(object)
    , m_model(std::move(model))
{
}

// Undefined is the one sign of absence for the readers below, so they need no separate test for
// null.
QJsonValue JsonReader::present(const QString &key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->isNull())
        return QJsonValue(QJsonValue::Undefined);
    return *it;
}

bool JsonReader::has(const QString &key) const
{
    return !present(key).isUndefined();
}

void JsonReader::fail(const QString &key, const QString &what) const
{
    // The three texts go in with a single arg() call, so a percent mark inside a key is not taken
    // for a placeholder. A missing account id reads "Dados invalidos em AccountModel.id: required
    // number missing".
    throw ParseError(QStringLiteral("Dados invalidos em %1.%2: %3").arg(m_model, key, what));
}

qint64 JsonReader::truncate(double value, const QString &key) const
{
    // 2^63 is exactly representable; anything at or past it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
    const double t = std::trunc(value);
    // Must come before the cast, which is undefined for values that do not fit. The lower test is
    // strict because -2^63 itself is a valid qint64, while +2^63 is one too many.
    if (!std::isfinite(t) || t >= limit || t < -limit)
        fail(key, QStringLiteral("numero fora do intervalo"));
    return static_cast<qint64>(t);
}

// Names the type for error messages. The readers here rule out absent values first, so they never
// pass Null or Undefined.
QString JsonReader::typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}

double JsonReader::requiredDouble(const QString &key) const
{
    const QJsonValue v = present(key);
    // Absence is tested before the type, so that a missing key is reported as missing and not as a
    // wrong type. fail() always throws, so the code after it can rely on the value.
    if (v.isUndefined())
        fail(key, QStringLiteral("required number missing"));
    if (!v.isDouble())
        fail(key, QStringLiteral("expected number, got %1").arg(typeName(v)));
    return v.toDouble();
}

std::optional<double> JsonReader::optionalDouble(const QString &key) const
{
    const QJsonValue v = present(key);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isDouble())
        fail(key, QStringLiteral("expected number, got %1").arg(typeName(v)));
    return v.toDouble();
}

// Called for the exception alone; the values read are dropped. A missing or null key passes, and
// the first key holding something other than text throws.
void JsonReader::checkTexts(std::initializer_list<const char *> keys) const
{
    for (const char *key : keys)
        optionalString(QString::fromLatin1(key));
}

// The same check for numbers. It does not call truncate(), so a number too large for qint64 passes
// here.
void JsonReader::checkNumbers(std::initializer_list<const char *> keys) const
{
    for (const char *key : keys)
        optionalDouble(QString::fromLatin1(key));
}

double JsonReader::doubleOr(const QString &key, double fallback) const
{
    // The fallback covers absence only; text in place of a number still throws.
    return optionalDouble(key).value_or(fallback);
}

qint64 JsonReader::requiredInt(const QString &key) const
{
    // Accepts a number with a fraction and cuts it, so 7.5 reads as 7.
    return truncate(requiredDouble(key), key);
}

std::optional<qint64> JsonReader::optionalInt(const QString &key) const
{
    const auto d = optionalDouble(key);
    if (!d)
        return std::nullopt;
    // Can still throw for a number that is present but out of range.
    return truncate(*d, key);
}

qint64 JsonReader::intOr(const QString &key, qint64 fallback) const
{
    return optionalInt(key).value_or(fallback);
}

QString JsonReader::requiredString(const QString &key) const
{
    const QJsonValue v = present(key);
    if (v.isUndefined())
        fail(key, QStringLiteral("required text missing"));
    if (!v.isString())
        fail(key, QStringLiteral("expected text, got %1").arg(typeName(v)));
    return v.toString();
}

std::optional<QString> JsonReader::optionalString(const QString &key) const
{
    const QJsonValue v = present(key);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        fail(key, QStringLiteral("expected text, got %1").arg(typeName(v)));
    // Empty text is a value, not an absence, so stringOr() returns it in place of the fallback.
    return v.toString();
}

QString JsonReader::stringOr(const QString &key, const QString &fallback) const
{
    return optionalString(key).value_or(fallback);
}

bool JsonReader::flag(const QString &key, bool fallback) const
{
    const QJsonValue v = present(key);
    if (v.isUndefined())
        return fallback;
    // Does not throw on a wrong type: the number 1 or the text "true" gives false, even when the
    // fallback is true.
    return v.isBool() && v.toBool();
}

QJsonObject JsonReader::requiredObject(const QString &key) const
{
    const QJsonValue v = present(key);
    if (v.isUndefined())
        fail(key, QStringLiteral("required object missing"));
    if (!v.isObject())
        fail(key, QStringLiteral("expected object, got %1").arg(typeName(v)));
    return v.toObject();
}

// Lets a caller tell no object from an empty one, which comes back as a set optional.
std::optional<QJsonObject> JsonReader::optionalObject(const QString &key) const
{
    const QJsonValue v = present(key);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isObject())
        fail(key, QStringLiteral("expected object, got %1").arg(typeName(v)));
    return v.toObject();
}

QJsonArray JsonReader::arrayOr(const QString &key) const
{
    const QJsonValue v = present(key);
    // A missing list and an empty one look the same to the caller; requiredArray() tells them
    // apart.
    if (v.isUndefined())
        return {};
    if (!v.isArray())
        fail(key, QStringLiteral("expected list, got %1").arg(typeName(v)));
    return v.toArray();
}

QJsonArray JsonReader::requiredArray(const QString &key) const
{
    const QJsonValue v = present(key);
    if (v.isUndefined())
        fail(key, QStringLiteral("required list missing"));
    if (!v.isArray())
        fail(key, QStringLiteral("expected list, got %1").arg(typeName(v)));
    // An empty list is accepted; only absence or another type throws.
    return v.toArray();
}

} // namespace telvora
