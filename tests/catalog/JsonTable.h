#pragma once

#include "model/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QTest>
#include <QVariant>

#include <functional>
#include <optional>

// Helpers for the models' data-driven tables: each row takes a valid answer,
// changes one key (a dotted path reaches one level into an object), and says
// whether the parse fails or which value one field then holds.
namespace telvora::test {

// Marks "remove the key" in a row's value column.
inline QJsonValue absent()
{
    return QJsonValue(QJsonValue::Undefined);
}

inline QJsonObject parseObject(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad fixture JSON: %s", json.constData());
    return doc.object();
}

inline QJsonValue parseValue(const QByteArray &json)
{
    return parseObject("{\"v\":" + json + "}").value(QStringLiteral("v"));
}

inline QJsonObject withValue(QJsonObject base, const QString &path, const QJsonValue &value)
{
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString head = path.left(dot);
        QJsonObject inner = base.value(head).toObject();
        base.insert(head, withValue(inner, path.mid(dot + 1), value));
        return base;
    }
    if (value.isUndefined())
        base.remove(path);
    else
        base.insert(path, value);
    return base;
}

template<typename T>
QVariant opt(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

template<typename M>
using Fields = QMap<QString, std::function<QVariant(const M &)>>;

// Columns: key, value (JSON text, or "-" to remove the key), fails, field, expected.
inline void addMutationColumns()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
}

inline void row(const char *name, const QString &key, const QByteArray &value, const QString &field,
                const QVariant &expected)
{
    QTest::newRow(name) << key << value << false << field << expected;
}

inline void failRow(const char *name, const QString &key, const QByteArray &value)
{
    QTest::newRow(name) << key << value << true << QString() << QVariant();
}

// Applies the current row to `base`, parses with `parse` and checks the row.
template<typename M>
void checkMutation(const QJsonObject &base, const std::function<M(const QJsonObject &)> &parse,
                   const Fields<M> &fields)
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, fails);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    const QJsonObject input = key.isEmpty()
        ? base
        : withValue(base, key, value == "-" ? absent() : parseValue(value));
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ParseError, parse(input));
        return;
    }
    M model;
    try {
        model = parse(input);
    } catch (const ParseError &e) {
        QFAIL(qPrintable(QStringLiteral("unexpected parse error: ") + e.message()));
    }
    QVERIFY2(fields.contains(field), qPrintable(QStringLiteral("no accessor for ") + field));
    const QVariant actual = fields.value(field)(model);
    if (!expected.isValid()) {
        QVERIFY2(!actual.isValid(), qPrintable(QStringLiteral("expected none, got ") + actual.toString()));
        return;
    }
    QVERIFY2(actual.isValid(), "expected a value, got none");
    QCOMPARE(actual, expected);
}

} // namespace telvora::test

namespace telvora::test {
inline QVariant I(qint64 v)
{
    return QVariant::fromValue(v);
}
inline QVariant D(double v)
{
    return QVariant(v);
}
inline QVariant S(const QString &v)
{
    return QVariant(v);
}
inline QVariant B(bool v)
{
    return QVariant(v);
}
inline const QVariant none{};
} // namespace telvora::test
