#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace telvora {

// "Wait until the frame being drawn has finished", for logic that must let a
// screen show its current state first. A view provides the one for its
// window (WindowFrameWait); tests provide their own.
class FrameWait : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A frame wait is provided by a view or a test")

public:
    using QObject::QObject;

    // Completes once the frame is done, or early when `owner` is destroyed.
    virtual QCoro::Task<> frameFinished(QObject *owner) = 0;
};

} // namespace telvora
