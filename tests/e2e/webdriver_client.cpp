#include "e2e/webdriver_client.hpp"

#include "support/test_support.hpp"

#include <map>

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vantor::e2e {

namespace {

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string base64_decode(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int value = 0, bits = -8;
  for (char c : text) {
    auto at = kAlphabet.find(c);
    if (at == std::string::npos) continue;
    value = (value << 6) + static_cast<int>(at);
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<LauncherSession> LauncherSession::start(Options options) {
  std::unique_ptr<LauncherSession> session(new LauncherSession());
  session->script_timeout_ = options.script_timeout;
  if (options.binary.empty()) {
    const char* launcher = std::getenv("VANTOR_LAUNCHER");
    if (launcher == nullptr) throw std::runtime_error("VANTOR_LAUNCHER is not set (run the suite through ctest)");
    options.binary = launcher;
  }
  session->port_ = test::free_port();

  // The driver's environment is the program's: automation is asked for here.
  // A variable given in the options replaces the inherited one (getenv takes the first match).
  std::map<std::string, std::string> extra = options.env;
  extra["VANTOR_WEBDRIVER_AUTOMATION"] = "1";
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (extra.count(std::string(entry.substr(0, entry.find('=')))) == 0) env_strings.emplace_back(entry);
  }
  for (const auto& [name, value] : extra) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string port_arg = "--port=" + std::to_string(session->port_);
  std::string host_arg = "--host=127.0.0.1";
  char* argv[] = {const_cast<char*>("WebKitWebDriver"), port_arg.data(), host_arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "WebKitWebDriver", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start WebKitWebDriver");
  session->driver_pid_ = pid;

  auto deadline = std::chrono::steady_clock::now() + options.start_timeout;
  while (true) {
    try {
      session->request("GET", "/status", nullptr, std::chrono::seconds(2));
      break;
    } catch (const std::exception&) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("WebKitWebDriver did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  json browser = {{"binary", options.binary}, {"args", options.args}};
  json caps = {{"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", browser}}}}}};
  json answer = session->request("POST", "/session", &caps, options.start_timeout);
  session->session_ = answer.at("value").at("sessionId").get<std::string>();
  json timeouts = {{"script", options.script_timeout.count() * 1000}};
  session->request("POST", "/session/" + session->session_ + "/timeouts", &timeouts, std::chrono::seconds(10));
  return session;
}

LauncherSession::~LauncherSession() {
  try {
    close();
  } catch (...) {
  }
  if (driver_pid_ > 0) {
    kill(driver_pid_, SIGTERM);
    int status = 0;
    waitpid(driver_pid_, &status, 0);
  }
}

void LauncherSession::close() {
  if (session_.empty()) return;
  std::string id = std::move(session_);
  session_.clear();
  request("DELETE", "/session/" + id, nullptr, std::chrono::seconds(20));
}

json LauncherSession::request(const std::string& method, const std::string& path, const json* body,
                              std::chrono::seconds timeout) {
  CURL* curl = curl_easy_init();
  std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
  std::string response;
  std::string payload = body != nullptr ? body->dump() : std::string();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count() * 1000));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) throw std::runtime_error(method + " " + path + ": " + curl_easy_strerror(rc));
  json answer = json::parse(response, nullptr, false);
  if (status != 200 || answer.is_discarded()) {
    throw std::runtime_error(method + " " + path + " answered " + std::to_string(status) + ": " + response);
  }
  return answer;
}

json LauncherSession::run(const std::string& body, const json& args) {
  // The async form awaits a promise the body returns; its callback is the last argument.
  std::string script = "const done = arguments[arguments.length - 1];"
                       "const input = Array.prototype.slice.call(arguments, 0, arguments.length - 1);"
                       "Promise.resolve().then(() => (function () {" + body + "}).apply(null, input))"
                       ".then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e) }));";
  json request_body = {{"script", script}, {"args", args}};
  json answer = request("POST", "/session/" + session_ + "/execute/async", &request_body,
                        script_timeout_ + std::chrono::seconds(5));
  const json& value = answer.at("value");
  if (value.contains("err")) throw std::runtime_error("page script failed: " + value["err"].get<std::string>());
  return value.at("ok");
}

InvokeOutcome LauncherSession::invoke(const std::string& command, const json& args) {
  json outcome = run(
      "const [cmd, args] = arguments;"
      "return window.__VANTOR_SHELL__.invoke(cmd, args).then((v) => ({ ok: true, value: v === undefined ? null : v }),"
      " (e) => ({ ok: false, error: typeof e === 'string' ? e : String(e) }));",
      json::array({command, args}));
  InvokeOutcome out;
  out.ok = outcome.at("ok").get<bool>();
  if (out.ok) {
    out.value = outcome.at("value");
  } else {
    out.error = outcome.at("error").get<std::string>();
  }
  return out;
}

json LauncherSession::wait_for(const std::string& body, std::chrono::milliseconds every) {
  std::string poll = "const [every] = arguments; const check = () => (function () {" + body +
                     "})(); return new Promise((resolve) => { const tick = async () => { const v = await check();"
                     " if (v) resolve(v); else setTimeout(tick, every); }; tick(); });";
  return run(poll, json::array({every.count()}));
}

std::string LauncherSession::text(const std::string& css_selector) {
  json value = run("const el = document.querySelector(arguments[0]); return el ? el.textContent : null;",
                   json::array({css_selector}));
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::string LauncherSession::screenshot_png() {
  json answer = request("GET", "/session/" + session_ + "/screenshot", nullptr, std::chrono::seconds(30));
  return base64_decode(answer.at("value").get<std::string>());
}

pid_t LauncherSession::launcher_pid() const {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t found = 0;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close_paren = line.rfind(')');
    if (close_paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close_paren + 1, " %c %d", &state, &ppid) == 2 && ppid == driver_pid_) {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace vantor::e2e
