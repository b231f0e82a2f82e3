/*
 * Tests the process-wide shared HTTP client against local services started once per suite. An echo
 * server reflects each request as JSON, and a probe answers with hangs, trickles, malformed heads
 * and oversized bodies. The tests check default headers, form encoding, status handling,
 * https-only redirects, sink-driven stopping, transport and stall errors, and reuse after a bad
 * answer. They also check concurrent sends and body bounds, each through the same shared client.
 */
#include "lib/http_client.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantor::http {
namespace {

// A short stall time-out for this binary, set before the client first reads it.
const bool kShortStall = [] { return setenv("VANTOR_TEST_HTTP_STALL_SECONDS", "2", 1) == 0; }();

class SharedClient : public testing::Test {
 protected:
  // Services are created before the first test of the suite and deleted after the last one, so
  // every test shares the same servers and URLs.
  static void SetUpTestSuite() { services_ = new test::Services({"echo", "echo:0:http", "fetch_probe:0:http", "fetch_probe"}); }
  static void TearDownTestSuite() {
    delete services_;
    services_ = nullptr;
  }
  static test::Services* services_;
  std::string https() const { return services_->url("echo"); }
  std::string probe() const { return services_->url("fetch_probe:http"); }
  std::string tls_probe() const { return services_->url("fetch_probe"); }
};

test::Services* SharedClient::services_ = nullptr;

TEST_F(SharedClient, SendsAcceptAndNoUserAgentOverTrustedTls) {
  // The echo body lists the request headers by lower-case name, which is how the test can see the
  // Accept header that was sent and the User-Agent that was not.
  auto response = shared_http_client().send({.url = https() + "/hello"});
  ASSERT_TRUE(response.ok()) << response.error().text;
  EXPECT_EQ(response->status, 200);
  auto echo = json::parse(response->body);
  EXPECT_EQ(echo["headers"]["accept"], "*/*");
  EXPECT_FALSE(echo["headers"].contains("user-agent"));
}

TEST_F(SharedClient, PostsFormsInOrder) {
  Request request{.method = "POST", .url = https() + "/token"};
  // Pairs keep their order, a space becomes '+', and '&' and '=' inside a value are
  // percent-encoded: "a&b=c" becomes "a%26b%3Dc".
  request.body = form_urlencode({{"client_id", "abc"}, {"scope", "XboxLive.signin offline_access"}, {"x", "a&b=c"}});
  request.form_body = true;
  auto response = shared_http_client().send(request);
  ASSERT_TRUE(response.ok()) << response.error().text;
  auto echo = json::parse(response->body);
  EXPECT_EQ(echo["body"], "client_id=abc&scope=XboxLive.signin+offline_access&x=a%26b%3Dc");
  EXPECT_EQ(echo["headers"]["content-type"], "application/x-www-form-urlencoded");
}

TEST_F(SharedClient, StatusesAreResponsesNotErrors) {
  auto response = shared_http_client().send({.url = https() + "/status/404"});
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(status_text(404), "404 Not Found");
  // A code with no known reason phrase still gets a text, with a placeholder after the number.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

TEST_F(SharedClient, HttpsOnlyRefusesARedirectToHttp) {
  std::string to = services_->url("echo:http") + "/x";
  // The TLS echo redirects to its plain-HTTP twin. With https_only set, the client must refuse to
  // follow; with it cleared, the same request must end at that twin with a 200.
  Request request{.url = https() + "/redirect?to=" + to, .https_only = true};
  auto refused = shared_http_client().send(request);
  EXPECT_FALSE(refused.ok());
  request.https_only = false;
  auto followed = shared_http_client().send(request);
  ASSERT_TRUE(followed.ok()) << followed.error().text;
  EXPECT_EQ(followed->status, 200);
}

TEST_F(SharedClient, StreamingStopsWhenTheSinkSaysSo) {
  int chunks = 0;
  // The sink returns false on its first call, so the transfer must end with "transfer stopped"
  // after exactly one chunk.
  auto result = shared_http_client().stream({.url = https() + "/x"}, [&](const ResponseHead& head, std::string_view) {
    EXPECT_EQ(head.status, 200);
    ++chunks;
    return false;
  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "transfer stopped");
  EXPECT_EQ(chunks, 1);
}

TEST_F(SharedClient, UnreachableHostIsATransportError) {
  // Nothing is expected to listen on port 1 of loopback, and the error text must name the URL that
  // failed.
  auto result = shared_http_client().send({.url = "https://127.0.0.1:1/"});
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().text.find("https://127.0.0.1:1/"), std::string::npos);
}

TEST_F(SharedClient, AServerThatNeverAnswersTimesOut) {
  // Both the setenv call and the client's reading of it must have succeeded, or the expected
  // message below would not say 2 seconds.
  ASSERT_TRUE(kShortStall);
  ASSERT_EQ(transfer_timeouts().stall_seconds, 2);
  // Both methods must hit the same stall time-out with the same message.
  for (const char* method : {"GET", "POST"}) {
    Request request{.method = method, .url = probe() + "/hang"};
    auto result = shared_http_client().send(request);
    ASSERT_FALSE(result.ok()) << method;
    EXPECT_EQ(result.error().text, "error sending request for url (" + probe() + "/hang): timed out: nothing arrived for 2 seconds");
  }
}

TEST_F(SharedClient, ASlowBodyThatKeepsMovingIsNotCut) {
  // Five chunks 0.8 s apart: twice the stall time-out in all, never that long without a byte.
  std::string body;
  auto result = shared_http_client().stream({.url = probe() + "/trickle?chunks=5&every=800"},
                                            [&](const ResponseHead&, std::string_view chunk) {
                                              body.append(chunk);
                                              return true;
                                            });
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(body, "chunk\nchunk\nchunk\nchunk\nchunk\n");
}

// libcurl 7.88 unfolds a first header line folded onto nothing into the last header of the
// handle's previous answer, which it has freed by then: on a handle that served a request before,
// such an answer wrote into freed memory (and the process died of a double free).
TEST_F(SharedClient, AFirstHeaderLineFoldedOntoNothingFailsTheRequestOnAThreadThatSentBefore) {
  const std::string folded = probe() + "/i/folded-head";
  std::optional<Result<Response>> before, answer, after;
  // A new thread makes the three sends in order, so the folded answer arrives on a thread that has
  // already sent a request. The third send shows that the same thread still works afterwards.
  std::thread([&] {
    before.emplace(shared_http_client().send({.url = probe() + "/i/echo"}));
    answer.emplace(shared_http_client().send({.url = folded}));
    after.emplace(shared_http_client().send({.url = probe() + "/i/echo"}));
  }).join();
  ASSERT_TRUE(before->ok()) << before->error().text;
  ASSERT_FALSE(answer->ok()) << "read as " << (*answer)->status << " with " << (*answer)->headers.size() << " headers";
  EXPECT_TRUE(answer->error().text.starts_with("error sending request for url (" + folded + "): ")) << answer->error().text;
  ASSERT_TRUE(after->ok()) << after->error().text;
  EXPECT_EQ((*after)->status, 200);
}

// Task threads send at once through the one client: the connections, DNS answers and TLS
// sessions they share stay whole, and every answer is its own request's.
TEST_F(SharedClient, ThreadsSendingAtOnceEachGetTheirOwnAnswers) {
  constexpr int kThreads = 6;
  constexpr int kRequests = 20;
  // Each thread writes only its own vector, so no lock is needed, and the vectors are read only
  // after every join.
  std::vector<std::vector<std::string>> wrong(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        // The path is unique to each thread and request, so an echo body without it proves that
        // the answer belonged to another request.
        const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
        auto response = shared_http_client().send({.url = https() + path});
        if (!response.ok()) {
          wrong[t].push_back(path + ": " + response.error().text);
        } else if (response->status != 200 || response->body.find(path) == std::string::npos) {
          wrong[t].push_back(path + ": " + std::to_string(response->status) + " " + response->body);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // gtest evaluates the streamed message only when the check fails, so front() is called only on a
  // vector that is not empty.
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(wrong[t].empty()) << wrong[t].front();
}

struct BoundCase {
  const char* name;
  const char* method;
  const char* path;  // on the probe; "{https}" stands for the probe's address over TLS
  // Passed as the request's max_body, in bytes.
  std::uint64_t bound;
  const char* error;  // none: the answer arrives whole
  // Checked only when `error` is null, against both the sent body and the streamed byte count.
  std::size_t size = 0;
};

// Every answer past its bound here ends at the stand-in after 16 MiB, so that a client without a
// bound fails the test rather than the machine.
class SharedClientBounds : public SharedClient, public testing::WithParamInterface<BoundCase> {};

TEST_P(SharedClientBounds, NoAnswerIsReadPastTheRequestsBound) {
  const auto& c = GetParam();
  std::string path = c.path;
  // Seven characters is the length of "{https}", and the replacement sends the redirect from the
  // plain-HTTP probe to its TLS address.
  if (auto at = path.find("{https}"); at != std::string::npos) path.replace(at, 7, tls_probe());
  // The same request goes through both send and stream, so each path must enforce the bound the
  // same way.
  Request request{.method = c.method, .url = probe() + path, .max_body = c.bound};
  auto sent = shared_http_client().send(request);
  std::uint64_t streamed = 0;
  auto stream = shared_http_client().stream(request, [&](const ResponseHead&, std::string_view chunk) {
    streamed += chunk.size();
    return true;
  });
  if (c.error != nullptr) {
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().text, c.error);
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error().text, c.error);
    EXPECT_LE(streamed, c.bound) << "the sink never sees a byte past the bound";
  } else {
    ASSERT_TRUE(sent.ok()) << sent.error().text;
    EXPECT_EQ(sent->body.size(), c.size);
    ASSERT_TRUE(stream.ok()) << stream.error().text;
    EXPECT_EQ(streamed, c.size);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedClientBounds,
    testing::Values(
        BoundCase{"announced_past_the_bound", "GET", "/i/flood?declare=16777216", 1 << 20,
                  "localhost sent an answer larger than 1 MiB"},
        BoundCase{"without_a_length", "GET", "/i/bomb?size=16777216", 1 << 20, "localhost sent an answer larger than 1 MiB"},
        BoundCase{"a_bound_in_kib", "GET", "/i/bomb?size=16777216", 64 << 10, "localhost sent an answer larger than 64 KiB"},
        BoundCase{"the_sender_after_a_redirect", "GET", "/i/redirect?to={https}/i/bomb?size=16777216", 64 << 10,
                  "127.0.0.1 sent an answer larger than 64 KiB"},
        BoundCase{"exactly_the_bound", "GET", "/i/big?size=65536", 64 << 10, nullptr, 65536},
        BoundCase{"a_head_may_announce_more", "HEAD", "/i/flood?declare=201326592", 1 << 20, nullptr, 0}),
    [](const testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantor::http
