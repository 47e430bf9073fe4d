#pragma once

#include "core/TextLimits.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The text limits of text_limits (core/TextLimits.h) for the fields'
// `maximumLength`, so that typing stops where the controller would cut.
class InputLimits : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int search READ search CONSTANT)
    Q_PROPERTY(int login READ login CONSTANT)
    Q_PROPERTY(int email READ email CONSTANT)
    Q_PROPERTY(int name READ name CONSTANT)
    Q_PROPERTY(int password READ password CONSTANT)
    Q_PROPERTY(int traktUser READ traktUser CONSTANT)
    Q_PROPERTY(int link READ link CONSTANT)

public:
    using QObject::QObject;

    static int search() { return int(text_limits::search); }
    static int login() { return int(text_limits::login); }
    static int email() { return int(text_limits::email); }
    static int name() { return int(text_limits::name); }
    static int password() { return int(text_limits::password); }
    static int traktUser() { return int(text_limits::traktUser); }
    static int link() { return int(text_limits::link); }
};

} // namespace telvora
