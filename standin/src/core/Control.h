#pragma once

#include <QJsonObject>

namespace telvora::standin {

class Database;
class Faults;
class Router;
struct HttpRequest;

// The test-only control calls under /__standin/ (registered only with
// --enable-faults): add a fault, clear them all, expire an account's tokens,
// read an account's pending e-mail code, move the clock forward. The
// simulated Trakt registers its own beside them (trakt/TraktEndpoints.h).
void registerControlEndpoints(Router &router, Faults &faults, Database &db);

// A control call's body: a JSON object, or empty; anything else is refused
// with 400.
QJsonObject controlBody(const HttpRequest &request);

} // namespace telvora::standin
