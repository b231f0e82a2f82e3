// The real program against hostile loopback answers: an endless answer fails every page reader,
// and the updater's own read of its manifest, at its bound without the program's memory following
// it, the page reaches the network only through the shell's fetch, and an update is installed only
// as the version its signature names.

#include "e2e/webdriver_client.hpp"
#include "shell/http_base64.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

namespace vantor::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = 1 << 20;

// The maker's update downloads on the service's test port (the page's directory is not there:
// it stays empty), and a linked server on this machine that floods.
struct World {
  // The files directory has to exist before publish() writes the update into it.
  World() { fs::create_directories(updates.path() / "files"); }
  test::TempDir updates;
  test::TempDir home;
  // APPIMAGE points at this file; an installed update replaces its contents.
  fs::path appimage = home.path() / "Vantor_Launcher-x86_64.AppImage";
  // The servers are members, so they are up before world() launches the program against them.
  test::Services services{{"update_server:27100", "fetch_probe:0:http"},
                         {{"updateRoot", updates.path().string()}, {"bombs", {"br:83886080"}}}};
  std::unique_ptr<e2e::LauncherSession> session;
};

World& world() {
  static World* started = [] {
    auto* w = new World();
    test::write_file(w->appimage, "#!/bin/sh\necho old launcher\n");
    fs::permissions(w->appimage, fs::perms::owner_all);
    e2e::LauncherSession::Options options;
    options.env = test::own_home_env(w->home.path());
    options.env["SSL_CERT_FILE"] = test::test_ca_file().string();
    options.env["APPIMAGE"] = w->appimage.string();
    options.start_timeout *= test::kSanitizerSlowdown;
    options.script_timeout *= test::kSanitizerSlowdown;
    w->session = e2e::LauncherSession::start(options);
    // Ready once the root window is drawn and the page's test hooks exist.
    w->session->wait_for("return document.querySelector('#root .lw-win') !== null && !!window.__vantorTestHooks;");
    return w;
  }();
  return *started;
}

class ProgramEnvironment : public testing::Environment {
 public:
  // Ends the program after all tests, while the World and its servers still run.
  void TearDown() override { world().session.reset(); }
};
// Registered during static initialisation, so gtest runs its TearDown after the last test.
[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ProgramEnvironment);

// Runs an async function body in the page, `h` bound to its test hooks; answers {ok, value} or
// {ok: false, message}.
json page(const std::string& body, const json& args = json::array()) {
  return world().session->run(
      "return (async function () { const h = window.__vantorTestHooks;"
      " try { return { ok: true, value: await (async () => {" + body + "\n})() ?? null }; }"
      " catch (e) { return { ok: false, message: String(e && e.message !== undefined ? e.message : e) }; } })"
      ".apply(null, arguments);",
      args);
}

// A "Vm…:" line of the process's status, in KiB.
std::int64_t status_kib(pid_t pid, std::string_view field) {
  // Reads /proc/<pid>/status line by line.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon check keeps "VmRSS" from matching a longer field with that prefix, and stoll skips
    // the leading spaces and stops before " kB". It answers -1 when the field or the process is
    // missing.
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stoll(line.substr(field.size() + 1));
    }
  }
  return -1;
}

std::int64_t resident_kib(pid_t pid) { return status_kib(pid, "VmRSS"); }

std::string process_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close_paren = line.rfind(')');
  char state = 0;
  int ppid = 0;
  // The name in parentheses may hold spaces or ')', so parsing starts after the last ')', where
  // the state and then the parent pid follow. It answers 0 on failure, which ends a walk up the
  // tree.
  if (close_paren == std::string::npos || std::sscanf(line.c_str() + close_paren + 1, " %c %d", &state, &ppid) != 2) return 0;
  return ppid;
}

// The program's web process: a descendant of the program named after WebKit's web process.
pid_t web_process(pid_t program) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    pid_t pid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
    // comm is cut to 15 characters, hence the shortened prefix. Non-numeric /proc entries parse to
    // 0 and are skipped.
    if (pid <= 0 || !process_name(pid).starts_with("WebKitWebProces")) continue;
    // Walks up the parents until pid 1 or a failed read, so a web process of another program is
    // not taken.
    for (pid_t up = parent_of(pid); up > 1; up = parent_of(up)) {
      if (up == program) return pid;
    }
  }
  return 0;
}

