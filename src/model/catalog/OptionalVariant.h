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

} // namespace telvora
