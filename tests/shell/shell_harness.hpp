#pragma once
// One window shell per test binary, built in-process from the program's real configuration (the
// real embedded page), with a test invoke handler that adds a task command and an event burst
// in front of the program's dispatcher. Tests run script in the page and drive the main loop.

#include "lib/json.hpp"
#include "shell/application.hpp"
#include "shell/window.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace vantor::test {

class ShellHarness {
 public:
  // Builds the application and its window once, and waits for the page to be ready.
  static ShellHarness& get();

  shell::App& app() { return *app_; }
  shell::MainWindow& window() { return *app_->window("main"); }

  // Runs an async function body in the page; `input` is available there as the parsed `input`.
  // Answers the JSON value it resolved with (undefined becomes null); throws when it has not within
  // `limit`, and the script's answer, when it comes later, is dropped.
  json run(const std::string& body, const json& input = nullptr, std::chrono::seconds limit = std::chrono::seconds(30));

  // Calls a command through the page's bridge: {"ok": value} or {"err": text}.
  json invoke(const std::string& command, const json& args = json::object());

  // Turns the main loop until `done` holds; false when it did not within `limit` (a guard against
  // hanging, not a timing check).
  bool turn_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

 private:
  ShellHarness() = default;
  shell::App* app_ = nullptr;
};

}  // namespace vantor::test
