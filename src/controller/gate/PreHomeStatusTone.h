#pragma once

#include <QObject>
#include <QQmlEngine>

namespace telvora::PreHomeStatusTone {
Q_NAMESPACE
QML_ELEMENT

// The tones of the pre-home status card, in this order.
enum Tone {
    Loading,
    Success,
    Error,
};
Q_ENUM_NS(Tone)

} // namespace telvora::PreHomeStatusTone
