#pragma once
// Messages from the native side to the page: events to the page's listeners and messages to its
// channels. Producers on any thread queue them without blocking; the main loop hands everything
// queued to the page in script calls (one JSON text given as an argument to the bridge's fixed
// function, never spliced into script), with at most one call in flight, so a burst of many
// thousand events costs few evaluations and arrives in order. Payloads stay the JSON text their
// producer wrote: a call joins them as they are, never reading or rewriting them. A call carries at
// most kMaxMessagesPerCall messages and about kMaxBytesPerCall bytes: the page renders between two
// calls, so a game that floods its output never holds the page's frames back for longer than one
// call takes. Emissions in a lane (EventLane: a game's output) keep only the lane's bound waiting:
// when the page falls behind, their oldest waiting payloads give way to one summary, so the page
// never has to take what it would only throw away.

#include "lib/command.hpp"
#include "shell/facility.hpp"

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace vantor::shell {

// One queued item: the payloads of one emission, a message to one channel, or a barrier.
struct PendingMessage {
  enum class Kind { event, channel, barrier };
  Kind kind = Kind::event;
  std::string event;             // event
  std::uint64_t channel = 0;     // channel
  EventTexts payloads;           // event: its payloads; channel: the one message
  std::size_t next = 0;          // payloads already delivered or dropped (an emission may span calls)
  std::function<void()> then;    // barrier
  std::shared_ptr<const EventLane> lane;  // event: the lane its payloads wait in, while queued
  std::size_t dropped = 0;       // event in a lane: no payloads of its own, the summary of this many
};

// What waits in each lane: payloads and their bytes (summaries aside).
struct LaneLoad {
  std::size_t payloads = 0;
  std::size_t bytes = 0;
};
using LaneLoads = std::map<const EventLane*, LaneLoad>;

// Appends `pending` to `queue`. An emission in a lane counts towards it; while the lane then holds
// more than its bound, its oldest waiting payloads are dropped (never the newest) and counted in
// one summary that stands before its first remaining payload.
void queue_message(std::deque<PendingMessage>& queue, LaneLoads& lanes, PendingMessage pending);

// Moves about one call's worth (`max_messages`, `max_bytes`, counting what `staged` holds already)
// from the front of `queue` to `staged`, where it no longer counts towards its lane; a summary
// becomes its one payload there.
void stage_messages(std::deque<PendingMessage>& queue, LaneLoads& lanes, std::deque<PendingMessage>& staged,
                    std::size_t max_messages, std::size_t max_bytes);

// The page's listeners of each event, in the order they listened.
struct Listener {
  std::uint32_t id;
  std::uint64_t channel;
};
using Listeners = std::map<std::string, std::vector<Listener>, std::less<>>;

// What one script call carries: the text [[channel, message, ...], ...] (consecutive messages to one
// channel share an entry), how many messages that is, and the barriers reached on the way, which
// run once the call has been handled.
struct DeliveryBatch {
  std::string text;
  std::size_t messages = 0;
  std::vector<std::function<void()>> barriers;
};

// Takes one call's worth from the front of `queue`, in order: events go to their listeners as they
// are now (an event nobody listens to is dropped), whole emissions or their first payloads while
// the call stays within `max_messages` messages and `max_bytes` bytes of text. A message larger
// than `max_bytes` goes alone. What is left stays at the front of `queue`.
DeliveryBatch take_delivery_batch(std::deque<PendingMessage>& queue, const Listeners& listeners, std::size_t max_messages,
                                  std::size_t max_bytes);

class PageDelivery : public EventSink, public ChannelSink {
 public:
  // Small enough that the page takes one call well within a frame while a game floods its output.
  static constexpr std::size_t kMaxMessagesPerCall = 500;
  static constexpr std::size_t kMaxBytesPerCall = 64 * 1024;

  PageDelivery() = default;
  PageDelivery(const PageDelivery&) = delete;
  PageDelivery& operator=(const PageDelivery&) = delete;

  // Any thread.
  void emit(std::string_view event, Reply payload) override;
  void emit_texts(std::string_view event, EventTexts payloads) override;
  void emit_lane_texts(std::string_view event, EventTexts payloads, const std::shared_ptr<const EventLane>& lane) override;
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

  // Main thread: hands `pieces` to the page, each one message to `channel`, once everything queued
  // so far has reached it: one piece rides first in each script call, beside what the queue has
  // for that call, so the page takes a long answer in short steps between which it renders, and
  // what is queued after the pieces does not wait for all of them. `then` runs once the last piece
  // has been handled, or at once when there is no view. A page that has reloaded meanwhile drops
  // what comes for a channel it never opened.
  void stream(std::uint64_t channel, std::vector<std::string> pieces, std::function<void()> then);

  // How many script calls have carried messages so far.
  std::uint64_t deliveries() const { return deliveries_.load(); }

 private:
  struct Stream {
    std::uint64_t channel = 0;
    std::vector<std::string> pieces;
    std::size_t next = 0;
    std::function<void()> then;
  };
  void wake();  // main thread: a flush runs soon unless one is under way
  void take_stream_piece(DeliveryBatch& batch);
  void enqueue(PendingMessage pending);
  void flush();  // main thread
  static void on_delivered(GObject* source, GAsyncResult* result, gpointer self);

  std::mutex mutex_;
  std::deque<PendingMessage> queue_;
  LaneLoads lanes_;
  bool scheduled_ = false;  // under mutex_: a flush is posted, a delivery is in flight or staged_ holds more

  // Main thread only.
  std::deque<PendingMessage> staged_;  // taken from queue_ for the next call, not delivered yet
  WebKitWebView* view_ = nullptr;
  Listeners listeners_;
  std::uint32_t next_listener_ = 1;
  std::vector<std::function<void()>> in_flight_barriers_;
  std::deque<Stream> streams_;  // let out to the page, oldest first
  std::atomic<std::uint64_t> deliveries_{0};
};

}  // namespace vantor::shell
