#include "platform/cast/DefaultCastLibrary.h"

#include "platform/cast/chromecast/ChromecastDiscoveryProvider.h"
#include "platform/cast/chromecast/ChromecastSession.h"
#include "platform/cast/dlna/SsdpDiscoveryProvider.h"

namespace telvora::cast {

CastLibraryService *createDefaultCastLibrary(QObject *parent)
{
    // Chromecast first, then DLNA; a device id found by both is listed once.
    // AirPlay has no discovery: no AirPlay device is ever listed.
    auto *library = new CastLibraryService(
        {new ChromecastDiscoveryProvider(), new dlna::SsdpDiscoveryProvider()}, parent);
    library->setChromecastSessionFactory([](const CastDevice &device, QObject *owner) -> CastSession * {
        return new ChromecastSession(device, owner);
    });
    return library;
}

} // namespace telvora::cast
