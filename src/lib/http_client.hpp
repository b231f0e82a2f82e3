#pragma once
// The one HTTP client of the native layer (libcurl): HTTPS with the system trust store plus the
// file named by SSL_CERT_FILE, connections reused across requests and threads, Accept "*/*", no
// User-Agent, no time-outs, redirects followed (at most 10), proxies from the usual variables.
// Built on first use; a failure to build it ends the process with "build http client".

#include "lib/result.hpp"

#include <functional>
#include <optional>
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
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;  // sent as is; a form body gets the form content type
  bool form_body = false;
  bool follow_redirects = true;
  // Downloads of code and archives set this: redirects (and the first request) may only be https,
  // so no hop can downgrade the transfer.
  bool https_only = false;
  long max_redirects = 10;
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

}  // namespace vantor::http
