#pragma once

#include <QObject>
#include <QQmlEngine>

namespace telvora::PopularCardSize {
Q_NAMESPACE
QML_ELEMENT

// The three sizes of the popular screen's cards, in this order.
enum Size {
    Large,
    Medium,
    Small,
};
Q_ENUM_NS(Size)

} // namespace telvora::PopularCardSize
