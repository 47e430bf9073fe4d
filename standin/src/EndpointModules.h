#pragma once

namespace telvora::standin {

class Database;
class Router;

// Registers every backend file's endpoints, one module after the other.
void registerEndpointModules(Router &router, Database &db);

} // namespace telvora::standin
