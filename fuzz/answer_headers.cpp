// The reading of an answer's head by the shared HTTP client: a server on 127.0.0.1 in this process
// answers each request with the head the input makes.
//
// Properties:
// - a well-formed head (a status, then name: value lines) reads back exactly: its status, and every
//   header in order with its name as sent and its value without the blanks around it; a header is
//   found by its name in any letter case, first one first; the announced length is the one sent;
// - any head at all: what is read is trimmed names and values without line feeds, the status
//   is the status line's, and a header is found by its name as listed.

#include "fuzz_support.hpp"
#include "lib/download.hpp"
#include "lib/http_client.hpp"
#include "lib/text.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using vantor::fuzz::expect;

// Answers every connection with the current answer, then closes it.
class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      vantor::fuzz::property_failed("a server listens on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  int port() const { return port_; }
  void answer_with(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void serve() {
    for (;;) {
      int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        answer = answer_;
      }
      for (std::size_t sent = 0; sent < answer.size();) {
        ssize_t n = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(connection, SHUT_WR);
      while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(connection);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

LoopbackServer& server() {
  static LoopbackServer* instance = new LoopbackServer();
  return *instance;
}

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}
bool is_value_char(char c) { return c == ' ' || c == '\t' || static_cast<unsigned char>(c) >= 0x21; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Headers that would change how the answer is framed, or send the client elsewhere: the target
// sets the framing itself and never redirects.
bool frames_the_answer(std::string_view name) {
  for (std::string_view framing : {"content-length", "transfer-encoding", "connection", "content-encoding", "location",
                                   "keep-alive", "upgrade", "trailer", "proxy-connection"}) {
    if (vantor::iequals(name, framing)) return true;
  }
  return false;
}

std::string flipped_case(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

vantor::Result<vantor::http::Response> ask() {
  return vantor::http::shared_http_client().send({.url = fmt::format("http://127.0.0.1:{}/answer", server().port())});
}

void well_formed(vantor::fuzz::Input& input) {
  unsigned pick = (input.byte() << 8 | input.byte()) % 300;
  long status = pick < 100 ? 200 + pick : 300 + pick;  // 200-299 and 400-599: never a redirect
  std::vector<vantor::http::Header> sent;
  std::string head = fmt::format("HTTP/1.1 {} Answer\r\n", status);
  while (!input.rest().empty()) {
    std::string_view line = input.until('\n');
    auto colon = line.find(':');
    std::string name, value;
    for (char c : line.substr(0, colon)) if (is_token_char(c)) name += c;
    if (colon != std::string_view::npos) for (char c : line.substr(colon + 1)) if (is_value_char(c)) value += c;
    if (name.empty() || frames_the_answer(name)) continue;
    head += fmt::format("{}:{}\r\n", name, value);
    std::string_view trimmed = value;
    while (!trimmed.empty() && is_blank(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && is_blank(trimmed.back())) trimmed.remove_suffix(1);
    sent.push_back({name, std::string(trimmed)});
  }
  head += "Content-Length: 0\r\nConnection: close\r\n\r\n";
  sent.push_back({"Content-Length", "0"});
  sent.push_back({"Connection", "close"});
  server().answer_with(head);

  auto response = ask();
  expect(response.ok(), "a well-formed answer is read", response.ok() ? "" : response.error().text);
  expect(response->status == status, "the status is the one sent", fmt::format("{} for {}", response->status, status));
  expect(response->headers.size() == sent.size(), "every header sent is read, and nothing more",
         fmt::format("{} read, {} sent", response->headers.size(), sent.size()));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto& read = response->headers[i];
    expect(read.name == sent[i].name && read.value == sent[i].value, "each header reads back as sent, in order",
           fmt::format("{}: {} for {}: {}", read.name, read.value, sent[i].name, sent[i].value));
    std::string first;
    for (const auto& earlier : sent) {
      if (vantor::iequals(earlier.name, sent[i].name)) {
        first = earlier.value;
        break;
      }
    }
    expect(response->header(flipped_case(sent[i].name)) == first, "a header is found by its name in any case, first one first");
  }
  expect(vantor::download::content_length(*response) == 0u, "the announced length is the one sent");
}

void any_head(std::string_view raw) {
  server().answer_with(fmt::format("HTTP/1.1 200 OK\r\n{}\r\n\r\n", raw));
  auto response = ask();
  if (!response.ok()) return;
  expect(response->status == 200, "the status is the status line's", std::to_string(response->status));
  for (const auto& header : response->headers) {
    for (const std::string* text : {&header.name, &header.value}) {
      // A line ends at its line feed; a carriage return inside a value is read as sent.
      expect(text->find('\n') == std::string::npos, "no header holds a line feed", *text);
      expect(text->empty() || (!is_blank(text->front()) && !is_blank(text->back())), "names and values are trimmed", *text);
    }
    expect(response->header(header.name).has_value(), "a header is found by its name as listed", header.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Straight to the server here, whatever the environment says of proxies.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  server();
  return 0;
}

// The first byte: odd makes a well-formed head of the rest, even sends the rest as the head's lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantor::fuzz::Input input(data, size);
  if ((input.byte() & 1) != 0) {
    well_formed(input);
  } else {
    any_head(input.rest());
  }
  return 0;
}