// A snapshot at construction. Members are initialised in order, so `web` is found from the
// `program` set just before; a missing process reads as -1 KiB.
struct Memory {
  pid_t program = world().session->launcher_pid();
  pid_t web = web_process(program);
  std::int64_t program_kib = resident_kib(program);
  std::int64_t web_kib = resident_kib(web);
};

// Allows 16 MiB of growth in each process, far less than the 64 MiB and more that the floods and
// the 80 MiB bomb would take if held whole.
void expect_memory_held(const Memory& before, const std::string& what) {
  ASSERT_GT(before.program, 0);
  ASSERT_GT(before.web, 0) << "no web process of the program";
  Memory after;
  std::cout << what << ": the program grew " << after.program_kib - before.program_kib << " KiB, its web process "
            << after.web_kib - before.web_kib << " KiB\n";
  EXPECT_LT(after.program_kib - before.program_kib, 16 * 1024) << what << ": the program's resident memory grew";
  EXPECT_LT(after.web_kib - before.web_kib, 16 * 1024) << what << ": the web process's resident memory grew";
}

struct FloodCase {
  const char* name;
  const char* body;  // the page's reading; `arguments[0]` is the flooding server's address
  const char* error;
};

class ProgramBounds : public testing::TestWithParam<FloodCase> {};

TEST_P(ProgramBounds, AnEndlessAnswerFailsAtTheReadersBound) {
  const auto& c = GetParam();
  std::string server = world().services.url("fetch_probe:http");
  // An ordinary answer of a few MiB through the same path first: the first large answer grows the
  // allocators' pools once, and that is not what is measured.
  json ordinary = page(
      "const url = arguments[0] + '/i/big?size=4194304';"
      "return (await h.http.boundedBytes(await h.http.shellFetch(url, { maxBody: 4194304 }), 4194304, url)).byteLength;",
      json::array({server}));
  ASSERT_EQ(ordinary, json({{"ok", true}, {"value", 4194304}})) << ordinary.dump();
  // Sampled after the warm-up, so only the flood's read is measured.
  Memory before;
  json outcome = page(c.body, json::array({server}));
  ASSERT_TRUE(outcome.contains("ok")) << outcome.dump();
  EXPECT_EQ(outcome["ok"], false) << outcome.dump();
  EXPECT_EQ(outcome["message"], c.error) << outcome.dump();
  expect_memory_held(before, c.name);
}

