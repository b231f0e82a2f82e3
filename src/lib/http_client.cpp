#include "lib/http_client.hpp"

#include "lib/text.hpp"
#include "lib/url.hpp"
#include "vantor/build_settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <cctype>

namespace vantor::http {

namespace {

struct Shared {
  CURLSH* share = nullptr;
  ShareLocks locks;
};

Shared& shared() {
  // Never destroyed: worker threads may still hold handles bound to the share at exit.
  alignas(Shared) static unsigned char storage[sizeof(Shared)];
  static Shared* instance = [] {
    auto* s = new (storage) Shared();
    if (!curl_global_ready()) {
      std::fputs("build http client: curl_global_init failed\n", stderr);
      std::abort();
    }
    s->share = curl_share_init();
    if (s->share == nullptr) {
      std::fputs("build http client: curl_share_init failed\n", stderr);
      std::abort();
    }
    guard_share(s->share, s->locks);
    curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return s;
  }();
  return *instance;
}

// The file named by SSL_CERT_FILE when it names one, read once.
const std::string& extra_ca_file() {
  static const std::string file = [] {
    const char* named = std::getenv("SSL_CERT_FILE");
    return std::string(named != nullptr ? named : "");
  }();
  return file;
}

struct Transfer {
  const Request* request = nullptr;
  ResponseHead head;
  const ChunkSink* sink = nullptr;
  std::string* body = nullptr;
  bool stopped = false;
  bool too_large = false;      // a response went past the request's bound
  std::uint64_t received = 0;  // body bytes of the current response

