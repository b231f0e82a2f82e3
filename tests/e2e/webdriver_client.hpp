#pragma once
// Drives the real launcher through WebKitWebDriver: starts the driver, which starts the program
// (with automation allowed through the environment, never the command line), then runs script in
// the page, calls commands through the page's real bridge, reads the page and takes screenshots.
// Every request has a time-out: a session that cannot start never answers by itself.

#include "lib/json.hpp"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantor::e2e {

// The answer of a command called through the page's bridge: the resolved value or the rejection.
struct InvokeOutcome {
  bool ok = false;
  json value;         // ok
  std::string error;  // !ok: the rejection text
};

class LauncherSession {
 public:
  struct Options {
    std::string binary;                       // default: $VANTOR_LAUNCHER
    std::vector<std::string> args;            // after the program path (a deep link, say)
    std::map<std::string, std::string> env;   // extra variables for the program
    std::chrono::seconds start_timeout{60};
    std::chrono::seconds script_timeout{30};
  };

  // Starts the driver and a session; throws std::runtime_error when either fails in time.
  static std::unique_ptr<LauncherSession> start(Options options);
  static std::unique_ptr<LauncherSession> start() { return start(Options{}); }
  ~LauncherSession();  // ends the session (the program exits) and the driver

  LauncherSession(const LauncherSession&) = delete;
  LauncherSession& operator=(const LauncherSession&) = delete;

  // Runs a function body in the page and answers its return value (a promise is awaited).
  json run(const std::string& body, const json& args = json::array());

  // Calls a command or shell facility through window.__VANTOR_SHELL__.
  InvokeOutcome invoke(const std::string& command, const json& args = json::object());

  // Polls `body` (a function body returning a truthy value when done) until it holds or the
  // script time-out passes; answers its last value.
  json wait_for(const std::string& body, std::chrono::milliseconds every = std::chrono::milliseconds(50));

  std::string text(const std::string& css_selector);
  std::string screenshot_png();  // the page as PNG bytes

  // The launcher process the driver started (0 when it cannot be found).
  pid_t launcher_pid() const;
  // Ends the session; the program closes its window and exits.
  void close();

 private:
  LauncherSession() = default;
  json request(const std::string& method, const std::string& path, const json* body, std::chrono::seconds timeout);

  pid_t driver_pid_ = 0;
  int port_ = 0;
  std::string session_;
  std::chrono::seconds script_timeout_{30};
};

}  // namespace vantor::e2e
