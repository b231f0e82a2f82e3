#include "shell/http_facility.hpp"

#include "lib/args.hpp"
#include "lib/http_client.hpp"
#include "shell/allow_list.hpp"
#include "shell/cookie_jar.hpp"
#include "shell/http_base64.hpp"
#include "shell/http_fetch.hpp"
#include "shell/main_thread.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>

namespace vantor::shell {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
constexpr std::string_view kCancelled = "request cancelled";

bool is_token(std::string_view text) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || kExtra.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// Browsers write these methods in upper case whatever the page spelled.
std::string normalise_method(std::string method) {
  std::string upper = method;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (std::string_view known : {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"}) {
    if (upper == known) return upper;
  }
  return method;
}

Result<FetchRequest> read_client_config(const json& args, std::string_view command, const AllowList& allow_list) {
  const json config = VTRY(arg<json>(args, command, "clientConfig"));
  auto cause = [&](const CommandError& e) { return argument_error(command, "clientConfig", e.text); };
  if (auto ok = expect_object(config, "clientConfig"); !ok.ok()) return cause(ok.error());

  auto method = field<std::string>(config, "method");
  if (!method.ok()) return cause(method.error());
  auto url_text = field<std::string>(config, "url");
  if (!url_text.ok()) return cause(url_text.error());
  auto headers = optional_field<std::vector<std::vector<std::string>>>(config, "headers");
  if (!headers.ok()) return cause(headers.error());
  auto data = optional_field<std::string>(config, "data");
  if (!data.ok()) return cause(data.error());
  auto timeout = optional_field<std::uint64_t>(config, "connectTimeout");
  if (!timeout.ok()) return cause(timeout.error());
  auto redirect = optional_field<std::string>(config, "redirect");
  if (!redirect.ok()) return cause(redirect.error());
  auto max_body = optional_field<std::uint64_t>(config, "maxBody");
  if (!max_body.ok()) return cause(max_body.error());

  FetchRequest request;
  if (!is_token(*method)) return error_text("invalid HTTP method");
  request.method = normalise_method(*method);
  request.url = VTRY(admit_url(allow_list, *url_text));
  for (const auto& pair : headers->value_or(std::vector<std::vector<std::string>>{})) {
    if (pair.size() != 2) return cause(error_text("a header is not a [name, value] pair"));
    if (!is_token(pair[0])) return error_text("invalid header name");
    // A line break in a value would smuggle another header (or request) past the client.
    if (pair[1].find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return error("invalid value for header {}", pair[0]);
    }
    request.headers.push_back({pair[0], pair[1]});
  }
  if (*data) {
    auto body = base64_decode(**data);
    if (!body) return cause(error_text("the request body is not base64"));
    request.body = std::move(*body);
  }
  // A reader may ask for less than the ceiling, never for more.
  if (*max_body) request.max_body = std::min(**max_body, kMaxAnswerBody);
  if (*timeout) request.connect_timeout_ms = static_cast<long>(std::min<std::uint64_t>(**timeout, INT_MAX));
  if (*redirect) {
    if (**redirect == "follow") {
      request.redirect = RedirectMode::follow;
    } else if (**redirect == "error") {
      request.redirect = RedirectMode::error;
    } else if (**redirect == "manual") {
      request.redirect = RedirectMode::manual;
    } else {
      return cause(error("unknown redirect mode `{}`", **redirect));
    }
  }
  return request;
}

std::string reason_phrase(long status) {
  std::string text = http::status_text(status);
  auto space = text.find(' ');
  return space == std::string::npos ? std::string() : text.substr(space + 1);
}

Reply head_reply(const FetchHead& head, std::uint64_t rid) {
  Reply headers = Reply::array();
  for (const auto& header : head.headers) headers.push_back(Reply::array({header.name, header.value}));
  Reply reply = Reply::object();
  reply["status"] = head.status;
  reply["statusText"] = reason_phrase(head.status);
  reply["url"] = head.url;
  reply["headers"] = std::move(headers);
  reply["rid"] = rid;
  return reply;
}

// The fetches the page holds, on the main thread only.
class Registry {
 public:
  struct Entry {
    std::shared_ptr<Fetch> fetch;
    std::shared_ptr<Responder> send;  // a waiting fetch_send
    std::shared_ptr<Responder> read;  // a waiting fetch_read_body
  };

  FetchEngine* engine = nullptr;
  std::map<std::uint64_t, Entry> entries;

  // Answers whatever waits on the fetch and what its progress allows.
  void deliver(std::uint64_t id) {
    auto it = entries.find(id);
    if (it == entries.end()) return;
    Entry& entry = it->second;

    std::optional<Reply> send_answer;
    std::optional<std::string> send_failure;
    std::optional<Reply> read_answer;
    std::optional<std::string> read_failure;
    bool resume = false;
    bool finished = false;
    {
      std::lock_guard lock(entry.fetch->mutex);
      auto& progress = entry.fetch->progress;
      progress.notify_pending = false;
      if (entry.send) {
        if (progress.head) {
          send_answer = head_reply(*progress.head, id);
        } else if (progress.failure) {
          send_failure = *progress.failure;
          finished = true;
        }
      }
      if (entry.read) {
        if (!progress.body.empty()) {
          std::size_t n = std::min(progress.body.size(), kReadChunk);
          Reply answer = Reply::object();
          answer["data"] = base64_encode(std::string_view(progress.body).substr(0, n));
          progress.body.erase(0, n);
          answer["done"] = progress.complete && progress.body.empty();
          finished = progress.complete && progress.body.empty();
          read_answer = std::move(answer);
          if (progress.paused && progress.body.size() < FetchEngine::kBodyHighWater) {
            progress.paused = false;
            resume = true;
          }
        } else if (progress.complete) {
          read_answer = Reply{{"data", ""}, {"done", true}};
          finished = true;
        } else if (progress.failure) {
          read_failure = *progress.failure;
          finished = true;
        }
      }
    }
    auto send = (send_answer || send_failure) ? std::exchange(entry.send, nullptr) : nullptr;
    auto read = (read_answer || read_failure) ? std::exchange(entry.read, nullptr) : nullptr;
    if (resume) engine->resume(entry.fetch);
    if (finished) entries.erase(it);
    if (send && send_answer) send->resolve(std::move(*send_answer));
    if (send && send_failure) send->reject(std::move(*send_failure));
    if (read && read_answer) read->resolve(std::move(*read_answer));
    if (read && read_failure) read->reject(std::move(*read_failure));
  }

  void cancel(std::uint64_t id) {
    auto it = entries.find(id);
    if (it == entries.end()) return;
    Entry entry = std::move(it->second);
    entries.erase(it);
    engine->cancel(entry.fetch);
    if (entry.send) entry.send->reject(std::string(kCancelled));
    if (entry.read) entry.read->reject(std::string(kCancelled));
  }
};

class HttpFacility : public Facility {
 public:
  explicit HttpFacility(const AllowList& allow_list) : allow_list_(allow_list) {}

  std::string_view name() const override { return "http"; }

  Status setup(FacilityHost&) override {
    jar_ = VTRY(CookieJar::open_in_cache_dir());
    std::weak_ptr<Registry> weak = registry_;
    engine_ = std::make_unique<FetchEngine>(allow_list_, jar_->share(), [weak](const std::shared_ptr<Fetch>& fetch) {
      post_to_main([weak, id = fetch->id] {
        if (auto registry = weak.lock()) registry->deliver(id);
      });
    });
    registry_->engine = engine_.get();
    return {};
  }

  void handle(FacilityCall call) override {
    auto& responder = *call.responder;
    if (!engine_) return responder.reject("the http facility is not set up");
    const std::string& command = call.command;
    if (command == "fetch") return fetch(call);

    auto rid = arg<std::uint64_t>(call.args, command, "rid");
    if (!rid.ok()) return responder.reject(rid.error().text);
    if (command == "fetch_cancel" || command == "fetch_cancel_body") {
      registry_->cancel(*rid);
      return responder.resolve(nullptr);
    }
    if (command != "fetch_send" && command != "fetch_read_body") {
      return reject_unknown(call);
    }
    auto it = registry_->entries.find(*rid);
    if (it == registry_->entries.end()) return responder.reject(fmt::format("unknown request id {}", *rid));
    auto& slot = command == "fetch_send" ? it->second.send : it->second.read;
    if (slot) return responder.reject(fmt::format("{} is already waiting for request {}", command, *rid));
    slot = call.responder;
    registry_->deliver(*rid);
  }

  void on_exit() override {
    if (jar_) (void)jar_->save();
  }

 private:
  void fetch(const FacilityCall& call) {
    auto request = read_client_config(call.args, call.command, allow_list_);
    if (!request.ok()) return call.responder->reject(request.error().text);
    std::uint64_t id = next_id_++;
    auto fetch = std::make_shared<Fetch>(id);
    registry_->entries[id] = Registry::Entry{fetch, nullptr, nullptr};
    engine_->start(fetch, std::move(request).value());
    call.responder->resolve(id);
  }

  const AllowList& allow_list_;
  std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
  std::unique_ptr<CookieJar> jar_;
  std::unique_ptr<FetchEngine> engine_;  // after the jar: its transfers use the jar's share
  std::uint64_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<Facility> make_http_facility() {
  return std::make_unique<HttpFacility>(AllowList::from_build_settings());
}

}  // namespace vantor::shell
