#include "shell/http_fetch.hpp"

#include "lib/text.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace vantor::shell {

namespace {

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return iequals(name, n); });
}

// Framing and connection headers belong to the client: a page-given Host or Content-Length would
// change which site or how much of the request the server sees.
bool is_client_header(std::string_view name) {
  return is_one_of(name, {"host", "content-length", "transfer-encoding", "connection", "keep-alive", "expect", "te",
                          "trailer", "upgrade"});
}

// Headers that describe the request body, dropped with it when a redirect turns the request into a GET.
bool is_body_header(std::string_view name) {
  return is_one_of(name, {"content-type", "content-encoding", "content-language", "content-location"});
}

// Credentials the page attached for the origin it asked (x-api-key carries a catalogue's key);
// another origin never gets them.
bool is_credential_header(std::string_view name) {
  return is_one_of(name, {"authorization", "cookie", "x-api-key"});
}

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool has_header(const std::vector<http::Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const http::Header& h) { return iequals(h.name, name); });
}

void remove_headers(std::vector<http::Header>& headers, bool (*predicate)(std::string_view)) {
  std::erase_if(headers, [&](const http::Header& h) { return predicate(h.name); });
}

// The text a request goes to: the normalised URL without its fragment.
std::string request_target(const url::Url& url) {
  url::Url copy = url;
  copy.has_fragment = false;
  copy.fragment.clear();
  return copy.serialize();
}

// Header lines arrive here with their line break cut off: only blanks surround a name or value.
std::string header_text(std::string_view text) { return std::string(trim(text, " \t")); }

}  // namespace

struct FetchEngine::Transfer {
  FetchEngine* engine = nullptr;
  std::shared_ptr<Fetch> fetch;
  FetchRequest request;  // of the current hop
  int redirects = 0;

  CurlEasyPtr easy;
  CurlSlistPtr header_list;
  CurlSlistPtr resolve_list;
  std::array<char, CURL_ERROR_SIZE> errbuf{};

  // The current hop's response.
  long status = 0;
  std::vector<http::Header> headers;
  bool head_final = false;    // this hop's head is the answer; its body goes to the page
  bool redirect_hop = false;  // this hop is a redirect to follow; its body is dropped
  bool failed = false;        // a callback stopped the transfer and recorded the failure
  bool pause_wanted = false;  // the page's buffer is full: pause once libcurl hands control back
  std::uint64_t received = 0;  // body bytes of this hop taken so far

  // Takes `length` more body bytes of this hop, or fails the transfer when they pass the bound.
  bool admit(std::size_t length);

  // The handle goes first: it refers to the lists.
  void release_handles() {
    easy.reset();
    header_list.reset();
    resolve_list.reset();
  }
  ~Transfer() { release_handles(); }
};

std::string answer_too_large_text(const url::Url& url, std::uint64_t max_body) {
  return http::answer_too_large_text(url.host, max_body);
}

bool FetchEngine::Transfer::admit(std::size_t length) {
  if (length > request.max_body || received > request.max_body - length) {
    {
      // What the reader has not taken yet is of no use to it now; a compressed answer may have
      // filled the buffer far past its mark in one read.
      std::lock_guard lock(fetch->mutex);
      std::string().swap(fetch->progress.body);
    }
    engine->fail(*this, answer_too_large_text(request.url, request.max_body));
    return false;
  }
  received += length;
  return true;
}

