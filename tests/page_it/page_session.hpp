#pragma once
// The suite's one run of the real program and its loopback stand-ins on the test build's ports.
// The program gets its own data, cache and home directories and trusts the loopback CA; it runs
// under a small wrapper that records its exit status. Tests share the run: each one puts the
// stand-ins (and the page's caches it touches) back into a known state itself.

#include "e2e/webdriver_client.hpp"
#include "lib/json.hpp"
#include "support/test_support.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor::page_it {

class PageRun {
 public:
  // The running program, started (with the stand-ins) on first use, and again if a test closed it.
  static PageRun& get();
  // Ends the program and the stand-ins (the suite's end).
  static void shut_down();

  e2e::LauncherSession& session() { return *session_; }

  // Runs an async function body in the page with `h` bound to the page's test hooks and
  // `outcome(promise)` answering {ok: true, value} or {ok: false, name, code, message, detail}.
  json page(const std::string& body, const json& args = json::array());

  // The stand-ins: "maker", "identity", "xboxlive", "xsts", "minecraft", "linked" (plain HTTP on a
  // dynamic port), "modrinth", "curseforge", "echo" (dynamic port, an address off the allow list).
  std::string url(const std::string& service) const;
  const test::Services& stand_ins() const { return *services_; }

  // The exit status the program's wrapper recorded, once it has ended.
  std::optional<int> exit_status() const;
  // The program ended by itself (through its window): the next get() starts a new run.
  void forget_ended_program();

 private:
  PageRun() = default;
  void start_program();

  std::unique_ptr<test::TempDir> home_;
  std::unique_ptr<test::Services> services_;
  std::unique_ptr<e2e::LauncherSession> session_;
  std::filesystem::path status_file_;
};

// Control and logs of the stand-ins, through plain HTTPS from the test (not through the program).
json stand_in_call(const std::string& service, const std::string& method, const std::string& path,
                   const json& body = nullptr);
json requests(const std::string& service);  // the request log: [{method, url, headers, body}]
void clear_requests(const std::string& service);
void scenario(const std::string& service, const std::string& name, json params = json::object());
void reset(const std::string& service);

// Prints the request logs of the named stand-ins when the test has failed by the end of the scope.
class LogsOnFailure {
 public:
  explicit LogsOnFailure(std::vector<std::string> services) : services_(std::move(services)) {}
  ~LogsOnFailure();
  LogsOnFailure(const LogsOnFailure&) = delete;
  LogsOnFailure& operator=(const LogsOnFailure&) = delete;

 private:
  std::vector<std::string> services_;
};

// Helpers over one request log.
std::vector<json> requests_to(const json& log, const std::string& method, const std::string& path_prefix);
std::string header(const json& request, const std::string& name);  // "" when absent
bool has_header(const json& request, const std::string& name);
std::string path_of(const json& request);                            // url without its query
json query_of(const json& request);                                  // {name: decoded value}
json body_json(const json& request);                                 // the body parsed (null when not JSON)
json form_of(const json& request);                                   // a form body as {name: value}

}  // namespace vantor::page_it
