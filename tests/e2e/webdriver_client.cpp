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

json LauncherSession::wait_for(const std::string& body, std::chrono::milliseconds every, const json& args) {
  std::string poll = "const [every, ...rest] = arguments; const check = () => (function () {" + body +
                     "}).apply(null, rest); return new Promise((resolve) => { const tick = async () => {"
                     " const v = await check(); if (v) resolve(v); else setTimeout(tick, every); }; tick(); });";
  json all = json::array({every.count()});
  for (const auto& arg : args) all.push_back(arg);
  return run(poll, all);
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

void LauncherSession::set_window_size(int width, int height) {
  const json body = {{"width", width}, {"height", height}};
  session_call("POST", "/window/rect", &body);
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

namespace vantor::e2e {

namespace {

// The key under which WebDriver carries an element reference; WebKitWebDriver answers with the
// key of the protocol's early drafts, which it also accepts.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";
constexpr const char* kW3cElementKey = "element-6066-11e4-a52f-4d08b3e1a5c2";

json element_ref(const std::string& element) { return json{{kElementKey, element}, {kW3cElementKey, element}}; }

// Splits UTF-8 text into its code points, each as its own UTF-8 text.
std::vector<std::string> code_points(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

bool is_modifier(const std::string& key) {
  // Shift, Control, Alt and Meta of the WebDriver key table stay held until the sequence ends.
  return key == "\xEE\x80\x88" || key == "\xEE\x80\x89" || key == "\xEE\x80\x8A" || key == "\xEE\x80\xBD";
}

// Finds, in the page, the first element `pick` answers, polling until the script time-out.
constexpr const char* kFindScript = R"JS(
const [kind, selector, text] = arguments;
const squash = (s) => (s || "").replace(/\s+/g, " ").trim();
const visible = (el) => el.getClientRects().length > 0;
const pick = () => {
  if (kind === "css") return document.querySelector(selector);
  if (kind === "text") {
    return [...document.querySelectorAll(selector)].find((el) => visible(el) && squash(el.textContent) === text) || null;
  }
  return [...document.querySelectorAll("button, [role=button]")].find(
    (el) => visible(el) && (squash(el.textContent) === text || el.getAttribute("aria-label") === text)) || null;
};
return new Promise((resolve) => {
  const tick = () => { const el = pick(); if (el) resolve(el); else setTimeout(tick, 50); };
  tick();
});
)JS";

}  // namespace

json LauncherSession::session_call(const std::string& method, const std::string& path, const json* body) {
  return request(method, "/session/" + session_ + path, body, script_timeout_ + std::chrono::seconds(5));
}

std::string LauncherSession::find_by(const std::string& strategy, const std::string& value, const std::string& what) {
  json found;
  try {
    found = run(kFindScript, json::array({strategy, value, what}));
  } catch (const std::exception& e) {
    throw std::runtime_error("no element " + (strategy == "css" ? value : value + " \"" + what + "\"") + ": " + e.what());
  }
  for (const char* key : {kElementKey, kW3cElementKey}) {
    if (found.is_object() && found.contains(key)) return found.at(key).get<std::string>();
  }
  throw std::runtime_error("no element " + value + " " + what + ": " + found.dump());
}

std::string LauncherSession::find(const std::string& css_selector) { return find_by("css", css_selector, ""); }

std::string LauncherSession::find_button(const std::string& name) { return find_by("button", "button", name); }

std::string LauncherSession::find_text(const std::string& css_selector, const std::string& text) {
  return find_by("text", css_selector, text);
}

void LauncherSession::click_element(const std::string& element) {
  json empty = json::object();
  session_call("POST", "/element/" + element + "/click", &empty);
}

void LauncherSession::type(const std::string& css_selector, const std::string& text) {
  json body = {{"text", text}};
  session_call("POST", "/element/" + find(css_selector) + "/value", &body);
}

void LauncherSession::clear(const std::string& css_selector) {
  json empty = json::object();
  session_call("POST", "/element/" + find(css_selector) + "/clear", &empty);
}

void LauncherSession::press(const std::string& keys) {
  json actions = json::array();
  std::vector<std::string> held;
  for (const auto& key : code_points(keys)) {
    actions.push_back({{"type", "keyDown"}, {"value", key}});
    if (is_modifier(key)) {
      held.push_back(key);
    } else {
      actions.push_back({{"type", "keyUp"}, {"value", key}});
    }
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) actions.push_back({{"type", "keyUp"}, {"value", *it}});
  json body = {{"actions", json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", actions}}})}};
  session_call("POST", "/actions", &body);
  session_call("DELETE", "/actions");
}

void LauncherSession::perform_pointer(const std::string& element, const std::vector<json>& moves) {
  json actions = json::array();
  actions.push_back({{"type", "pointerMove"}, {"duration", 0}, {"origin", element_ref(element)}, {"x", 0}, {"y", 0}});
  actions.push_back({{"type", "pointerDown"}, {"button", 0}});
  for (const auto& move : moves) actions.push_back(move);
  actions.push_back({{"type", "pointerUp"}, {"button", 0}});
  json body = {{"actions", json::array({{{"type", "pointer"},
                                         {"id", "mouse"},
                                         {"parameters", {{"pointerType", "mouse"}}},
                                         {"actions", actions}}})}};
  session_call("POST", "/actions", &body);
  session_call("DELETE", "/actions");
}

void LauncherSession::drag(const std::string& css_selector, int dx, int dy, int steps) {
  const std::string element = find(css_selector);
  std::vector<json> moves;
  for (int i = 1; i <= steps; ++i) {
    moves.push_back({{"type", "pointerMove"},
                     {"duration", 16},
                     {"origin", element_ref(element)},
                     {"x", dx * i / steps},
                     {"y", dy * i / steps}});
  }
  perform_pointer(element, moves);
}

void LauncherSession::click_at(const std::string& css_selector, int dx, int dy) {
  const std::string element = find(css_selector);
  json body = {{"actions",
                json::array({{{"type", "pointer"},
                              {"id", "mouse"},
                              {"parameters", {{"pointerType", "mouse"}}},
                              {"actions", json::array({{{"type", "pointerMove"},
                                                        {"duration", 0},
                                                        {"origin", element_ref(element)},
                                                        {"x", dx},
                                                        {"y", dy}},
                                                       {{"type", "pointerDown"}, {"button", 0}},
                                                       {{"type", "pointerUp"}, {"button", 0}}})}}})}};
  session_call("POST", "/actions", &body);
  session_call("DELETE", "/actions");
}

json LauncherSession::alert_call(const std::string& method, const std::string& path) {
  // A dialog opens when the page's script gets to it: wait for it, within the script time-out.
  const auto deadline = std::chrono::steady_clock::now() + script_timeout_;
  json empty = json::object();
  while (true) {
    try {
      return session_call(method, path, method == "POST" ? &empty : nullptr);
    } catch (const std::runtime_error& e) {
      if (std::string(e.what()).find("no such alert") == std::string::npos ||
          std::chrono::steady_clock::now() > deadline) {
        throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

std::string LauncherSession::alert_text() {
  json answer = alert_call("GET", "/alert/text");
  return answer.at("value").is_string() ? answer.at("value").get<std::string>() : std::string();
}

void LauncherSession::accept_alert() { alert_call("POST", "/alert/accept"); }

void LauncherSession::dismiss_alert() { alert_call("POST", "/alert/dismiss"); }

}  // namespace vantor::e2e