namespace {

using Transfer = FetchEngine::Transfer;

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (t.head_final || t.redirect_hop) return length;  // trailers, or the rest of a hop we leave
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    // Each response (a 1xx, or the hop's final one) starts a new block.
    auto space = line.find(' ');
    t.status = space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    t.headers.clear();
    return length;
  }
  if (!line.empty()) {
    if ((line.front() == ' ' || line.front() == '\t') && !t.headers.empty()) {
      t.headers.back().value += " " + header_text(line);  // an obsolete folded line continues the last one
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      t.headers.push_back({header_text(line.substr(0, colon)), header_text(line.substr(colon + 1))});
    }
    return length;
  }

  // The end of a block.
  if (t.status < 200) return length;
  if (is_redirect_status(t.status) && has_header(t.headers, "location") && t.request.redirect != RedirectMode::manual) {
    if (t.request.redirect == RedirectMode::error) {
      t.engine->fail(t, fmt::format("unexpected redirect for url ({})", display_url(t.request.url)));
      return 0;
    }
    t.redirect_hop = true;
    return length;
  }
  // A HEAD answer announces the length of a body it does not send (the page asks it for sizes).
  if (auto length = http::announced_length(t.headers);
      length && *length > t.request.max_body && t.request.method != "HEAD" && t.status != 204 && t.status != 304) {
    // Refused before a byte of the body is read: the page never sees a head it cannot take.
    t.engine->fail(t, answer_too_large_text(t.request.url, t.request.max_body));
    return 0;
  }
  t.head_final = true;
  FetchHead head{.status = t.status, .url = request_target(t.request.url), .headers = {}};
  for (auto& header : t.headers) {
    if (iequals(header.name, "set-cookie") || iequals(header.name, "set-cookie2")) continue;
    head.headers.push_back(std::move(header));
  }
  {
    std::lock_guard lock(t.fetch->mutex);
    t.fetch->progress.head = std::move(head);
  }
  t.engine->signal(t.fetch);
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!t.head_final) {
    // The body of a redirect hop is dropped, but an endless one must not hold the transfer.
    return t.admit(length) ? length : 0;
  }
  // Every chunk is taken, never handed back with CURL_WRITEFUNC_PAUSE: libcurl would keep the
  // rest of what it decodes from the same read in a buffer of its own, which a compressed answer
  // fills long before the bound ("Out of memory"). The transfer is paused once this round of
  // reading is over, and the bound holds for what arrives until then.
  if (!t.admit(length)) return 0;
  bool full = false;
  {
    std::lock_guard lock(t.fetch->mutex);
    auto& progress = t.fetch->progress;
    progress.body.append(data, length);
    full = progress.body.size() >= FetchEngine::kBodyHighWater;
    if (full) progress.paused = true;
  }
  if (full) t.engine->pause_later(t);
  t.engine->signal(t.fetch);
  return length;
}

}  // namespace

FetchEngine::FetchEngine(const AllowList& allow_list, CURLSH* cookies, Notify notify)
    : allow_list_(allow_list), cookies_(cookies), notify_(std::move(notify)) {
  multi_ = curl_multi_init();
  if (multi_ == nullptr) throw std::runtime_error("curl_multi_init failed");
  // The page's requests go one or two at a time to a dozen services: libcurl would size its pool
  // by the transfers under way and close the idle connections of the others, so each sign-in or
  // Play would shake hands with every service again.
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
  worker_ = std::thread([this] { run(); });
}

FetchEngine::~FetchEngine() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  worker_.join();
  for (auto& [fetch, transfer] : transfers_) {
    if (transfer->easy) curl_multi_remove_handle(multi_, transfer->easy.get());
  }
  transfers_.clear();
  curl_multi_cleanup(multi_);
}

void FetchEngine::start(std::shared_ptr<Fetch> fetch, FetchRequest request) {
  post({Op::start, std::move(fetch), std::move(request)});
}

void FetchEngine::resume(std::shared_ptr<Fetch> fetch) { post({Op::resume, std::move(fetch), {}}); }

void FetchEngine::cancel(std::shared_ptr<Fetch> fetch) { post({Op::cancel, std::move(fetch), {}}); }

void FetchEngine::post(Command command) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(command));
  }
  curl_multi_wakeup(multi_);
}