  // Whether `length` more body bytes stay within the bound; past it the transfer stops.
  bool admit(std::size_t length) {
    const auto& bound = request->max_body;
    if (bound && (length > *bound || received > *bound - length)) {
      too_large = true;
      return false;
    }
    received += length;
    return true;
  }
};

constexpr std::string_view kHeaderBlanks = " \t\r\n";

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // Each response of a redirect chain starts a new header block.
    transfer->head.headers.clear();
    transfer->received = 0;
    auto space = line.find(' ');
    if (space != std::string_view::npos) transfer->head.status = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    return size * count;
  }
  if (trim(line, kHeaderBlanks).empty()) {
    // The end of a block: a body it announces past the bound is never read, a redirect's (which
    // libcurl would read and drop) no more than the answer's. A HEAD answer and a 1xx, 204 or 304
    // carry no body, whatever length they name.
    const long status = transfer->head.status;
    const bool bodiless = transfer->request->method == "HEAD" || status < 200 || status == 204 || status == 304;
    auto length = announced_length(transfer->head.headers);
    const auto& bound = transfer->request->max_body;
    if (bound && !bodiless && length && *length > *bound) {
      transfer->too_large = true;
      return 0;
    }
    return size * count;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    transfer->head.headers.push_back(
        {std::string(trim(line.substr(0, colon), kHeaderBlanks)), std::string(trim(line.substr(colon + 1), kHeaderBlanks))});
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view chunk(data, size * count);
  if (!transfer->admit(chunk.size())) return CURL_WRITEFUNC_ERROR;
  if (transfer->sink != nullptr) {
    if (!(*transfer->sink)(transfer->head, chunk)) {
      transfer->stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } else if (transfer->body != nullptr) {
    transfer->body->append(chunk);
  }
  return size * count;
}

// The address a request goes to, read the way the page's checks read it (WHATWG), and written
// out again in the one form that libcurl reads the same way: curl never sees the caller's text, so
// a text that two parsers read differently ("https://a.example\@b.example/") cannot reach a host
// other than the one that was checked.
Result<url::Url> request_address(const Request& request) {
  auto parsed = url::parse(request.url);
  if (!parsed.ok()) return error("error sending request for url ({}): invalid url: {}", request.url, parsed.error().text);
  bool https = parsed->scheme == "https";
  if ((request.https_only && !https) || (!https && parsed->scheme != "http") || parsed->host.empty()) {
    return error("error sending request for url ({}): not an {} url with a host", request.url,
                 request.https_only ? "https" : "http or https");
  }
  return std::move(parsed).value();
}

Result<ResponseHead> perform(const Request& request, Transfer& transfer) {
  const url::Url target = VTRY(request_address(request));
  const std::string address = target.request_address();
  transfer.request = &request;
  Shared& s = shared();
  // A handle of its own for each request, never one reset after an earlier one: libcurl 7.88
  // unfolds an answer whose first header line is folded onto nothing into the last header of the
  // handle's previous answer, which it has freed by then. Connections, DNS answers and TLS
  // sessions stay in the share, so a new handle still reuses them.
  CurlEasyPtr handle(curl_easy_init());
  if (!handle) return error("error sending request for url ({}): out of memory", request.url);
  CURL* curl = handle.get();
  char errbuf[CURL_ERROR_SIZE] = {0};

  const char* protocols = request.https_only ? "https" : "http,https";
  std::vector<std::string> form;
  if (request.form_body) form.emplace_back("Content-Type: application/x-www-form-urlencoded");
  CurlSlistPtr headers = set_up_request(curl, {.method = request.method,
                                               .url = address,
                                               .headers = request.headers,
                                               .extra_lines = form,
                                               .body = request.body,
                                               .sends_body = request.method == "POST" || request.body.has_value(),
                                               .protocols = protocols,
                                               .error_buffer = errbuf,
                                               .on_header = &on_header,
                                               .on_body = &on_body,
                                               .receiver = &transfer});
  curl_easy_setopt(curl, CURLOPT_SHARE, s.share);
  // A share reuses connections only when every handle may keep more than the default few.
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 64L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);

  CURLcode rc = curl_easy_perform(curl);
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
    transfer.head.url = effective;
  }
  long code = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code != 0) transfer.head.status = code;
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

  if (transfer.too_large) {
    // Named by the host that sent it: after a redirect, not the one first asked.
    auto sender = url::parse(transfer.head.url);
    return error_text(answer_too_large_text(sender.ok() && !sender->host.empty() ? sender->host : target.host, *request.max_body));
  }
  if (transfer.stopped) return error_text("transfer stopped");
  if (rc != CURLE_OK) {
    return error("error sending request for url ({}): {}", request.url, transfer_failure_text(rc, errbuf));
  }
  return transfer.head;
}

}  // namespace

