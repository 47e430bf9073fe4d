#pragma once

#include <QVariant>

#include <optional>

namespace telvora {

// How the models hand an "or none" field to QML: the value, or an invalid
// QVariant (undefined in QML) when there is none.
template<typename T>
QVariant optionalVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// And back, for what QML hands over: the value when the QVariant holds a T
// (exactly that type, no conversion), else none.
template<typename T>
std::optional<T> variantValue(const QVariant &value)
{
    if (!value.isValid() || value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

} // namespace telvora