void FetchEngine::signal(const std::shared_ptr<Fetch>& fetch) {
  {
    std::lock_guard lock(fetch->mutex);
    if (fetch->progress.notify_pending) return;
    fetch->progress.notify_pending = true;
  }
  notify_(fetch);
}

void FetchEngine::fail(Transfer& transfer, std::string text) {
  transfer.failed = true;
  {
    std::lock_guard lock(transfer.fetch->mutex);
    if (!transfer.fetch->progress.failure) transfer.fetch->progress.failure = std::move(text);
  }
  signal(transfer.fetch);
}

void FetchEngine::run() {
  while (true) {
    std::deque<Command> commands;
    {
      std::lock_guard lock(queue_mutex_);
      if (stopping_) return;
      commands.swap(queue_);
    }
    for (auto& command : commands) apply(command);

    int running = 0;
    curl_multi_perform(multi_, &running);
    std::vector<std::pair<CURL*, CURLcode>> done;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE) done.emplace_back(message->easy_handle, message->data.result);
    }
    for (auto [easy, result] : done) finish_hop(easy, result);
    pause_full_transfers();
    if (!done.empty()) continue;  // follow-up hops want a perform before the next wait

    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
}

void FetchEngine::pause_later(Transfer& transfer) {
  if (transfer.pause_wanted) return;
  transfer.pause_wanted = true;
  pausing_.push_back(transfer.fetch.get());
}

void FetchEngine::pause_full_transfers() {
  // Outside libcurl's callbacks, so nothing it has read is left over to be kept: the pause only
  // stops further reading. A resume the reader posted meanwhile is applied after it.
  for (const Fetch* fetch : std::exchange(pausing_, {})) {
    auto found = transfers_.find(fetch);
    if (found == transfers_.end() || !found->second->pause_wanted) continue;  // ended meanwhile
    found->second->pause_wanted = false;
    if (found->second->easy) curl_easy_pause(found->second->easy.get(), CURLPAUSE_RECV);
  }
}

void FetchEngine::apply(Command& command) {
  auto found = transfers_.find(command.fetch.get());
  switch (command.op) {
    case Op::start: {
      auto transfer = std::make_unique<Transfer>();
      transfer->engine = this;
      transfer->fetch = command.fetch;
      transfer->request = std::move(command.request);
      Transfer& ref = *transfer;
      transfers_[command.fetch.get()] = std::move(transfer);
      begin_hop(ref);
      break;
    }
    case Op::resume:
      if (found != transfers_.end() && found->second->easy) curl_easy_pause(found->second->easy.get(), CURLPAUSE_CONT);
      break;
    case Op::cancel:
      if (found != transfers_.end()) {
        if (found->second->easy) curl_multi_remove_handle(multi_, found->second->easy.get());
        transfers_.erase(found);
      }
      break;
  }
}

void FetchEngine::begin_hop(Transfer& t) {
  t.release_handles();
  t.status = 0;
  t.headers.clear();
  t.head_final = false;
  t.redirect_hop = false;
  t.received = 0;
  t.errbuf.fill('\0');

  t.easy.reset(curl_easy_init());
  if (!t.easy) {
    fail(t, fmt::format("error sending request for url ({}): out of memory", display_url(t.request.url)));
    return end(t);
  }
  CURL* easy = t.easy.get();
  const FetchRequest& request = t.request;
  const std::string target = request_target(request.url);

  // Framing and connection headers stay the client's; a body without a type of its own goes
  // without the form type libcurl would give it.
  std::vector<http::Header> headers;
  for (const auto& header : request.headers) {
    if (!is_client_header(header.name)) headers.push_back(header);
  }
  const bool sends_body = request.body.has_value() || request.method == "POST" || request.method == "PUT" ||
                          request.method == "PATCH";
  std::vector<std::string> extra;
  if (sends_body && !has_header(request.headers, "content-type")) extra.emplace_back("Content-Type:");
  t.header_list = http::set_up_request(easy, {.method = request.method,
                                              .url = target,
                                              .headers = headers,
                                              .extra_lines = extra,
                                              .body = request.body,
                                              .sends_body = sends_body,
                                              .connect_timeout_ms = request.connect_timeout_ms.value_or(http::transfer_timeouts().connect_ms),
                                              .error_buffer = t.errbuf.data(),
                                              .on_header = &on_header,
                                              .on_body = &on_body,
                                              .receiver = &t});
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(easy, CURLOPT_SHARE, cookies_);
  // The empty file name switches the cookie engine on for this transfer (the jar is the share's).
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  if (!has_header(request.headers, "accept-encoding")) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  if (request.url.host == "localhost") {
    // A linked server on this machine: loopback IPv4 only, whatever resolvers or proxies say.
    t.resolve_list.reset(curl_slist_append(nullptr, fmt::format("localhost:{}:127.0.0.1", request.url.effective_port()).c_str()));
    curl_easy_setopt(easy, CURLOPT_RESOLVE, t.resolve_list.get());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  }

  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    fail(t, fmt::format("error sending request for url ({}): cannot start the transfer", display_url(request.url)));
    end(t);
  }
}

