#pragma once

#include <QString>
#include <QStringList>

namespace telvora::standin {

class Router;

// The update server beside the backend: the client's update manifest at
// /telvora_updates/update.json and the installer it names, with its digest.
// The manifest follows one scenario for the whole run, chosen on the
// command line (--update-scenario):
//   none      the running version is the latest
//   optional  0.9.0 offered, optional
//   critical  0.9.0 required (the minimum supported version is above 0.8.0)
//   broken    a manifest that is not JSON
//   stalled   the head and a few bytes, then nothing for five minutes
// The installer (/telvora_updates/Telvora_Setup_0.9.0.exe) is 6 MiB of fixed
// bytes, sent with a pause of 2 s half-way so that its progress can be seen.
void registerUpdateRoutes(Router &router, const QString &scenario);

// The names --update-scenario accepts.
QStringList updateScenarios();

} // namespace telvora::standin