// The last case tests a reader that finds nothing at the flood server; the error is the page's own
// throw when the lookup answers null.
INSTANTIATE_TEST_SUITE_P(
    Readers, ProgramBounds,
    testing::Values(
        FloodCase{"manifest_without_a_length",
                  "return await h.manifests.fetchLoadoutManifest({ vantorOrigin: arguments[0], loadoutId: 'flood' });",
                  "localhost sent an answer larger than 4 MiB"},
        FloodCase{"manifest_announced_too_large",
                  "return await h.manifests.fetchLoadoutManifest({ vantorOrigin: arguments[0], loadoutId: 'flood-declared' });",
                  "localhost sent an answer larger than 4 MiB"},
        FloodCase{"directory_bound_without_a_length",
                  "const url = arguments[0] + '/i/flood';"
                  "const r = await h.http.shellFetch(url, { maxBody: h.directory.DIRECTORY_MAX_BYTES });"
                  "return await h.http.boundedJson(r, h.directory.DIRECTORY_MAX_BYTES, url);",
                  "localhost sent an answer larger than 8 MiB"},
        FloodCase{"directory_bound_announced_too_large",
                  "const url = arguments[0] + '/i/flood?declare=201326592';"
                  "const r = await h.http.shellFetch(url, { maxBody: h.directory.DIRECTORY_MAX_BYTES });"
                  "return await h.http.boundedJson(r, h.directory.DIRECTORY_MAX_BYTES, url);",
                  "localhost sent an answer larger than 8 MiB"},
        // 80 MiB once decoded, from a few KiB that arrive in one read.
        FloodCase{"brotli_decoding_past_the_bound",
                  "const url = arguments[0] + '/i/bomb?encoding=br&size=83886080';"
                  "const r = await h.http.shellFetch(url, { maxBody: 4194304 });"
                  "return (await h.http.boundedBytes(r, 4194304, url)).byteLength;",
                  "localhost sent an answer larger than 4 MiB"},
        FloodCase{"play_lookup_finds_nothing",
                  "const found = await h.manifests.lookupPlay(arguments[0]);"
                  "if (found !== null) return found;"
                  "throw new Error('no play target');",
                  "no play target"}),
    [](const testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

TEST(ProgramBounds, ThePlayLookupStopsReadingAtItsBound) {
  std::string server = world().services.url("fetch_probe:http");
  // The lookup's reader at its own bound, as lookupPlay reads it.
  json outcome = page(
      "const url = arguments[0] + '/api/play';"
      "const r = await h.http.shellFetch(url, { maxBody: h.manifests.PLAY_LOOKUP_MAX_BYTES });"
      "return await h.http.boundedJson(r, h.manifests.PLAY_LOOKUP_MAX_BYTES, url);",
      json::array({server}));
  // 1 MiB is the lookup's bound, as PLAY_LOOKUP_MAX_BYTES gives it to both shellFetch and
  // boundedJson.
  EXPECT_EQ(outcome["message"], "localhost sent an answer larger than 1 MiB") << outcome.dump();
}

// A loopback listener that counts the connections it gets and closes each at once.
class Listener {
 public:
  // Binds loopback port 0 so the kernel picks a free port, then reads it back with getsockname.
  // The thread counts and closes each connection, so any TCP connect shows even when no protocol
  // exchange follows.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        if (stopping_) {
          ::close(client);
          return;
        }
        ++connections_;
        ::close(client);
      }
    });
  }
  // shutdown makes the blocked accept return an error so the thread can be joined. stopping_ is
  // set first, so a connection accepted in between is closed without being counted.
  ~Listener() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  // Atomic because the accept thread writes it while the test thread reads it.
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

TEST(ProgramPolicy, ThePageItselfConnectsNowhere) {
  Listener listener;
  // Tries fetch, XHR, WebSocket and EventSource from the page itself over both schemes. Each must
  // fail, report only connect-src violations, and never reach the listener.
  json outcome = page(R"JS(
    const port = arguments[0];
    const violations = [];
    const onViolation = (e) => violations.push(`${e.effectiveDirective || e.violatedDirective} ${e.blockedURI}`);
    document.addEventListener("securitypolicyviolation", onViolation);
    const settle = (start) => new Promise((resolve) => start(resolve));
    const results = {};
    for (const scheme of ["https", "http"]) {
      const base = `${scheme}://127.0.0.1:${port}/probe`;
      results[`fetch ${scheme}`] = await fetch(base).then(() => "answered", (e) => `failed: ${e.name}`);
      results[`xhr ${scheme}`] = await settle((done) => {
        const xhr = new XMLHttpRequest();
        xhr.onload = () => done("answered");
        xhr.onerror = () => done("failed");
        try { xhr.open("GET", base); xhr.send(); } catch (e) { done(`failed: ${e.name}`); }
      });
      results[`websocket ${scheme}`] = await settle((done) => {
        try {
          const socket = new WebSocket(`${scheme === "https" ? "wss" : "ws"}://127.0.0.1:${port}/probe`);
          socket.onopen = () => done("answered");
          socket.onerror = () => done("failed");
        } catch (e) { done(`failed: ${e.name}`); }
      });
      results[`eventsource ${scheme}`] = await settle((done) => {
        try {
          const source = new EventSource(base);
          source.onopen = () => done("answered");
          source.onerror = () => { source.close(); done("failed"); };
        } catch (e) { done(`failed: ${e.name}`); }
      });
    }
    // Violation reports are queued as tasks: one round of the event loop lets them arrive.
    await new Promise((resolve) => setTimeout(resolve, 0));
    document.removeEventListener("securitypolicyviolation", onViolation);
    return { results, violations };
  )JS",
                      json::array({listener.port()}));
  ASSERT_TRUE(outcome["ok"]) << outcome.dump();
  for (const auto& [what, result] : outcome["value"]["results"].items()) {
    EXPECT_TRUE(result.get<std::string>().starts_with("failed")) << what << ": " << result;
  }
  std::set<std::string> directives;
  for (const auto& violation : outcome["value"]["violations"]) {
    // Keeps the directive, the text before the first space.
    directives.insert(violation.get<std::string>().substr(0, violation.get<std::string>().find(' ')));
  }
  EXPECT_EQ(directives, std::set<std::string>{"connect-src"}) << outcome.dump();
  EXPECT_EQ(listener.connections(), 0) << "the page's own requests reached the listener";
}

