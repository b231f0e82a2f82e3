/*
 * Exercises the shell's HTTP fetch facility against local test servers through the same commands a
 * page uses. `fetch` turns a client config into a request id without sending anything,
 * `fetch_send` sends it and answers the head, `fetch_read_body` is called again and again for
 * base64 chunks until one says done, and `fetch_cancel` or `fetch_cancel_body` end a request
 * early. Each test gets a fresh facility over its own data home, but the servers are started once
 * and shared by the whole binary, so a test clears a server's request log before it asserts on it.
 * Parameterised suites cover redirect hops, size bounds and content encodings, and the last
 * section checks the cookie jar on disk across restarts.
 */
#include "shell/http_facility.hpp"

#include "http/facility_harness.hpp"
#include "shell/http_base64.hpp"
#include "vantor/build_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vantor::shell {
namespace {

// A short stall time-out for this binary, set before the fetch first reads it.
const bool kShortStall = [] { return setenv("VANTOR_TEST_HTTP_STALL_SECONDS", "2", 1) == 0; }();

namespace fs = std::filesystem;
using test::Answer;

// The page's request options. An unset redirect or max_body leaves its key out of the client
// config, so the facility's default applies, and an unset body is sent as an explicit null.
struct FetchOptions {
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::optional<std::string> redirect;
  std::optional<std::uint64_t> max_body;
};

// Builds the `fetch` command's arguments. Headers become [name, value] arrays in the given order,
// so a repeated name survives, `connectTimeout` is always null, and the body travels
// base64-encoded under `data`; a body of "x", for example, is sent as "eA==".
json client_config(const std::string& url, const FetchOptions& options = {}) {
  json headers = json::array();
  for (const auto& [name, value] : options.headers) headers.push_back({name, value});
  json config = {{"method", options.method}, {"url", url}, {"headers", headers}, {"connectTimeout", nullptr}};
  // Base64 keeps bodies that hold NUL or non-UTF-8 bytes whole through JSON, and a missing body is
  // null rather than an empty string, so the facility can tell the two apart.
  config["data"] = options.body ? json(base64_encode(*options.body)) : json(nullptr);
  if (options.redirect) config["redirect"] = *options.redirect;
  if (options.max_body) config["maxBody"] = *options.max_body;
  // Everything is nested under `clientConfig`, the command's one required key, whose absence
  // ArgumentsAreChecked tests.
  return {{"clientConfig", config}};
}

// The outcome of a whole fetch. `head` holds the first failed answer from `fetch` or `fetch_send`,
// or else the send's answer. `body` is the decoded chunks joined, and `reads` counts the
// successful `fetch_read_body` calls.
struct Fetched {
  Answer head;
  std::string body;
  int reads = 0;
};

// Shared by every test of the binary, started on first use. A: a linked server on this machine;
// B: another one (another origin); the maker's service on its test-build port.
const test::Services& services() {
  // The brotli answer that decodes past the ceiling takes a while to build: it is ready from the start.
  static const test::Services started({"fetch_probe:0:http", "echo:0:http", "fetch_probe:27100"},
                                      {{"bombs", {"br:83886080"}}});
  // The function-local static starts the servers on the first call, once even across threads, and
  // they stay up until the process exits.
  return started;
}

// Members are built in declaration order and destroyed in reverse, so the facility is gone before
// the host and the data home it was set up with.
class HttpFacility : public testing::Test {
 protected:

  void SetUp() override { start_facility(); }

  // Kept apart from SetUp so a test can reset `facility_` and start a new one over the same data
  // home, as the cookie tests do to simulate a restart.
  void start_facility() {
    facility_ = make_http_facility();
    auto status = facility_->setup(host_.host);
    ASSERT_TRUE(status.ok()) << status.error().text;
  }

  // The ":http" names pick the plain-http listeners started in services(); the bare "fetch_probe"
  // names the one on its fixed port.
  static std::string a() { return services().url("fetch_probe:http"); }
  static std::string b() { return services().url("echo:http"); }
  static std::string service() { return services().url("fetch_probe"); }

  // Only the first step: on success it answers the request id, otherwise the refusal, and in both
  // cases nothing has been sent yet.
  Answer start(const std::string& url, const FetchOptions& options = {}) {
    return test::call(*facility_, "fetch", client_config(url, options));
  }

