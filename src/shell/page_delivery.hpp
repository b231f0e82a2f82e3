#pragma once
// Messages from the native side to the page: events to the page's listeners and messages to its
// channels. Producers on any thread queue them without blocking; the main loop hands everything
// queued to the page in script calls (one JSON text given as an argument to the bridge's fixed
// function, never spliced into script), with at most one call in flight, so a burst of many
// thousand events costs few evaluations and arrives in order. A call carries at most
// kMaxMessagesPerCall messages: the page renders between two calls, so a game that floods its
// output never holds the page's frames back for longer than one call takes.

#include "lib/command.hpp"
#include "shell/facility.hpp"

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace vantor::shell {

class PageDelivery : public EventSink, public ChannelSink {
 public:
  static constexpr std::size_t kMaxMessagesPerCall = 2000;

  PageDelivery() = default;
  PageDelivery(const PageDelivery&) = delete;
  PageDelivery& operator=(const PageDelivery&) = delete;

  // Any thread.
  void emit(std::string_view event, Reply payload) override;
  void emit_all(std::string_view event, std::vector<Reply> payloads) override;
  void send(std::uint64_t channel, Reply message) override;

  // Main thread: the page's listeners (the event facility keeps them here).
  std::uint32_t listen(std::string event, std::uint64_t channel);
  void unlisten(std::string_view event, std::uint32_t id);

  // Main thread: the view that receives everything; a new document forgets the old listeners.
  void attach(WebKitWebView* view);
  void page_replaced();

  // Main thread: runs `then` once everything queued so far has reached the page. Answers to calls
  // go through it, so an answer never overtakes the progress messages and events sent before it
  // (an update's "Finished", a game's last output lines).
  void after_delivered(std::function<void()> then);

  // How many script calls have carried messages so far.
  std::uint64_t deliveries() const { return deliveries_.load(); }

 private:
  struct Pending {
    bool is_event;
    std::string event;        // is_event
    std::uint64_t channel;    // !is_event
    std::string json;         // the payload as JSON text
    std::function<void()> then;  // a barrier (after_delivered) when set
  };
  struct Listener {
    std::uint32_t id;
    std::uint64_t channel;
  };

  static Pending event_message(std::string_view event, const Reply& payload);
  void enqueue(std::span<Pending> pending);
  void flush();  // main thread
  static void on_delivered(GObject* source, GAsyncResult* result, gpointer self);

  std::mutex mutex_;
  std::deque<Pending> queue_;
  bool scheduled_ = false;  // under mutex_: a flush is posted or a delivery is in flight

  // Main thread only.
  WebKitWebView* view_ = nullptr;
  std::map<std::string, std::vector<Listener>, std::less<>> listeners_;
  std::uint32_t next_listener_ = 1;
  std::vector<std::function<void()>> in_flight_barriers_;
  std::atomic<std::uint64_t> deliveries_{0};
};

}  // namespace vantor::shell