TEST(ProgramPolicy, ImagesStillGoToAnyHttpsAddress) {
  Listener listener;
  // The image must raise no violation and must open a connection, even though no image can load.
  json outcome = page(R"JS(
    const violations = [];
    const onViolation = (e) => violations.push(e.effectiveDirective || e.violatedDirective);
    document.addEventListener("securitypolicyviolation", onViolation);
    const image = new Image();
    const settled = await new Promise((resolve) => {
      image.onload = () => resolve("loaded");
      image.onerror = () => resolve("failed");
      image.src = `https://127.0.0.1:${arguments[0]}/skin.png`;
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    document.removeEventListener("securitypolicyviolation", onViolation);
    return { settled, violations };
  )JS",
                      json::array({listener.port()}));
  ASSERT_TRUE(outcome["ok"]) << outcome.dump();
  EXPECT_EQ(outcome["value"]["violations"], json::array()) << outcome.dump();
  // The listener speaks no TLS, so the image cannot arrive: that it was asked for is what counts.
  EXPECT_GE(listener.connections(), 1) << outcome.dump();
}

// ---- updates ---------------------------------------------------------------------------------

std::string signed_as(const std::string& content, const std::string& trusted) {
  // Signs `content` with the test key, with `trusted` in the signature's trusted comment, and
  // answers the signature file's text.
  test::TempDir dir;
  fs::path file = dir.path() / "payload";
  test::write_file(file, content);
  fs::path signature = dir.path() / "payload.minisig";
  auto key = test::build_dir() / "test-keys" / "updater.key";
  // The sh wrapper runs minisign with stdin from /dev/null and discards its stdout, leaving
  // `output` for the failure message.
  auto [status, output] = test::run_process({"sh", "-c", "exec \"$@\" </dev/null >/dev/null", "sh", "minisign", "-S",
                                             "-t", trusted, "-s", key.string(), "-m", file.string(), "-x",
                                             signature.string()});
  EXPECT_EQ(status, 0) << output;
  return test::read_file(signature);
}

void publish(const std::string& version, const std::string& content, const std::string& signature) {
  auto& w = world();
  // Every call overwrites both files, so the latest publish is the only offer.
  test::write_file(w.updates.path() / "files" / "update.AppImage", content);
  // One platform entry points at the update file on the update server, with the signature
  // base64-encoded.
  json manifest = {{"version", version},
                   {"platforms",
                    {{"linux-x86_64-appimage",
                      {{"url", w.services.url("update_server") + "/files/update.AppImage"},
                       {"signature", base64_encode(signature)}}}}}};
  test::write_file(w.updates.path() / "latest.json", manifest.dump());
}

// Checks for an offer and installs it through a progress channel, closed whether the install
// succeeds or throws, then answers the offered version.
constexpr const char* kInstall = R"JS(
  const offer = await h.bridge.invoke("plugin:updater|check");
  if (!offer) throw new Error("no update offered");
  const channel = h.bridge.openChannel(() => {});
  try {
    await h.bridge.invoke("plugin:updater|download_and_install", { rid: offer.rid, onEvent: channel.id });
  } finally {
    channel.close();
  }
  return offer.version;
)JS";