  // Runs the sequence a page runs. It stops at a failed start or send and keeps that answer in
  // `head`. A failed read counts as a test failure and ends the loop with the body read so far.
  Fetched fetch(const std::string& url, const FetchOptions& options = {}) {
    Fetched out;
    Answer rid = start(url, options);
    if (!rid.ok) {
      out.head = rid;
      return out;
    }
    // The send answers once the answer's head is in (status, statusText, final url, headers); the
    // body is only pulled by the reads that follow.
    out.head = test::call(*facility_, "fetch_send", {{"rid", rid.value}});
    if (!out.head.ok) return out;
    while (true) {
      Answer chunk = test::call(*facility_, "fetch_read_body", {{"rid", rid.value}});
      EXPECT_TRUE(chunk.ok) << chunk.error;
      if (!chunk.ok) break;
      ++out.reads;
      // A chunk may be empty, so `reads` counts calls, not bytes. `.value()` throws if a chunk is
      // not valid base64, which fails the test.
      out.body += base64_decode(chunk.value["data"].get<std::string>()).value();
      if (chunk.value["done"].get<bool>()) break;
    }
    return out;
  }

  // For the echo endpoints, whose body is a JSON description of the request they got. When the
  // head failed it answers an empty json instead of parsing a body that was never read.
  json fetch_echo(const std::string& url, const FetchOptions& options = {}) {
    Fetched fetched = fetch(url, options);
    EXPECT_TRUE(fetched.head.ok) << fetched.head.error;
    if (!fetched.head.ok) return json();
    return json::parse(fetched.body);
  }

  // The comparison is exact and case-sensitive, and the first pair with the name wins; the tests
  // pass lowercase names, as the answers carry them.
  static std::optional<std::string> header(const Answer& head, std::string_view name) {
    for (const auto& pair : head.value["headers"]) {
      if (pair[0].get<std::string>() == name) return pair[1].get<std::string>();
    }
    return std::nullopt;
  }

  test::ScopedDataHome home_;
  test::TestHost host_;
  std::unique_ptr<Facility> facility_;
};


TEST_F(HttpFacility, FetchesFromAnAllowedServiceOverTrustedHttps) {
  Fetched fetched = fetch(service() + "/api/echo?q=1", {.headers = {{"x-probe", "yes"}}});
  ASSERT_TRUE(fetched.head.ok) << fetched.head.error;
  EXPECT_EQ(fetched.head.value["status"], 200);
  EXPECT_EQ(fetched.head.value["statusText"], "OK");
  EXPECT_EQ(fetched.head.value["url"], service() + "/api/echo?q=1");
  EXPECT_EQ(header(fetched.head, "content-type"), "application/json");
  auto echo = json::parse(fetched.body);
  EXPECT_EQ(echo["method"], "GET");
  EXPECT_EQ(echo["headers"]["accept"], "*/*");
  EXPECT_EQ(echo["headers"]["x-probe"], "yes");
  EXPECT_FALSE(echo["headers"].contains("user-agent"));
}

// The query carries a secret. The refusal must name the url without it, and the server's empty log
// shows the check ran before any connection was made.
TEST_F(HttpFacility, RefusesAUrlOutsideTheListWithoutSendingIt) {
  services().clear_requests("fetch_probe:http");
  // The stand-in listens on 127.0.0.1, but only "localhost" is in the list for plain http.
  std::string port = std::to_string(services().port("fetch_probe:http"));
  Answer refused = start("http://127.0.0.1:" + port + "/i/echo?token=s3cret");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "url not allowed: http://127.0.0.1:" + port + "/i/echo");
  EXPECT_TRUE(services().requests("fetch_probe:http").empty());
}

TEST_F(HttpFacility, PostsTheBodyAndMethod) {
  // The body is 9 bytes with a NUL at index 7. It must arrive whole, content-length must count all
  // 9 bytes, and the lowercase "post" must go out as "POST".
  auto echo = fetch_echo(a() + "/i/echo", {.method = "post", .headers = {{"content-type", "application/json"}},
                                            .body = std::string("{\"a\":1}\0z", 9)});
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], std::string("{\"a\":1}\0z", 9));
  EXPECT_EQ(echo["headers"]["content-type"], "application/json");
  EXPECT_EQ(echo["headers"]["content-length"], "9");

  // When the page gives a body but no content-type, the facility does not make one up.
  auto bare = fetch_echo(a() + "/i/echo", {.method = "PUT", .body = std::string("x")});
  EXPECT_EQ(bare["method"], "PUT");
  EXPECT_FALSE(bare["headers"].contains("content-type")) << "no content type the page did not give";
}

