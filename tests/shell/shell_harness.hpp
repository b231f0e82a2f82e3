#pragma once
// One window shell per test binary, built in-process from the program's real configuration (the
// real embedded page), with a test invoke handler that adds a task command and an event burst
// in front of the program's dispatcher. Tests run script in the page and drive the main loop.

#include "lib/json.hpp"
#include "shell/application.hpp"
#include "shell/window.hpp"
#include "support/test_support.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace vantor::test {

// How long run() and turn_until() wait before they take a script or a condition for hung: a guard,
// not a timing check, so it is generous, and more so where a sanitizer slows the program down.
inline constexpr std::chrono::seconds kHungAfter{60 * kSanitizerSlowdown};

class ShellHarness {
 public:
  // Builds the application and its window once, and waits for the page to be ready.
  static ShellHarness& get();

  shell::App& app() { return *app_; }
  shell::MainWindow& window() { return *app_->window("main"); }

  // Runs an async function body in the page; `input` is available there as the parsed `input`.
  // Answers the JSON value it resolved with (undefined becomes null); throws when it has not within
  // `limit`, and the script's answer, when it comes later, is dropped.
  json run(const std::string& body, const json& input = nullptr, std::chrono::seconds limit = kHungAfter);

  // Calls a command through the page's bridge: {"ok": value} or {"err": text}.
  json invoke(const std::string& command, const json& args = json::object());

  // Turns the main loop until `done` holds; false when it did not within `limit`.
  bool turn_until(const std::function<bool()>& done, std::chrono::seconds limit = kHungAfter);

 private:
  ShellHarness() = default;
  shell::App* app_ = nullptr;
};

}  // namespace vantor::test