std::optional<std::string> ResponseHead::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::string status_text(long status) {
  static constexpr std::pair<long, const char*> kReasons[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
      {203, "Non Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
      {206, "Partial Content"}, {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"},
      {303, "See Other"}, {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {408, "Request Timeout"},
      {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
      {413, "Payload Too Large"}, {414, "URI Too Long"}, {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"}, {418, "I'm a teapot"}, {422, "Unprocessable Entity"},
      {425, "Too Early"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
      {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"}, {507, "Insufficient Storage"}, {511, "Network Authentication Required"},
  };
  for (const auto& [code, reason] : kReasons) {
    if (code == status) return fmt::format("{} {}", status, reason);
  }
  return fmt::format("{} <unknown status code>", status);
}

std::string answer_too_large_text(std::string_view host, std::uint64_t max_body) {
  constexpr std::uint64_t kKiB = 1 << 10;
  constexpr std::uint64_t kMiB = 1 << 20;
  std::string amount = max_body % kMiB == 0   ? fmt::format("{} MiB", max_body / kMiB)
                       : max_body % kKiB == 0 ? fmt::format("{} KiB", max_body / kKiB)
                                              : fmt::format("{} bytes", max_body);
  return fmt::format("{} sent an answer larger than {}", host, amount);
}

std::optional<std::uint64_t> announced_length(const std::vector<Header>& headers) {
  for (const auto& header : headers) {
    if (!iequals(header.name, "content-length")) continue;
    const std::string& value = header.value;
    std::uint64_t length = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return length;
  }
  return std::nullopt;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto encode = [](std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out += fmt::format("%{:02X}", c);
      }
    }
    return out;
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += encode(name);
    out.push_back('=');
    out += encode(value);
  }
  return out;
}

Result<Response> Client::send(const Request& request) const {
  Response response;
  Transfer transfer;
  transfer.body = &response.body;
  auto head = VTRY(perform(request, transfer));
  static_cast<ResponseHead&>(response) = std::move(head);
  return response;
}

Result<ResponseHead> Client::stream(const Request& request, const ChunkSink& sink) const {
  Transfer transfer;
  transfer.sink = &sink;
  return perform(request, transfer);
}

bool curl_global_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

void guard_share(CURLSH* share, ShareLocks& locks) {
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
    (*static_cast<ShareLocks*>(user))[data].lock();
  });
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
    (*static_cast<ShareLocks*>(user))[data].unlock();
  });
  curl_share_setopt(share, CURLSHOPT_USERDATA, &locks);
}

const Timeouts& transfer_timeouts() {
  static const Timeouts timeouts = [] {
    Timeouts t;
    if constexpr (settings::kTestBuild) {
      auto read = [](const char* name, long fallback) {
        const char* text = std::getenv(name);
        if (text == nullptr || *text == '\0') return fallback;
        char* end = nullptr;
        long value = std::strtol(text, &end, 10);
        return *end == '\0' && value > 0 ? value : fallback;
      };
      t.connect_ms = read("VANTOR_TEST_HTTP_CONNECT_MS", t.connect_ms);
      t.stall_seconds = read("VANTOR_TEST_HTTP_STALL_SECONDS", t.stall_seconds);
    }
    return t;
  }();
  return timeouts;
}

std::string transfer_failure_text(CURLcode code, const char* error_buffer) {
  std::string detail = error_buffer != nullptr && error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
  // libcurl words a stall as a speed ("Operation too slow. Less than 1 bytes/sec ..."): say what happened.
  if (code == CURLE_OPERATION_TIMEDOUT && detail.starts_with("Operation too slow")) {
    return fmt::format("timed out: nothing arrived for {} seconds", transfer_timeouts().stall_seconds);
  }
  return detail;
}

CurlSlistPtr set_up_request(CURL* curl, const EasyRequest& request) {
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, request.error_buffer);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.protocols);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
  // A stalled transfer ends; a slow one that still moves goes on (no limit on the whole).
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, transfer_timeouts().stall_seconds);
  use_trust_store(curl);

  CurlSlistPtr lines;
  auto add = [&](const std::string& line) {
    // A failed append leaves the list as it was.
    if (curl_slist* head = curl_slist_append(lines.get(), line.c_str())) {
      (void)lines.release();
      lines.reset(head);
    }
  };
  bool has_accept = false;
  for (const auto& header : request.headers) {
    if (iequals(header.name, "accept")) has_accept = true;
    add(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  if (!has_accept) add("Accept: */*");
  for (const auto& line : request.extra_lines) add(line);
  add("Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines.get());

  if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (request.sends_body) {
    const std::string& body = request.body ? *request.body : std::string();
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, request.on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, request.receiver);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, request.on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, request.receiver);
  return lines;
}

void use_trust_store(CURL* curl) {
  const std::string& file = extra_ca_file();
  if (file.empty()) return;
  // The file stands in for the system bundle while the system's certificate directory stays: both
  // are trusted. Loaded this way libcurl keeps the parsed store for later connections; adding the
  // file to each new connection's store instead read the whole system bundle again every time
  // (about 30 ms a connection against 3).
  curl_easy_setopt(curl, CURLOPT_CAINFO, file.c_str());
}

const Client& shared_http_client() {
  static const Client client = [] {
    shared();
    return Client{};
  }();
  return client;
}

}  // namespace vantor::http
