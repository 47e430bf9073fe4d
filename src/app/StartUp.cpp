#include "app/StartUp.h"

#include <QGuiApplication>

namespace telvora {

int runApplication(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    return 0;
}

} // namespace telvora
