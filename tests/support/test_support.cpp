#include "support/test_support.hpp"

#include "vantor/build_settings.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace vantor::test {

namespace fs = std::filesystem;

void RecordingEventSink::emit(std::string_view event, Reply payload) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), std::move(payload));
}

std::vector<std::pair<std::string, Reply>> RecordingEventSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void RecordingEventSink::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vantor-test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedDataHome::ScopedDataHome()
    : data_("XDG_DATA_HOME", (dir_.path() / "data").string()), cache_("XDG_CACHE_HOME", (dir_.path() / "cache").string()) {}

fs::path ScopedDataHome::data_dir() const { return dir_.path() / "data" / std::string(settings::kAppId); }

fs::path source_dir() {
  const char* dir = std::getenv("VANTOR_SOURCE_DIR");
  if (dir == nullptr) throw std::runtime_error("VANTOR_SOURCE_DIR is not set (run the suite through ctest)");
  return dir;
}

fs::path build_dir() {
  const char* dir = std::getenv("VANTOR_BUILD_DIR");
  if (dir == nullptr) throw std::runtime_error("VANTOR_BUILD_DIR is not set (run the suite through ctest)");
  return dir;
}

fs::path test_ca_file() { return build_dir() / "test-ca" / "ca.pem"; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::pair<int, std::string> run_process(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

Services::Services(const std::vector<std::string>& specs, const json& options) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> argv = {"node", (source_dir() / "tests/services/serve.mjs").string(), "--ca-dir",
                                   (build_dir() / "test-ca").string(), "--options", options.dump()};
  argv.insert(argv.end(), specs.begin(), specs.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "node", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start node");
  pid_ = pid;
  stdin_fd_ = in[1];
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  json ready = json::parse(line, nullptr, false);
  if (!ready.is_object() || !ready.value("ready", false)) throw std::runtime_error("test services did not start: " + line);
  for (auto& [name, info] : ready["services"].items()) {
    services_[name] = {info["port"].get<int>(), info["url"].get<std::string>()};
  }
}

Services::~Services() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string Services::url(const std::string& service) const { return services_.at(service).second; }

int Services::port(const std::string& service) const { return services_.at(service).first; }

}  // namespace vantor::test