// Holds the program's address space to what it maps now and 1 GiB more, until dropped: a reader
// without a bound ends the program there, not the machine.
class AddressSpaceGuard {
 public:
  // Keeps the old limits so the destructor can restore them. The soft limit becomes the current
  // VmSize in KiB plus 1 << 20 KiB (1 GiB), times 1024 for bytes, and the hard limit is left as it
  // was.
  explicit AddressSpaceGuard(pid_t pid) : pid_(pid) {
    rlimit limit{};
    ::prlimit(pid_, RLIMIT_AS, nullptr, &old_);
    limit.rlim_cur = static_cast<rlim_t>(status_kib(pid_, "VmSize") + (1 << 20)) * 1024;
    limit.rlim_max = old_.rlim_max;
    set_ = ::prlimit(pid_, RLIMIT_AS, &limit, nullptr) == 0;
  }
  ~AddressSpaceGuard() {
    if (set_) ::prlimit(pid_, RLIMIT_AS, &old_, nullptr);
  }
  bool set() const { return set_; }

 private:
  pid_t pid_;
  rlimit old_{};
  bool set_ = false;
};

struct ManifestFlood {
  const char* name;
  const char* flood;  // what the endless manifest announces
};

class ProgramUpdateBounds : public testing::TestWithParam<ManifestFlood> {};

TEST_P(ProgramUpdateBounds, AnEndlessUpdateManifestCostsTheProgramNothing) {
  auto& w = world();
  // A check of an ordinary manifest first: the first check sets up what every later one reuses.
  publish("0.0.1", "old", "");
  // A 0.0.1 offer answers null, no update, and this first check warms up what later checks reuse.
  ASSERT_EQ(page(R"JS(return await h.bridge.invoke("plugin:updater|check");)JS"), json({{"ok", true}, {"value", nullptr}}));
  const fs::path flood = w.updates.path() / "latest.flood";
  test::write_file(flood, GetParam().flood);
  // The deleter removes the flood file when the test leaves, even through a failed ASSERT, so
  // later update tests see no flood.
  std::unique_ptr<const fs::path, void (*)(const fs::path*)> unpublish(&flood, [](const fs::path* file) { fs::remove(*file); });
  AddressSpaceGuard guard(w.session->launcher_pid());
  ASSERT_TRUE(guard.set());

  Memory before;
  json outcome = page(R"JS(return await h.bridge.invoke("plugin:updater|check");)JS");
  Memory after;
  std::cout << GetParam().name << ": the program's VmRSS " << before.program_kib << " KiB before the check, "
            << after.program_kib << " KiB at its failure\n";
  // The updater's manifest bound is 64 KiB, and the message names the host as 127.0.0.1.
  EXPECT_EQ(outcome, json({{"ok", false}, {"message", "fetch update manifest: 127.0.0.1 sent an answer larger than 64 KiB"}}));
  expect_memory_held(before, GetParam().name);
}

// The second case announces 2147483648 bytes, 2 GiB.
INSTANTIATE_TEST_SUITE_P(Floods, ProgramUpdateBounds,
                         testing::Values(ManifestFlood{"endless_manifest", "{}"},
                                         ManifestFlood{"manifest_announcing_2_GiB", R"({"declare": 2147483648})"}),
                         [](const testing::TestParamInfo<ManifestFlood>& info) { return std::string(info.param.name); });

TEST(ProgramUpdates, AnUpdateInstallsOnlyAsTheVersionItsSignatureNames) {
  // First a build signed for 0.0.1 but offered as 999.0.0 must be refused and leave the AppImage
  // untouched; then a release signed for its own offered version installs and replaces it.
  auto& w = world();
  const std::string old_program = test::read_file(w.appimage);

  std::string old_build = "#!/bin/sh\necho an old build with a known flaw\n";
  publish("999.0.0", old_build, signed_as(old_build, "version:0.0.1"));
  json refused = page(kInstall);
  EXPECT_EQ(refused["ok"], false) << refused.dump();
  EXPECT_EQ(refused["message"], "verify update: the signature is for version 0.0.1, not for the offered 999.0.0")
      << refused.dump();
  EXPECT_EQ(test::read_file(w.appimage), old_program);

  std::string release = "#!/bin/sh\necho new launcher\n";
  publish("0.82.0", release, signed_as(release, "version:0.82.0"));
  json installed = page(kInstall);
  EXPECT_EQ(installed, json({{"ok", true}, {"value", "0.82.0"}})) << installed.dump();
  EXPECT_EQ(test::read_file(w.appimage), release);
}

}  // namespace
}  // namespace vantor::shell
