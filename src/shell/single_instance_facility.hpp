#pragma once
// Single instance over the D-Bus session bus. The first process owns the name
// "<application id>.SingleInstance" and serves "org.SingleInstance.DBus" at the path made from it;
// a later start hands its arguments and working directory to the owner with "ExecuteCallback"
// and exits with status 0 before it has any window.

#include "shell/facility.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vantor::shell {

class App;

using SecondInstanceCallback = void (*)(App& app, std::vector<std::string> argv, std::string cwd);

struct SingleInstanceNames {
  std::string bus_name;     // "<id>.SingleInstance"
  std::string object_path;  // "/" + bus name, "." -> "/", "-" -> "_"
};

SingleInstanceNames single_instance_names(std::string_view app_id);

// A second start hands over the process's arguments (program path first) as the shell recorded them.
std::unique_ptr<Facility> make_single_instance_facility(SecondInstanceCallback callback);

}  // namespace vantor::shell
