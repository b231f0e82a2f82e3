#pragma once
// The one HTTP client of the native layer (libcurl): HTTPS with the system trust store plus the
// file named by SSL_CERT_FILE, connections reused across requests and threads, Accept "*/*", no
// User-Agent, redirects followed (at most 10), proxies from the usual variables. A request gives up
// when it cannot connect, or when nothing moves for a while (`transfer_timeouts`); a transfer that
// keeps moving is never cut, however long it takes.
// Built on first use; a failure to build it ends the process with "build http client".

#include "lib/handles.hpp"
#include "lib/result.hpp"

#include <curl/curl.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  // Read with url::parse, as the page reads addresses; libcurl gets the form it wrote out again,
  // never this text. One that is not http or https with a host fails to send.
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;  // sent as is; a form body gets the form content type
  bool form_body = false;
  // Downloads of code and archives set this: the address must be https with a host, and so must
  // every redirect, so no hop can downgrade the transfer.
  bool https_only = false;
  // The most body bytes taken from any response of the request; none for no bound. A
  // Content-Length that announces more fails at the head, before a byte of the body is read; a
  // body that goes on past it stops there. Either way the request fails with
  // answer_too_large_text of the host that sent it, and the transfer ends.
  std::optional<std::uint64_t> max_body;
};

struct ResponseHead {
  long status = 0;
  std::vector<Header> headers;  // of the final response
  std::string url;              // after redirects

  // The first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  bool success() const { return status >= 200 && status < 300; }
};

struct Response : ResponseHead {
  std::string body;
};

// "404 Not Found": the code and its canonical reason phrase; a code without one is followed by
// "<unknown status code>".
std::string status_text(long status);

// "{host} sent an answer larger than {n} MiB" (KiB or bytes for a bound that is no whole MiB).
std::string answer_too_large_text(std::string_view host, std::uint64_t max_body);

// The length a head announces in Content-Length, when it is a plain number.
std::optional<std::uint64_t> announced_length(const std::vector<Header>& headers);

// application/x-www-form-urlencoded, in the given order.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields);

// Receives the final response's body in chunks; answer false to stop the transfer.
using ChunkSink = std::function<bool(const ResponseHead& head, std::string_view chunk)>;

class Client {
 public:
  // The whole response. Failures are transport errors (the text says what went wrong); any
  // HTTP status is a response.
  Result<Response> send(const Request& request) const;

  // Streams the body; the answer is the final head. A sink that stops the transfer makes it fail
  // with "transfer stopped".
  Result<ResponseHead> stream(const Request& request, const ChunkSink& sink) const;
};

const Client& shared_http_client();

// The pieces of the client that the process's other libcurl users share with it.

// How long a transfer waits: for its connection, and with no byte moving either way (before the
// answer as within its body). 15 s and 30 s; a test build may shorten them with the variables
// VANTOR_TEST_HTTP_CONNECT_MS and VANTOR_TEST_HTTP_STALL_SECONDS, read once.
struct Timeouts {
  long connect_ms = 15'000;
  long stall_seconds = 30;
};
const Timeouts& transfer_timeouts();

// The text of a failed transfer: libcurl's own message, and for a stall what it waited for.
std::string transfer_failure_text(CURLcode code, const char* error_buffer);

// libcurl's process-wide state, set up on first call; false when it could not be.
bool curl_global_ready();

// One mutex for each kind of data a share holds.
using ShareLocks = std::array<std::mutex, CURL_LOCK_DATA_LAST>;

// Guards each kind of data in `share` with its mutex in `locks`, which must outlive the share.
void guard_share(CURLSH* share, ShareLocks& locks);

// The handle's TLS trusts what the client's does: the system store plus the SSL_CERT_FILE file.
void use_trust_store(CURL* curl);

// What every libcurl request of the launcher sets up the same way (the client's and the page
// fetch's): the address, the protocols, the method and its body, the header lines, the trust store,
// no signals, and the callbacks that receive the response.
struct EasyRequest {
  const std::string& method;  // "HEAD" asks for no body; any method but GET and POST is sent as given
  const std::string& url;
  std::span<const Header> headers;  // sent as given; an empty value as "Name;", libcurl's spelling
  // Lines of the caller's own after the headers (and after "Accept: */*", added when no header
  // names Accept); "Expect:" ends the list, so a body is never held back for a 100-continue.
  std::span<const std::string> extra_lines;
  const std::optional<std::string>& body;
  bool sends_body = false;       // the method carries a body (the empty one when none is given)
  const char* protocols = "http,https";
  long connect_timeout_ms = transfer_timeouts().connect_ms;
  char* error_buffer = nullptr;  // CURL_ERROR_SIZE bytes, for libcurl's own message
  curl_write_callback on_header = nullptr;
  curl_write_callback on_body = nullptr;
  void* receiver = nullptr;  // handed to both callbacks
};

// Applies the request to a fresh or reset handle. The header list it answers must outlive the
// transfer.
CurlSlistPtr set_up_request(CURL* curl, const EasyRequest& request);

}  // namespace vantor::http
