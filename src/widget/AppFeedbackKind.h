#pragma once

#include <QObject>
#include <QQmlEngine>

namespace telvora::AppFeedbackKind {
Q_NAMESPACE
QML_ELEMENT

// The kinds of an inline notice (AppFeedbackMessage), in this order.
enum Kind {
    Success,
    Error,
    Warning,
    Info,
};
Q_ENUM_NS(Kind)

} // namespace telvora::AppFeedbackKind
