#pragma once

#include "core/Failure.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>

namespace telvora {

// A backend answer or stored file that breaks a model's rules. Not an
// ApiException: controllers show its text like any other failure.
class ParseError : public TypedError
{
public:
    explicit ParseError(QString message)
        : TypedError(Failure::Kind::parse, std::move(message))
    {
    }
};

// Reads one JSON object by the parsing conventions shared by every model:
// - text is never coerced: a present optional text must be text (null counts
//   as absent), a required one must be present and text;
// - numbers are read as integer or real; integers are truncated;
// - flags are true only for the JSON value true (anything else is the default);
// - required identifiers and objects fail the parse when missing or mistyped.
// Every failure throws ParseError naming the model and the key.
class JsonReader
{
public:
    JsonReader(const QJsonObject &object, QString model);

    const QJsonObject &object() const { return m_object; }
    bool has(const QString &key) const; // present and not null

    qint64 requiredInt(const QString &key) const;
    std::optional<qint64> optionalInt(const QString &key) const;
    qint64 intOr(const QString &key, qint64 fallback) const;

    double requiredDouble(const QString &key) const;
    std::optional<double> optionalDouble(const QString &key) const;
    double doubleOr(const QString &key, double fallback) const;

    QString requiredString(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    QString stringOr(const QString &key, const QString &fallback = QString()) const;

    // True only when the value is the JSON true; `fallback` when absent or null.
    bool flag(const QString &key, bool fallback = false) const;

    QJsonObject requiredObject(const QString &key) const;
    std::optional<QJsonObject> optionalObject(const QString &key) const;

    // Absent or null: empty. Present: must be an array.
    QJsonArray arrayOr(const QString &key) const;
    QJsonArray requiredArray(const QString &key) const;

    // Each element must be an object; `parse` builds one value from it.
    template<typename T>
    QList<T> objectList(const QString &key, const std::function<T(const QJsonObject &)> &parse) const
    {
        return mapObjects<T>(arrayOr(key), key, parse);
    }
    template<typename T>
    QList<T> requiredObjectList(const QString &key, const std::function<T(const QJsonObject &)> &parse) const
    {
        return mapObjects<T>(requiredArray(key), key, parse);
    }

    // Keys of the format whose values nothing uses: only their types are
    // checked (present texts must be text, present numbers numbers).
    void checkTexts(std::initializer_list<const char *> keys) const;
    void checkNumbers(std::initializer_list<const char *> keys) const;

    [[noreturn]] void fail(const QString &key, const QString &what) const;

    // Converts a JSON number to an integer by truncation; throws when it does
    // not fit in 64 bits.
    qint64 truncate(double value, const QString &key) const;
    static QString typeName(const QJsonValue &value);

private:
    template<typename T>
    QList<T> mapObjects(const QJsonArray &array, const QString &key,
                        const std::function<T(const QJsonObject &)> &parse) const
    {
        QList<T> out;
        out.reserve(array.size());
        for (const QJsonValue &v : array) {
            if (!v.isObject())
                fail(key, QStringLiteral("list element is not an object"));
            out.append(parse(v.toObject()));
        }
        return out;
    }

    QJsonValue present(const QString &key) const; // Undefined when absent or null

    QJsonObject m_object;
    QString m_model;
};

} // namespace telvora
