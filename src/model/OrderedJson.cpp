/*
 * Builds, edits and serializes JSON values whose objects keep insertion order. A value carries a
 * type tag, and the tag decides which of its fields count; arrays and objects hold further values,
 * so conversion and writing recurse through the tree. Edits to an object go through one insert
 * that keeps keys unique, which lookup and output rely on. Text is written into one shared byte
 * buffer, and equality compares that text, so whatever changes the output also changes what counts
 * as equal.
 */
#include "model/OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace telvora {

OrderedJson::OrderedJson() = default;
OrderedJson::OrderedJson(std::nullptr_t) { }
OrderedJson::OrderedJson(bool value)
    : m_type(Type::Bool)
    , m_bool(value)
{
}
// Without this overload an int argument would be ambiguous between the bool, qint64 and double
// constructors.
OrderedJson::OrderedJson(int value)
    : m_type(Type::Number)
    , m_isInteger(true)
    , m_integer(value)
{
}
OrderedJson::OrderedJson(qint64 value)
    : m_type(Type::Number)
    , m_isInteger(true)
    , m_integer(value)
{
}
OrderedJson::OrderedJson(double value)
    : m_type(Type::Number)
    , m_double(value)
{
}
OrderedJson::OrderedJson(const QString &value)
    : m_type(Type::String)
    , m_string(value)
{
}
// Takes UTF-8 text. Without this overload a string literal would convert to bool and be stored as
// true.
OrderedJson::OrderedJson(const char *value)
    : m_type(Type::String)
    , m_string(QString::fromUtf8(value))
{
}

// Copies the whole tree recursively. Undefined, which Qt returns for a missing key, becomes null
// just like a JSON null.
OrderedJson::OrderedJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    case QJsonValue::Bool:
        m_type = Type::Bool;
        m_bool = value.toBool();
        break;
    case QJsonValue::Double: {
        m_type = Type::Number;
        // A whole number keeps all its digits (a JSON integer beyond 2^53 is
        // held exactly, not through a double); the defaults differ, so only
        // a real integer gives the same answer twice.
        if (const qint64 whole = value.toInteger(0); whole == value.toInteger(1)) {
            // For 3.0 both calls give 3, so it is stored as an integer; for 2.5 they give 0 and 1,
            // so it stays a double.
            m_isInteger = true;
            m_integer = whole;
        } else {
            m_double = value.toDouble();
        }
        break;
    }
    case QJsonValue::String:
        m_type = Type::String;
        m_string = value.toString();
        break;
    case QJsonValue::Array:
        m_type = Type::Array;
        for (const QJsonValue &v : value.toArray())
            m_items.append(OrderedJson(v));
        break;
    case QJsonValue::Object: {
        m_type = Type::Object;
        const QJsonObject o = value.toObject();
        // Appending directly skips the duplicate search of insert; this is sound because a
        // QJsonObject holds each key once.
        for (auto it = o.begin(); it != o.end(); ++it)
            m_members.append({it.key(), OrderedJson(it.value())});
        break;
    }
    }
}

// Goes through insert, so a repeated key keeps its first position and takes the last value: a=1,
// b=2, a=3 gives {"a":3,"b":2}.
OrderedJson OrderedJson::object(std::initializer_list<Member> members)
{
    OrderedJson o;
    o.m_type = Type::Object;
    for (const Member &m : members)
        o.insert(m.first, m.second);
    return o;
}

OrderedJson OrderedJson::array(const QList<OrderedJson> &items)
{
    OrderedJson a;
    a.m_type = Type::Array;
    a.m_items = items;
    return a;
}

// The value must already be an object; Q_ASSERT checks this in debug builds only. The search is
// linear, so filling an object costs quadratic time in its number of keys.
OrderedJson &OrderedJson::insert(const QString &key, const OrderedJson &value)
{
    Q_ASSERT(m_type == Type::Object);
    for (Member &m : m_members) {
        if (m.first == key) {
            m.second = value;
            return *this;
        }
    }
    m_members.append({key, value});
    return *this;
}