TEST_F(HttpFacility, RefusesHeadersThatWouldSplitTheRequest) {
  // A CR LF inside a value would begin a new header line on the wire. The request is refused at
  // start, and the message names the header but not its value.
  Answer refused = start(a() + "/i/echo", {.headers = {{"x-a", "1\r\nx-b: 2"}}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "invalid value for header x-a");
  // Framing headers stay the client's.
  auto echo = fetch_echo(a() + "/i/echo", {.headers = {{"host", "evil.example"}}});
  // The page's Host value is not sent; the header that arrives matches the url's authority,
  // localhost and the probe's port.
  EXPECT_EQ(echo["headers"]["host"], "localhost:" + std::to_string(services().port("fetch_probe:http")));
}

// One hop scenario. The start url comes from a function because the ports are known only once the
// servers run. `status` is checked only for answered cases, and the method, body and credential
// fields only when that status is 200.
struct RedirectCase {
  const char* name;
  const char* method;
  const char* body;  // nullptr: none
  std::string (*start)();
  const char* mode;     // nullptr: the default (follow)
  const char* refusal;  // the rejection, "{B}" standing for B's origin; nullptr: answered
  int status;
  const char* final_method;
  bool body_kept;
  bool credentials_kept;
};

// Percent-encodes every byte except ASCII letters, digits, '-', '.' and '_' so the text can go in
// a query value; "/i/echo", for example, becomes "%2Fi%2Fecho".
std::string encode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

class HttpRedirects : public HttpFacility, public testing::WithParamInterface<RedirectCase> {};

// A url on A whose answer redirects with `code` to `to`. Encoding `to` keeps its own query and
// percent signs intact: "%2e" in a target is sent as "%252e" and reaches the redirect server as
// "%2e" again.
std::string via_a(const std::string& to, int code = 302) {
  return services().url("fetch_probe:http") + "/i/redirect?code=" + std::to_string(code) + "&to=" + encode(to);
}
std::string b_echo() { return services().url("echo:http") + "/i/echo"; }

// Every request carries three credential headers holding the secret, plus `x-kept`, which each
// answered hop must pass on unchanged whatever its origin.
TEST_P(HttpRedirects, EveryHopIsCheckedAndCredentialsStayWithTheirOrigin) {
  const auto& c = GetParam();
  // Only B's log is cleared and checked, because a refused case must never reach B, whatever A
  // received.
  services().clear_requests("echo:http");
  FetchOptions options{.method = c.method,
                       .headers = {{"authorization", "Bearer s3cret"}, {"cookie", "sid=s3cret"}, {"x-api-key", "s3cret"}, {"x-kept", "1"}},
                       .body = c.body ? std::optional<std::string>(c.body) : std::nullopt,
                       .redirect = c.mode ? std::optional<std::string>(c.mode) : std::nullopt};
  // A body gets a content type so the echo can show whether the body's headers were dropped along
  // with it.
  if (c.body) options.headers.push_back({"content-type", "text/plain"});
  Fetched fetched = fetch(c.start(), options);
  if (c.refusal != nullptr) {
    ASSERT_FALSE(fetched.head.ok) << c.name;
    std::string expected = c.refusal;
    // Each placeholder is replaced once, at its first occurrence, with the origin known only at
    // run time.
    if (auto at = expected.find("{B}"); at != std::string::npos) expected.replace(at, 3, b());
    if (auto at = expected.find("{A}"); at != std::string::npos) expected.replace(at, 3, a());
    EXPECT_EQ(fetched.head.error, expected) << c.name;
    // Neither the body nor the query that hold the secret may leak into the refusal text.
    EXPECT_EQ(fetched.head.error.find("s3cret"), std::string::npos);
    EXPECT_TRUE(services().requests("echo:http").empty()) << c.name << ": B must not be reached";
    return;
  }
  ASSERT_TRUE(fetched.head.ok) << c.name << ": " << fetched.head.error;
  EXPECT_EQ(fetched.head.value["status"], c.status) << c.name;
  // A manual-mode 302 has no echo body to inspect, so the checks stop at the status.
  if (c.status != 200) return;
  auto echo = json::parse(fetched.body);
  EXPECT_EQ(echo["method"], c.final_method) << c.name;
  // A dropped body shows as an empty string in the echo.
  EXPECT_EQ(echo["body"], c.body_kept ? c.body : "") << c.name;
  EXPECT_EQ(echo["headers"].contains("content-type"), c.body_kept) << c.name;
  EXPECT_EQ(echo["headers"].contains("authorization"), c.credentials_kept) << c.name;
  EXPECT_EQ(echo["headers"].contains("cookie"), c.credentials_kept) << c.name;
  EXPECT_EQ(echo["headers"].contains("x-api-key"), c.credentials_kept) << c.name;  // a catalogue's key
  EXPECT_EQ(echo["headers"]["x-kept"], "1") << c.name;
}

// The 303 case reaches B because the method becomes GET and its body is dropped before the hop,
// while 307 and 308 keep the body and are refused before B is contacted. In the normalisation
// case, /i/%2e%2e/other resolves to /other, which the list refuses.
INSTANTIATE_TEST_SUITE_P(
    Hops, HttpRedirects,
    testing::Values(
        RedirectCase{"same origin keeps credentials", "GET", nullptr, [] { return via_a("/i/echo"); }, nullptr,
                     nullptr, 200, "GET", false, true},
        RedirectCase{"other origin drops credentials", "GET", nullptr, [] { return via_a(b_echo()); }, nullptr,
                     nullptr, 200, "GET", false, false},
        RedirectCase{"307 keeps the body on the same origin", "POST", "token=s3cret",
                     [] { return via_a("/i/echo", 307); }, nullptr, nullptr, 200, "POST", true, true},
        RedirectCase{"307 never carries the body to another origin", "POST", "token=s3cret",
                     [] { return via_a(b_echo(), 307); }, nullptr,
                     "refusing to send the request body on to another origin: {B}/i/echo", 0, "", false, false},
        RedirectCase{"308 PUT never carries the body to another origin", "PUT", "token=s3cret",
                     [] { return via_a(b_echo(), 308); }, nullptr,
                     "refusing to send the request body on to another origin: {B}/i/echo", 0, "", false, false},
        RedirectCase{"303 turns a POST into a GET without body", "POST", "token=s3cret",
                     [] { return via_a(b_echo(), 303); }, nullptr, nullptr, 200, "GET", false, false},
        RedirectCase{"302 turns a POST into a GET", "POST", "token=s3cret", [] { return via_a("/i/echo", 302); },
                     nullptr, nullptr, 200, "GET", false, true},
        RedirectCase{"a hop outside the list is refused", "GET", nullptr,
                     [] { return via_a(services().url("echo:http") + "/other?token=s3cret"); }, nullptr,
                     "redirect to a url that is not allowed: {B}/other", 0, "", false, false},
        RedirectCase{"a hop is matched after normalisation", "GET", nullptr,
                     [] { return via_a(services().url("echo:http") + "/i/%2e%2e/other"); }, nullptr,
                     "redirect to a url that is not allowed: {B}/other", 0, "", false, false},
        RedirectCase{"manual mode answers the redirect", "GET", nullptr, [] { return via_a(b_echo()); }, "manual",
                     nullptr, 302, "", false, false},
        RedirectCase{"error mode refuses the redirect", "GET", nullptr, [] { return via_a(b_echo()); }, "error",
                     "unexpected redirect for url ({A}/i/redirect)", 0, "", false, false},
        RedirectCase{"redirects are bounded", "GET", nullptr,
                     [] { return services().url("fetch_probe:http") + "/i/loop"; }, nullptr,
                     "too many redirects for url ({A}/i/loop)", 0, "", false, false}),
    [](const testing::TestParamInfo<RedirectCase>& info) {
      // gtest accepts only letters, digits and underscores in test names, so "307 keeps the body
      // on the same origin" becomes "307_keeps_the_body_on_the_same_origin".
      std::string name = info.param.name;
      for (auto& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// The redirect target is a loopback IP literal, and since it has no query, the refusal repeats the
// whole url.
TEST_F(HttpFacility, AnHttpsServiceCannotRedirectToALoopbackAddress) {
  // The case above with its exact text (the port is only known at run time).
  std::string target = "http://127.0.0.1:" + std::to_string(services().port("echo:http")) + "/i/echo";
  Fetched fetched = fetch(service() + "/redirect?to=" + encode(target));
  ASSERT_FALSE(fetched.head.ok);
  EXPECT_EQ(fetched.head.error, "redirect to a url that is not allowed: " + target);
}

TEST_F(HttpFacility, ManualRedirectShowsTheLocation) {
  Fetched fetched = fetch(via_a(b_echo()), {.redirect = "manual"});
  ASSERT_TRUE(fetched.head.ok);
  EXPECT_EQ(header(fetched.head, "location"), b_echo());
  // In manual mode the 302's own body is answered instead of being followed.
  EXPECT_EQ(fetched.body, "moving");
}

TEST_F(HttpFacility, StreamsALargeBodyInBoundedReads) {
  // 5 MiB + 17 bytes: at most 1 MiB per read, this needs at least 6 reads, and the odd 17 bytes
  // make the last read a short one.
  constexpr std::size_t kSize = 5 * 1024 * 1024 + 17;
  Answer rid = start(a() + "/i/big?size=" + std::to_string(kSize));
  ASSERT_TRUE(rid.ok);
  Answer head = test::call(*facility_, "fetch_send", {{"rid", rid.value}});
  ASSERT_TRUE(head.ok) << head.error;
  EXPECT_EQ(header(head, "content-length"), std::to_string(kSize));
  // A reader that is slow to come: the transfer fills its buffer and pauses rather than holding
  // the whole body.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // Waits 300 ms while the facility keeps running, before the first read.
  test::pump_until([&] { return std::chrono::steady_clock::now() >= until; });

  std::string body;
  int reads = 0;
  while (true) {
    Answer chunk = test::call(*facility_, "fetch_read_body", {{"rid", rid.value}});
    ASSERT_TRUE(chunk.ok) << chunk.error;
    std::string data = base64_decode(chunk.value["data"].get<std::string>()).value();
    ASSERT_LE(data.size(), 1u << 20) << "no read answers more than 1 MiB";
    body += data;
    ++reads;
    if (chunk.value["done"].get<bool>()) break;
  }
  ASSERT_EQ(body.size(), kSize);
  // Samples every 4093rd byte and expects it to equal its offset mod 251, so a lost, repeated or
  // reordered chunk shifts the pattern.
  for (std::size_t i = 0; i < kSize; i += 4093) ASSERT_EQ(static_cast<unsigned char>(body[i]), i % 251) << i;
  EXPECT_GE(reads, 6);
}

// `max_body` is the page's own bound (unset: only the facility's ceiling applies), `error` names
// the bound in force, and `bound` is the most body bytes a reader may get before the failure.
struct OversizedCase {
  const char* name;
  const char* path;
  std::optional<std::uint64_t> max_body;
  const char* error;
  bool refused_at_head;  // the Content-Length gives it away before any body is read
  std::uint64_t bound;
};

class HttpOversized : public HttpFacility, public testing::WithParamInterface<OversizedCase> {};

// Either the send fails at the head, or reads go on until one fails. A chunk marked done fails the
// test, since the flood never ends.
TEST_P(HttpOversized, AnAnswerPastItsBoundFailsAndEndsTheTransfer) {
  const auto& c = GetParam();
  Answer rid = start(a() + c.path, {.max_body = c.max_body});
  ASSERT_TRUE(rid.ok) << rid.error;
  Answer head = test::call(*facility_, "fetch_send", {{"rid", rid.value}});
  if (c.refused_at_head) {
    ASSERT_FALSE(head.ok);
    EXPECT_EQ(head.error, c.error);
  } else {
    ASSERT_TRUE(head.ok) << head.error;
    std::uint64_t taken = 0;
    std::optional<std::string> failure;
    while (!failure) {
      Answer chunk = test::call(*facility_, "fetch_read_body", {{"rid", rid.value}});
      if (!chunk.ok) {
        failure = chunk.error;
        break;
      }
      taken += base64_decode(chunk.value["data"].get<std::string>()).value().size();
      ASSERT_FALSE(chunk.value["done"].get<bool>()) << "an endless answer never ends well";
    }
    EXPECT_EQ(*failure, c.error);
    EXPECT_LE(taken, c.bound) << "nothing past the bound reaches the reader";
  }
  // The request is over: nothing of it is kept to be read.
  Answer after = test::call(*facility_, "fetch_read_body", {{"rid", rid.value}});
  ASSERT_FALSE(after.ok);
  EXPECT_EQ(after.error, fmt::format("unknown request id {}", rid.value.get<std::uint64_t>()));
}

// 4u << 20 is 4194304 bytes (4 MiB), and 201326592 is 192 MiB, far past it. 67108865 is one byte
// over the 64 MiB ceiling. A page bound of 2^40 is cut down to that ceiling, and a bound under 1
// MiB is named in bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpOversized,
    testing::Values(
        OversizedCase{"announced_past_the_readers_bound", "/i/flood?declare=201326592", 4u << 20,
                      "localhost sent an answer larger than 4 MiB", true, 4u << 20},
        OversizedCase{"endless_without_a_length", "/i/flood", 4u << 20, "localhost sent an answer larger than 4 MiB",
                      false, 4u << 20},
        OversizedCase{"endless_under_the_ceiling", "/i/flood", std::nullopt,
                      "localhost sent an answer larger than 64 MiB", false, 64u << 20},
        OversizedCase{"announced_past_the_ceiling", "/i/flood?declare=67108865", std::nullopt,
                      "localhost sent an answer larger than 64 MiB", true, 64u << 20},
        OversizedCase{"a_bound_above_the_ceiling_is_the_ceiling", "/i/flood?declare=67108865", 1ull << 40,
                      "localhost sent an answer larger than 64 MiB", true, 64u << 20},
        OversizedCase{"a_bound_in_bytes", "/i/flood", 1000, "localhost sent an answer larger than 1000 bytes", false,
                      1000}),
    [](const testing::TestParamInfo<OversizedCase>& info) { return std::string(info.param.name); });

// Zeros that libcurl decodes from the answer's encoding: a few KiB on the wire, any size once
// decoded, and read by a page slow to come, so the transfer fills its buffer and pauses.
class HttpEncodings : public HttpFacility, public testing::WithParamInterface<const char*> {
 protected:
  // `zeros` stays true only while every byte read is NUL. A failed read sets `failure` and leaves
  // `taken` at the bytes received before it.
  struct Read {
    Answer head;
    std::uint64_t taken = 0;
    bool zeros = true;
    std::optional<std::string> failure;
  };

  // Asks A for `decoded_size` zero bytes in the suite's encoding ("identity": none), lets 300 ms
  // pass so the transfer can fill and pause, then reads until done or failure.
  Read read_bomb(std::uint64_t decoded_size) {
    Read out;
    Answer rid = start(a() + fmt::format("/i/bomb?encoding={}&size={}", GetParam(), decoded_size));
    EXPECT_TRUE(rid.ok) << rid.error;
    out.head = test::call(*facility_, "fetch_send", {{"rid", rid.value}});
    if (!out.head.ok) return out;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    test::pump_until([&] { return std::chrono::steady_clock::now() >= until; });
    while (true) {
      Answer chunk = test::call(*facility_, "fetch_read_body", {{"rid", rid.value}});
      if (!chunk.ok) {
        out.failure = chunk.error;
        return out;
      }
      std::string data = base64_decode(chunk.value["data"].get<std::string>()).value();
      out.taken += data.size();
      out.zeros = out.zeros && data.find_first_not_of('\0') == std::string::npos;
      if (chunk.value["done"].get<bool>()) return out;
    }
  }
};

TEST_P(HttpEncodings, AnAnswerThatDecodesPastTheCeilingFailsAtIt) {
  // 83886080 is 80 MiB, 16 MiB past the 64 MiB ceiling; services() builds this brotli answer when
  // the servers start.
  Read read = read_bomb(83886080);
  ASSERT_TRUE(read.head.ok) << read.head.error;
  // The content-encoding header is checked only for the compressed encodings.
  if (std::string_view(GetParam()) != "identity") EXPECT_EQ(header(read.head, "content-encoding"), GetParam());
  EXPECT_EQ(read.failure, "localhost sent an answer larger than 64 MiB") << "after " << read.taken << " bytes";
  EXPECT_LE(read.taken, 64u << 20);
}

TEST_P(HttpEncodings, AnAnswerWithinTheBoundArrivesWholeThroughThePauses) {
  // 5242897 bytes once decoded, under the ceiling but enough to make the transfer pause and resume
  // several times.
  constexpr std::uint64_t kSize = (5u << 20) + 17;
  Read read = read_bomb(kSize);
  ASSERT_TRUE(read.head.ok) << read.head.error;
  EXPECT_EQ(read.failure, std::nullopt);
  EXPECT_EQ(read.taken, kSize);
  EXPECT_TRUE(read.zeros);
}

INSTANTIATE_TEST_SUITE_P(Encodings, HttpEncodings, testing::Values("identity", "gzip", "deflate", "br", "zstd"));

TEST_F(HttpFacility, AHeadRequestMayAnnounceAnyLength) {
  // The page asks file sizes this way; no body follows the head.
  Fetched fetched = fetch(a() + "/i/flood?declare=201326592", {.method = "HEAD", .max_body = 1u << 20});
  ASSERT_TRUE(fetched.head.ok) << fetched.head.error;
  EXPECT_EQ(header(fetched.head, "content-length"), "201326592");
  EXPECT_EQ(fetched.body, "");
}

TEST_F(HttpFacility, AnAnswerOfExactlyItsBoundArrivesWhole) {
  // The bound is inclusive: exactly 4194304 bytes is not larger than 4 MiB.
  constexpr std::uint64_t kBound = 4u << 20;
  Fetched fetched = fetch(a() + "/i/big?size=" + std::to_string(kBound), {.max_body = kBound});
  ASSERT_TRUE(fetched.head.ok) << fetched.head.error;
  EXPECT_EQ(fetched.body.size(), kBound);
}

TEST_F(HttpFacility, CancelEndsAWaitingRequest) {
  Answer rid = start(a() + "/i/hang");
  ASSERT_TRUE(rid.ok);
  // start_call leaves the send waiting on a server that never answers while the cancel goes in,
  // and wait then collects the send's failure.
  auto head = test::start_call(*facility_, "fetch_send", {{"rid", rid.value}});
  Answer cancelled = test::call(*facility_, "fetch_cancel", {{"rid", rid.value}});
  EXPECT_TRUE(cancelled.ok);
  Answer send = test::wait(head);
  ASSERT_FALSE(send.ok);
  EXPECT_EQ(send.error, "request cancelled");
  EXPECT_TRUE(test::call(*facility_, "fetch_cancel", {{"rid", rid.value}}).ok) << "cancelling twice is no error";
}

TEST_F(HttpFacility, AStalledRequestFailsAndASlowBodyThatMovesDoesNot) {
  // Fails here if setenv did not take, since the expected text below assumes 2 seconds.
  ASSERT_TRUE(kShortStall);
  Fetched stalled = fetch(a() + "/i/hang");
  ASSERT_FALSE(stalled.head.ok);
  EXPECT_EQ(stalled.head.error, "error sending request for url (" + a() + "/i/hang): timed out: nothing arrived for 2 seconds");

  // Five chunks 0.8 s apart: twice the stall time-out in all, never that long without a byte.
  Fetched slow = fetch(a() + "/i/trickle?chunks=5&every=800");
  ASSERT_TRUE(slow.head.ok) << slow.head.error;
  EXPECT_EQ(slow.body, "chunk\nchunk\nchunk\nchunk\nchunk\n");
}

TEST_F(HttpFacility, CancelBodyDropsTheRestOfTheBody) {
  // At 4 MiB the first read cannot be the last one. Once cancel_body runs, the id is forgotten,
  // just as after a failed transfer.
  Answer rid = start(a() + "/i/big?size=" + std::to_string(4 * 1024 * 1024));
  ASSERT_TRUE(test::call(*facility_, "fetch_send", {{"rid", rid.value}}).ok);
  Answer first = test::call(*facility_, "fetch_read_body", {{"rid", rid.value}});
  ASSERT_TRUE(first.ok);
  EXPECT_FALSE(first.value["done"].get<bool>());
  EXPECT_TRUE(test::call(*facility_, "fetch_cancel_body", {{"rid", rid.value}}).ok);
  Answer after = test::call(*facility_, "fetch_read_body", {{"rid", rid.value}});
  ASSERT_FALSE(after.ok);
  EXPECT_EQ(after.error, fmt::format("unknown request id {}", rid.value.get<std::uint64_t>()));
}

TEST_F(HttpFacility, TransportFailuresNameTheUrlWithoutItsQuery) {
  // Nothing is expected to listen on localhost port 1. The error names the url but drops its query
  // and the secret in it.
  Fetched fetched = fetch("http://localhost:1/i/x?token=s3cret");
  ASSERT_FALSE(fetched.head.ok);
  EXPECT_TRUE(fetched.head.error.starts_with("error sending request for url (http://localhost:1/i/x): "))
      << fetched.head.error;
  EXPECT_EQ(fetched.head.error.find("s3cret"), std::string::npos);
}

TEST_F(HttpFacility, LocalhostIsNeverReachedThroughAProxy) {
  // Both proxy variables point at another local address, so an echo that arrives from A shows the
  // localhost request went straight to A.
  test::ScopedEnv proxy("http_proxy", "http://127.0.0.1:9");
  test::ScopedEnv all("ALL_PROXY", "http://127.0.0.1:9");
  auto echo = fetch_echo(a() + "/i/echo");
  EXPECT_EQ(echo["method"], "GET");
}

TEST_F(HttpFacility, ArgumentsAreChecked) {
  // A string id fails type checking, a missing clientConfig is named in the message, and an
  // unknown numeric id gets its own message.
  Answer wrong = test::call(*facility_, "fetch_send", {{"rid", "1"}});
  ASSERT_FALSE(wrong.ok);
  EXPECT_TRUE(wrong.error.starts_with("invalid args `rid` for command `fetch_send`: ")) << wrong.error;
  Answer missing = test::call(*facility_, "fetch", json::object());
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "invalid args `clientConfig` for command `fetch`: command fetch missing required key clientConfig");
  Answer unknown = test::call(*facility_, "fetch_read_body", {{"rid", 999999u}});
  EXPECT_EQ(unknown.error, "unknown request id 999999");
}

// ---- cookie jar -----------------------------------------------------------------------------------

fs::path jar_path(const test::ScopedDataHome& home) {
  // The jar is a file in the app's cache directory under the data home; the tests below read and
  // write it in Netscape cookie format.
  return home.root() / "cache" / std::string(settings::kAppId) / ".cookies";
}

TEST_F(HttpFacility, CookiesAreKeptNativelyAndSurviveARestart) {
  Fetched set = fetch(a() + "/i/set-cookie?name=keep&value=v1&maxAge=3600");
  ASSERT_TRUE(set.head.ok);
  EXPECT_EQ(header(set.head, "set-cookie"), std::nullopt) << "the page never sees cookies";
  ASSERT_TRUE(fetch(a() + "/i/set-cookie?name=session&value=v2").head.ok);

  auto echo = fetch_echo(a() + "/i/echo");
  std::string sent = echo["headers"].value("cookie", "");
  EXPECT_NE(sent.find("keep=v1"), std::string::npos) << sent;
  EXPECT_NE(sent.find("session=v2"), std::string::npos) << sent;

  // on_exit writes the jar. Only the cookie with an expiry (maxAge=3600) is saved, and the session
  // cookie is left out.
  facility_->on_exit();
  fs::path file = jar_path(home_);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
  // 0600: readable and writable by the owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  std::string saved = test::read_file(file);
  // Each jar line is tab-separated, with the name followed by the value.
  EXPECT_NE(saved.find("keep\tv1"), std::string::npos);
  EXPECT_EQ(saved.find("session"), std::string::npos) << "session cookies end with the process";

  facility_.reset();
  // A new facility over the same home loads the jar, so only the persistent cookie comes back.
  start_facility();
  auto again = fetch_echo(a() + "/i/echo");
  EXPECT_EQ(again["headers"]["cookie"], "keep=v1");
  // Cookies belong to their host (not port): another host's request carries none.
  auto other = fetch_echo(service() + "/api/echo");
  EXPECT_FALSE(other["headers"].contains("cookie"));
}

// Setup alone creates the jar, empty and owner-only, before any cookie exists.
TEST_F(HttpFacility, TheJarIsCreatedPrivateAtSetUp) {
  struct stat info {};
  ASSERT_EQ(::stat(jar_path(home_).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(info.st_size, 0);
}

// A valid cookie line followed by bytes that do not parse makes the whole jar be dropped, not
// partly loaded. On exit, the empty jar is written back as just its header line.
TEST_F(HttpFacility, AnUnreadableJarGivesAnEmptyJar) {
  facility_.reset();
  fs::path file = jar_path(home_);
  std::string garbage = "# Netscape HTTP Cookie File\nlocalhost\tFALSE\t/\tFALSE\t4102444800\tkeep\tv1\n\x01\x02 not a jar\n";
  test::write_file(file, garbage);
  start_facility();
  auto echo = fetch_echo(a() + "/i/echo");
  EXPECT_FALSE(echo["headers"].contains("cookie"));
  facility_->on_exit();
  EXPECT_EQ(test::read_file(file), "# Netscape HTTP Cookie File\n");
}

TEST_F(HttpFacility, AJarThatCannotBeCreatedFailsTheStart) {
  // A regular file stands where the cache directory's parent must be, so creating the directory
  // fails, and setup reports that instead of running without a jar.
  test::write_file(home_.root() / "blocker", "a file, not a directory");
  test::ScopedEnv cache("XDG_CACHE_HOME", (home_.root() / "blocker" / "cache").string());
  auto facility = make_http_facility();
  auto status = facility->setup(host_.host);
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().text.starts_with("create the app cache dir ")) << status.error().text;
}

}  // namespace
}  // namespace vantor::shell
