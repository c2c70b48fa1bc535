#pragma once
// How the parts of the development server plug in: each source file of a module registers
// an installer at static-initialisation time; main() runs every installer on the main
// httplib::Server before it starts listening. The separate signing port runs only the
// installer of the module named "signing". Installers keep shared state in DevServer or
// in statics, never in the call itself, since an installer may run for more than one server.

#include <functional>
#include <string>
#include <vector>

#include <httplib.h>

namespace devserver {

class DevServer;  // shared state and test hooks (devserver.h)

using Installer = std::function<void(httplib::Server&, DevServer&)>;

struct Module {
  std::string name;
  Installer install;
};

std::vector<Module>& modules();

struct ModuleRegistrar {
  ModuleRegistrar(std::string name, Installer install) {
    modules().push_back({std::move(name), std::move(install)});
  }
};

}  // namespace devserver

#define DEVSERVER_MODULE(id, installer) \
  static ::devserver::ModuleRegistrar devserver_module_##id(#id, installer)