void FetchEngine::finish_hop(CURL* easy, CURLcode result) {
  Transfer* found = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &found);
  if (found == nullptr) return;
  Transfer& t = *found;
  curl_multi_remove_handle(multi_, easy);

  if (t.failed) return end(t);
  const std::string shown = display_url(t.request.url);
  if (result != CURLE_OK) {
    std::string detail = http::transfer_failure_text(result, t.errbuf.data());
    fail(t, t.head_final ? fmt::format("error reading response body for url ({}): {}", shown, detail)
                         : fmt::format("error sending request for url ({}): {}", shown, detail));
    return end(t);
  }
  if (t.redirect_hop) return follow_redirect(t);
  if (!t.head_final) {
    fail(t, fmt::format("error sending request for url ({}): no response", shown));
    return end(t);
  }
  {
    std::lock_guard lock(t.fetch->mutex);
    t.fetch->progress.complete = true;
  }
  signal(t.fetch);
  end(t);
}

void FetchEngine::follow_redirect(Transfer& t) {
  const std::string shown = display_url(t.request.url);
  char* location = nullptr;
  curl_easy_getinfo(t.easy.get(), CURLINFO_REDIRECT_URL, &location);
  if (location == nullptr) {
    fail(t, fmt::format("invalid redirect location for url ({})", shown));
    return end(t);
  }
  auto next = url::parse(location);
  if (!next.ok()) {
    fail(t, fmt::format("invalid redirect location for url ({})", shown));
    return end(t);
  }
  if (++t.redirects > kMaxRedirects) {
    fail(t, fmt::format("too many redirects for url ({})", shown));
    return end(t);
  }
  if (!allow_list_.admits(*next)) {
    fail(t, fmt::format("redirect to a url that is not allowed: {}", display_url(*next)));
    return end(t);
  }

  FetchRequest& request = t.request;
  if (((t.status == 301 || t.status == 302) && request.method == "POST") ||
      (t.status == 303 && request.method != "GET" && request.method != "HEAD")) {
    request.method = "GET";
    request.body.reset();
    remove_headers(request.headers, &is_body_header);
  }
  if (next->origin() != request.url.origin()) {
    remove_headers(request.headers, &is_credential_header);
    if (request.body && !request.body->empty()) {
      // The body may hold a token meant for the origin the page asked; sending it without it
      // would be another request than the page made, so the redirect is refused.
      fail(t, fmt::format("refusing to send the request body on to another origin: {}", display_url(*next)));
      return end(t);
    }
  }
  request.url = std::move(next).value();
  begin_hop(t);
}

void FetchEngine::end(Transfer& t) {
  // Destroys the transfer (and its handles); `t` is gone afterwards.
  transfers_.erase(t.fetch.get());
}

}  // namespace vantor::shell
