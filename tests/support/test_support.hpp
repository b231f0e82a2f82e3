#pragma once
// Shared helpers of the native test suites.

#include "lib/command.hpp"
#include "lib/json.hpp"
#include "lib/result.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantor::test {

// How many times longer a wait on the program may take where a sanitizer slows it down: waits are
// guards, not timing checks. ThreadSanitizer slows it down most.
#if VANTOR_SANITIZE_THREAD
inline constexpr int kSanitizerSlowdown = 5;
#elif VANTOR_SANITIZE_ADDRESS
inline constexpr int kSanitizerSlowdown = 3;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

// Records every event instead of delivering it; payloads handed over as JSON text are kept as that
// text too, in emission order.
class RecordingEventSink : public EventSink {
 public:
  void emit(std::string_view event, Reply payload) override;
  void emit_texts(std::string_view event, EventTexts payloads) override;
  std::vector<std::pair<std::string, Reply>> events() const;
  std::vector<std::string> texts() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Reply>> events_;
  std::vector<std::string> texts_;
};

inline constexpr struct WithManagedStates {
} with_managed_states;

// A command context with a recording sink and its own managed states (the program's, registered
// when built with `with_managed_states`).
struct TestContext {
  TestContext() = default;
  explicit TestContext(WithManagedStates);

  Result<Reply> call(std::string_view command, const json& payload = json::object());

  RecordingEventSink events;
  ManagedStates states;
  CommandContext ctx{events, states};
};

// A fresh directory removed at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Points XDG_DATA_HOME and XDG_CACHE_HOME into a fresh temporary directory for the scope.
class ScopedDataHome {
 public:
  ScopedDataHome();
  const std::filesystem::path& root() const { return dir_.path(); }
  // The app data directory under it.
  std::filesystem::path data_dir() const;

 private:
  TempDir dir_;
  ScopedEnv data_;
  ScopedEnv cache_;
};

// A fresh data home with the instance directory <data dir>/instances/<id> made in it: the game
// starts only in an instance directory of the launcher.
class ScopedInstanceDir {
 public:
  explicit ScopedInstanceDir(const std::string& id = "test-instance");
  const std::filesystem::path& path() const { return path_; }
  // Another instance directory of the same data home, made.
  std::filesystem::path sibling(const std::string& id) const;
  const ScopedDataHome& home() const { return home_; }

 private:
  ScopedDataHome home_;
  std::filesystem::path path_;
};

// The environment of a program run with its own files under `root`: HOME, XDG_DATA_HOME and
// XDG_CACHE_HOME pointing at fresh directories root/home, root/data and root/cache.
std::map<std::string, std::string> own_home_env(const std::filesystem::path& root);

std::filesystem::path source_dir();  // the repository (VANTOR_SOURCE_DIR)
std::filesystem::path build_dir();   // the build directory (VANTOR_BUILD_DIR)

// The CA every loopback stand-in uses; the test main exports it as SSL_CERT_FILE.
std::filesystem::path test_ca_file();

// Loopback stand-ins started with tests/services/serve.mjs, stopped with the object.
class Services {
 public:
  // specs: "<service>[:port][:http]"; options: JSON handed to every stand-in.
  explicit Services(const std::vector<std::string>& specs, const json& options = json::object());
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  std::string url(const std::string& service) const;  // "https://127.0.0.1:N" or "http://localhost:N"
  int port(const std::string& service) const;

  // Control and request logs of one stand-in, as stand_in_call does at its url.
  json call(const std::string& service, const std::string& method, const std::string& path,
            const json& body = nullptr) const;
  json requests(const std::string& service) const;  // the request log: [{method, url, headers, body}]
  void clear_requests(const std::string& service) const;
  void scenario(const std::string& service, const std::string& name, json params = json::object()) const;

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::map<std::string, std::pair<int, std::string>> services_;
};

// A control call to the stand-in at `origin` through the native client, outside the program under
// test; throws unless it answers 2xx. Answers the body as JSON (null when it is not JSON).
json stand_in_call(const std::string& origin, const std::string& method, const std::string& path,
                   const json& body = nullptr);

// The urls (path and query) of a request log, oldest first.
std::vector<std::string> request_urls(const json& log);

// Polls `condition` until it holds, for at most `limit`; answers whether it held. A guard against
// hanging on something that happens asynchronously, not a timing check.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

// A loopback port bound for the object's lifetime and never listening: connections are refused.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port nothing listens on at the moment of the call.
int free_port();

// A recording stand-in for xdg-open on PATH for the scope: each start appends its arguments to a
// log, one line per argument, then a separator.
class FakeXdgOpen {
 public:
  FakeXdgOpen();
  std::filesystem::path log() const { return dir_.path() / "calls.log"; }
  // The arguments of the first call, once it has finished ({"(no call)"} when none came).
  std::vector<std::string> wait_first_call() const;

 private:
  TempDir dir_;
  ScopedEnv path_;
};

// Runs a command (no shell) and answers its exit status and standard output.
std::pair<int, std::string> run_process(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Writes `text` as a program its owner may run.
void write_script(const std::filesystem::path& path, std::string_view text);

}  // namespace vantor::test
