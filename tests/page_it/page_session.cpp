#include "page_it/page_session.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace vantor::page_it {

namespace {

// The test build's fixed ports; the linked server and the address off the allow list on free ones.
const std::vector<std::string> kServices = {
    "maker:27100",     "identity:27101",   "xboxlive:27102", "xsts:27103", "minecraft:27104",
    "modrinth:27112",  "curseforge:27113", "linked-server:0:http", "echo",
};

std::unique_ptr<PageRun>& instance() {
  static std::unique_ptr<PageRun> run;
  return run;
}

// The Services object names plain-HTTP stand-ins "<module>:http".
std::string service_key(const std::string& service) {
  return service == "linked-server" ? "linked-server:http" : service;
}

// The page's helpers in front of every body a test runs.
constexpr const char* kPrelude = R"JS(
const h = window.__vantorTestHooks;
if (!h) throw new Error("the page has no test hooks (not a test build?)");
const outcome = (promise) => Promise.resolve(promise).then(
  (value) => ({ ok: true, value: value === undefined ? null : value }),
  (e) => ({
    ok: false,
    name: e && e.name ? e.name : typeof e,
    code: e && e.code !== undefined ? e.code : null,
    message: e && e.message !== undefined ? e.message : String(e),
    detail: e && e.detail !== undefined ? e.detail : null,
  }));
)JS";

// Stops the program and the stand-ins once every test has run.
class PageRunEnvironment : public testing::Environment {
 public:
  void TearDown() override { PageRun::shut_down(); }
};

[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new PageRunEnvironment);

}  // namespace

PageRun& PageRun::get() {
  auto& run = instance();
  if (!run) {
    run.reset(new PageRun());
    run->home_ = std::make_unique<test::TempDir>();
    run->services_ = std::make_unique<test::Services>(kServices);
  }
  if (!run->session_) run->start_program();
  return *run;
}

void PageRun::shut_down() {
  auto& run = instance();
  if (!run) return;
  if (run->session_) {
    // Ending the session closes the window; the program's files stay until it has exited.
    run->session_.reset();
    test::eventually([&] { return run->exit_status().has_value(); }, std::chrono::seconds(20));
  }
  run->services_.reset();
  run.reset();
}

void PageRun::start_program() {
  const auto root = home_->path();
  std::filesystem::create_directories(root / "config");
  // A fresh status file per run; the wrapper writes it when the program ends.
  status_file_ = root / "exit-status";
  std::filesystem::remove(status_file_);
  const auto wrapper = root / "launcher-wrapper";
  const char* launcher = std::getenv("VANTOR_LAUNCHER");
  if (launcher == nullptr) throw std::runtime_error("VANTOR_LAUNCHER is not set (run the suite through ctest)");
  test::write_script(wrapper, "#!/bin/sh\n\"" + std::string(launcher) + "\" \"$@\"\necho $? > \"" +
                                  status_file_.string() + ".part\"\nmv \"" + status_file_.string() + ".part\" \"" +
                                  status_file_.string() + "\"\n");

  e2e::LauncherSession::Options options;
  options.binary = wrapper.string();
  options.env = test::own_home_env(root);
  options.env["XDG_CONFIG_HOME"] = (root / "config").string();
  options.env["SSL_CERT_FILE"] = test::test_ca_file().string();
  session_ = e2e::LauncherSession::start(options);
  // The page's root has drawn its frame, and its script has installed the hooks.
  session_->wait_for("return document.querySelector('#root .lw-win') !== null && !!window.__vantorTestHooks;");
}

json PageRun::page(const std::string& body, const json& args) {
  // An async function inside the driver's plain one, so that bodies may await.
  return session_->run(std::string("return (async function () {") + kPrelude + body + "\n}).apply(null, arguments);",
                       args);
}


std::string PageRun::url(const std::string& service) const { return services_->url(service_key(service)); }

std::optional<int> PageRun::exit_status() const {
  if (!std::filesystem::exists(status_file_)) return std::nullopt;
  return std::atoi(test::read_file(status_file_).c_str());
}

void PageRun::forget_ended_program() { session_.reset(); }

json stand_in_call(const std::string& service, const std::string& method, const std::string& path, const json& body) {
  return PageRun::get().stand_ins().call(service_key(service), method, path, body);
}

json requests(const std::string& service) { return PageRun::get().stand_ins().requests(service_key(service)); }
void clear_requests(const std::string& service) { PageRun::get().stand_ins().clear_requests(service_key(service)); }

void scenario(const std::string& service, const std::string& name, json params) {
  PageRun::get().stand_ins().scenario(service_key(service), name, std::move(params));
}

void reset(const std::string& service) { stand_in_call(service, "POST", "/__reset", json::object()); }

LogsOnFailure::~LogsOnFailure() {
  if (!testing::Test::HasFailure()) return;
  for (const auto& service : services_) {
    try {
      std::cerr << "--- requests received by " << service << ":\n" << dump_pretty(requests(service)) << "\n";
    } catch (const std::exception& e) {
      std::cerr << "--- requests of " << service << " unavailable: " << e.what() << "\n";
    }
  }
}

std::string path_of(const json& request) {
  std::string url = request.at("url").get<std::string>();
  return url.substr(0, url.find('?'));
}

namespace {

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(plus_is_space && text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

// "a=1&b=2" as {a: "1", b: "2"}; a name given twice keeps its last value.
json decode_pairs(std::string_view rest, bool plus_is_space) {
  json out = json::object();
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    out[percent_decode(pair.substr(0, eq), plus_is_space)] =
        eq == std::string_view::npos ? "" : percent_decode(pair.substr(eq + 1), plus_is_space);
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return out;
}

}  // namespace

json query_of(const json& request) {
  std::string url = request.at("url").get<std::string>();
  auto mark = url.find('?');
  if (mark == std::string::npos) return json::object();
  return decode_pairs(std::string_view(url).substr(mark + 1), false);
}

json form_of(const json& request) { return decode_pairs(request.at("body").get<std::string>(), true); }

std::vector<json> requests_to(const json& log, const std::string& method, const std::string& path_prefix) {
  std::vector<json> out;
  for (const auto& request : log) {
    if (request.at("method") == method && path_of(request).starts_with(path_prefix)) out.push_back(request);
  }
  return out;
}

bool has_header(const json& request, const std::string& name) { return request.at("headers").contains(name); }

std::string header(const json& request, const std::string& name) {
  const auto& headers = request.at("headers");
  if (!headers.contains(name)) return {};
  const auto& value = headers.at(name);
  return value.is_string() ? value.get<std::string>() : value.dump();
}

json body_json(const json& request) {
  json parsed = json::parse(request.at("body").get<std::string>(), nullptr, false);
  return parsed.is_discarded() ? json(nullptr) : parsed;
}

}  // namespace vantor::page_it