// Keys already present here are overwritten in place and keep their position; only new keys go to
// the end. A value that is not an object has no members and adds nothing.
OrderedJson &OrderedJson::append(const OrderedJson &other)
{
    for (const Member &m : other.m_members)
        insert(m.first, m.second);
    return *this;
}

OrderedJson &OrderedJson::push(const OrderedJson &value)
{
    Q_ASSERT(m_type == Type::Array);
    m_items.append(value);
    return *this;
}

QStringList OrderedJson::keys() const
{
    QStringList out;
    for (const Member &m : m_members)
        out.append(m.first);
    return out;
}

// Returns null when the key is absent or this is not an object. The pointer refers into this
// value's own member list, so use it before the object is changed or destroyed.
const OrderedJson *OrderedJson::find(const QString &key) const
{
    for (const Member &m : m_members) {
        if (m.first == key)
            return &m.second;
    }
    return nullptr;
}

// Insertion order is lost here because QJsonObject sorts its keys; use toJson where the order
// matters. Integers are passed on as qint64, so digits beyond 2^53 survive.
QJsonValue OrderedJson::toJsonValue() const
{
    switch (m_type) {
    case Type::Null: return QJsonValue(QJsonValue::Null);
    case Type::Bool: return m_bool;
    case Type::Number: return m_isInteger ? QJsonValue(m_integer) : QJsonValue(m_double);
    case Type::String: return m_string;
    case Type::Array: {
        QJsonArray a;
        for (const OrderedJson &v : m_items)
            a.append(v.toJsonValue());
        return a;
    }
    case Type::Object: {
        QJsonObject o;
        for (const Member &m : m_members)
            o.insert(m.first, m.second.toJsonValue());
        return o;
    }
    }
    return {};
}

namespace {
void writeString(QByteArray &out, const QString &s)
{
    // Qt's writer escapes text correctly; take the string out of a one-element array.
    const QByteArray wrapped = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    // Drops the two brackets: hi is written as ["hi"], 6 bytes, and the 4 bytes from offset 1 are
    // the quoted string.
    out.append(wrapped.constData() + 1, wrapped.size() - 2);
}
} // namespace

// Appends to the caller's buffer without clearing it, so nested values write straight into their
// parent's text.
void OrderedJson::write(QByteArray &out) const
{
    switch (m_type) {
    case Type::Null: out.append("null"); return;
    case Type::Bool: out.append(m_bool ? "true" : "false"); return;
    case Type::Number:
        if (m_isInteger) {
            // Formatted directly from the 64-bit value, never through a double, which would round
            // large identifiers.
            out.append(QByteArray::number(m_integer));
        } else if (!std::isfinite(m_double)) {
            // JSON has no notation for NaN or infinity.
            out.append("null");
        } else {
            const QByteArray wrapped = QJsonDocument(QJsonArray{m_double}).toJson(QJsonDocument::Compact);
            out.append(wrapped.constData() + 1, wrapped.size() - 2);
        }
        return;
    case Type::String: writeString(out, m_string); return;
    case Type::Array:
        out.append('[');
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (i)
                out.append(',');
            m_items[i].write(out);
        }
        out.append(']');
        return;
    case Type::Object:
        out.append('{');
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            if (i)
                out.append(',');
            writeString(out, m_members[i].first);
            out.append(':');
            m_members[i].second.write(out);
        }
        out.append('}');
        return;
    }
}

QByteArray OrderedJson::toJson() const
{
    QByteArray out;
    write(out);
    return out;
}

// Key order matters: {"a":1,"b":2} differs from {"b":2,"a":1}. Values that print alike are equal,
// so a NaN number equals null.
bool OrderedJson::operator==(const OrderedJson &other) const
{
    return toJson() == other.toJson();
}

} // namespace telvora
