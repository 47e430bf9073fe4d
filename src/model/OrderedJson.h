#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>

namespace telvora {

// A JSON value whose objects keep the order in which their keys were added.
// QJsonObject sorts its keys; request bodies (endpoint first) and stored files
// (fields in model order) need them as written.
class OrderedJson
{
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<QString, OrderedJson>;

    OrderedJson(); // null
    OrderedJson(std::nullptr_t);
    OrderedJson(bool value);
    OrderedJson(int value);
    OrderedJson(qint64 value);
    OrderedJson(double value);
    OrderedJson(const QString &value);
    OrderedJson(const char *value);
    // Converts a QJsonValue; nested QJsonObjects keep their (sorted) order.
    OrderedJson(const QJsonValue &value);

    static OrderedJson object(std::initializer_list<Member> members = {});
    static OrderedJson array(const QList<OrderedJson> &items = {});

    Type type() const { return m_type; }
    bool isObject() const { return m_type == Type::Object; }
    bool isArray() const { return m_type == Type::Array; }
    bool isNull() const { return m_type == Type::Null; }

    // Object: appends the key, or replaces its value in place when present.
    OrderedJson &insert(const QString &key, const OrderedJson &value);
    // Object: appends every member of `other` in its order.
    OrderedJson &append(const OrderedJson &other);
    // Array: appends one element.
    OrderedJson &push(const OrderedJson &value);

    const QList<Member> &members() const { return m_members; }
    const QList<OrderedJson> &items() const { return m_items; }
    QStringList keys() const;
    const OrderedJson *find(const QString &key) const;

    QJsonValue toJsonValue() const;
    // Compact UTF-8 JSON text.
    QByteArray toJson() const;

    bool operator==(const OrderedJson &other) const;

private:
    void write(QByteArray &out) const;

    Type m_type = Type::Null;
    bool m_bool = false;
    bool m_isInteger = false;
    qint64 m_integer = 0;
    double m_double = 0;
    QString m_string;
    QList<OrderedJson> m_items;
    QList<Member> m_members;
};

} // namespace telvora
