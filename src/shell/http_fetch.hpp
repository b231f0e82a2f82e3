#pragma once
// The transfers of the page's HTTP fetch. One worker thread drives every transfer through a libcurl
// multi handle, so the main loop never waits on the network; the body is buffered up to a bound and
// the transfer paused until the page has read it.
//
// Redirects are followed here, hop by hop, never by libcurl: each hop's normalised URL must pass the
// allow list; a hop to another origin loses the Authorization and Cookie headers the page set, and
// a request body (it may carry a token) is never sent on to another origin: such a redirect fails.
// "localhost" always resolves to 127.0.0.1 and is never reached through a proxy.
//
// No answer is read without a bound: a body (as decoded) past the request's `max_body`, or a
// Content-Length that announces one, fails the request and ends the transfer there, so an endless
// answer costs no more than the bound.

#include "lib/http_client.hpp"
#include "lib/url.hpp"
#include "shell/allow_list.hpp"

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantor::shell {

// The ceiling of every answer's body; a reader may ask for a lower bound of its own.
inline constexpr std::uint64_t kMaxAnswerBody = 64ull << 20;

// "{host} sent an answer larger than {n} MiB" (KiB or bytes for a bound that is no whole MiB).
std::string answer_too_large_text(const url::Url& url, std::uint64_t max_body);

enum class RedirectMode {
  follow,  // up to kMaxRedirects hops
  error,   // a redirect fails the request
  manual,  // the redirect response is the answer
};

struct FetchRequest {
  std::string method = "GET";
  url::Url url;  // admitted by the allow list
  std::vector<http::Header> headers;
  std::optional<std::string> body;
  std::optional<long> connect_timeout_ms;
  RedirectMode redirect = RedirectMode::follow;
  std::uint64_t max_body = kMaxAnswerBody;  // at most kMaxAnswerBody
};

struct FetchHead {
  long status = 0;
  std::string url;                    // of the final hop
  std::vector<http::Header> headers;  // as received, without Set-Cookie (the jar keeps those)
};

// What the worker has received for one fetch, read by the main thread. Guarded by `mutex`.
struct FetchProgress {
  std::optional<FetchHead> head;
  std::optional<std::string> failure;  // the request failed: before the head or in the body
  std::string body;                    // received and not read yet
  bool complete = false;               // the whole body has arrived
  bool paused = false;                 // the worker waits for the reader to take some body
  bool notify_pending = false;         // a notification is on its way to the reader
};

struct Fetch {
  explicit Fetch(std::uint64_t fetch_id) : id(fetch_id) {}
  const std::uint64_t id;
  std::mutex mutex;
  FetchProgress progress;
};

class FetchEngine {
 public:
  static constexpr std::size_t kBodyHighWater = 1 << 20;
  static constexpr int kMaxRedirects = 10;

  // Called on the worker when a fetch's progress changed and no notification is pending; the
  // receiver clears `notify_pending` when it looks at the progress.
  using Notify = std::function<void(const std::shared_ptr<Fetch>&)>;

  // `cookies`: the share of the cookie jar, which must outlive the engine.
  FetchEngine(const AllowList& allow_list, CURLSH* cookies, Notify notify);
  ~FetchEngine();
  FetchEngine(const FetchEngine&) = delete;
  FetchEngine& operator=(const FetchEngine&) = delete;

  void start(std::shared_ptr<Fetch> fetch, FetchRequest request);
  // The reader took body below the high-water mark of a paused transfer.
  void resume(std::shared_ptr<Fetch> fetch);
  // Ends the transfer; its progress is not touched again.
  void cancel(std::shared_ptr<Fetch> fetch);

  struct Transfer;

 private:
  enum class Op { start, resume, cancel };
  struct Command {
    Op op;
    std::shared_ptr<Fetch> fetch;
    FetchRequest request;
  };

  void post(Command command);
  void run();
  void apply(Command& command);
  void begin_hop(Transfer& transfer);
  void finish_hop(CURL* easy, CURLcode result);
  void follow_redirect(Transfer& transfer);
  void end(Transfer& transfer);
  void pause_full_transfers();

 public:
  // Worker-side helpers for the libcurl callbacks.
  void fail(Transfer& transfer, std::string text);
  void signal(const std::shared_ptr<Fetch>& fetch);
  // Pauses the transfer once the current round of reading is over.
  void pause_later(Transfer& transfer);

 private:
  const AllowList& allow_list_;
  CURLSH* cookies_;
  Notify notify_;

  std::mutex queue_mutex_;
  std::deque<Command> queue_;
  bool stopping_ = false;

  CURLM* multi_ = nullptr;
  std::map<const Fetch*, std::unique_ptr<Transfer>> transfers_;  // worker only
  std::vector<const Fetch*> pausing_;                            // worker only: to pause after this round
  std::thread worker_;
};

}  // namespace vantor::shell
