#pragma once
// Shared helpers of the native test suites.

#include "lib/command.hpp"
#include "lib/json.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantor::test {

// Records every event instead of delivering it.
class RecordingEventSink : public EventSink {
 public:
  void emit(std::string_view event, Reply payload) override;
  std::vector<std::pair<std::string, Reply>> events() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Reply>> events_;
};

// A command context with a recording sink and its own managed states.
struct TestContext {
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

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::map<std::string, std::pair<int, std::string>> services_;
};

// Runs a command (no shell) and answers its exit status and standard output.
std::pair<int, std::string> run_process(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vantor::test
