#include "shell/page_delivery.hpp"

#include "lib/handles.hpp"
#include "shell/bridge_script.hpp"
#include "shell/main_thread.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>

namespace vantor::shell {

namespace {

PendingMessage one_payload(PendingMessage::Kind kind, std::string_view json) {
  PendingMessage pending;
  pending.kind = kind;
  pending.payloads.open().append(json);
  pending.payloads.close();
  return pending;
}

// The text of one call: entries [channel, message, ...] in a list.
class BatchText {
 public:
  // A new entry's "],[", the channel's digits and the comma after them, at most.
  static constexpr std::size_t kEntry = 24;

  BatchText(std::string& text, std::size_t max_bytes) : text_(text), max_bytes_(max_bytes) { text_ = "["; }

  // What `bytes` of messages for `channel` add to the text, and whether that still fits; the first
  // message of a call always does.
  std::size_t cost(std::uint64_t channel, std::size_t bytes) const { return bytes + (open_ == channel ? 1 : kEntry); }
  bool fits(std::size_t messages, std::size_t cost) const {
    return messages == 0 || text_.size() + cost + 2 <= max_bytes_;
  }

  // Messages for `channel`: `run` is one message's JSON text or several, comma-separated.
  void add(std::uint64_t channel, std::string_view run, std::size_t count) {
    if (open_ == channel) {
      text_.push_back(',');
    } else {
      if (open_) text_ += "],";
      text_.push_back('[');
      text_ += std::to_string(channel);
      text_.push_back(',');
      open_ = channel;
    }
    text_.append(run);
    messages_ += count;
  }
  std::size_t messages() const { return messages_; }
  void close() {
    if (open_) text_.push_back(']');
    text_.push_back(']');
  }

 private:
  std::string& text_;
  std::size_t max_bytes_;
  std::optional<std::uint64_t> open_;
  std::size_t messages_ = 0;
};

// The payloads of an emission not yet delivered or dropped, and their text's size.
std::size_t waiting(const PendingMessage& pending) {
  if (pending.kind == PendingMessage::Kind::barrier) return 0;
  return pending.payloads.size() - pending.next;
}
std::size_t waiting_bytes(const PendingMessage& pending) {
  if (waiting(pending) == 0) return 0;
  return pending.payloads.run(pending.next, pending.payloads.size()).size() + 1;
}

}  // namespace

void queue_message(std::deque<PendingMessage>& queue, LaneLoads& lanes, PendingMessage pending) {
  const EventLane* lane = pending.lane.get();
  if (lane == nullptr || pending.dropped > 0) {
    queue.push_back(std::move(pending));
    return;
  }
  LaneLoad& load = lanes[lane];
  load.payloads += waiting(pending);
  load.bytes += waiting_bytes(pending);
  queue.push_back(std::move(pending));
  auto over = [&] { return load.payloads > 1 && (load.payloads > lane->max_pending || load.bytes > lane->max_bytes); };
  if (!over()) return;
  auto first = std::find_if(queue.begin(), queue.end(), [&](const PendingMessage& m) { return m.lane.get() == lane; });
  if (first->dropped == 0) {
    PendingMessage summary;
    summary.event = first->event;
    summary.lane = first->lane;
    first = queue.insert(first, std::move(summary));
  }
  std::size_t at = static_cast<std::size_t>(first - queue.begin());
  std::size_t i = at + 1;
  while (over()) {
    while (queue[i].lane.get() != lane) ++i;  // the newest payload stays, so one is found
    PendingMessage& oldest = queue[i];
    while (oldest.next < oldest.payloads.size() && over()) {
      std::size_t bytes = oldest.payloads.payload(oldest.next).size() + 1;
      ++oldest.next;
      --load.payloads;
      load.bytes -= std::min(load.bytes, bytes);
      ++queue[at].dropped;
    }
    if (oldest.next < oldest.payloads.size()) break;
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void stage_messages(std::deque<PendingMessage>& queue, LaneLoads& lanes, std::deque<PendingMessage>& staged,
                    std::size_t max_messages, std::size_t max_bytes) {
  std::size_t messages = 0;
  std::size_t bytes = 0;
  for (const auto& pending : staged) {
    messages += waiting(pending);
    bytes += waiting_bytes(pending);
  }
  while (!queue.empty() && messages < max_messages && bytes < max_bytes) {
    PendingMessage pending = std::move(queue.front());
    queue.pop_front();
    if (pending.lane) {
      if (pending.dropped > 0) {
        pending.payloads.open() += pending.lane->summary(pending.dropped);
        pending.payloads.close();
        pending.dropped = 0;
      } else if (auto it = lanes.find(pending.lane.get()); it != lanes.end()) {
        it->second.payloads -= std::min(it->second.payloads, waiting(pending));
        it->second.bytes -= std::min(it->second.bytes, waiting_bytes(pending));
        if (it->second.payloads == 0) lanes.erase(it);
      }
      pending.lane.reset();
    }
    messages += waiting(pending);
    bytes += waiting_bytes(pending);
    staged.push_back(std::move(pending));
  }
}

DeliveryBatch take_delivery_batch(std::deque<PendingMessage>& queue, const Listeners& listeners, std::size_t max_messages,
                                  std::size_t max_bytes) {
  DeliveryBatch batch;
  BatchText text(batch.text, max_bytes);
  bool full = false;
  while (!queue.empty() && !full) {
    PendingMessage& front = queue.front();
    if (front.kind == PendingMessage::Kind::barrier) {
      batch.barriers.push_back(std::move(front.then));
      queue.pop_front();
      continue;
    }
    if (text.messages() >= max_messages) break;
    if (front.kind == PendingMessage::Kind::channel) {
      std::string_view message = front.payloads.payload(0);
      if (!text.fits(text.messages(), text.cost(front.channel, message.size()))) break;
      text.add(front.channel, message, 1);
      queue.pop_front();
      continue;
    }
    auto it = listeners.find(front.event);
    const std::size_t total = front.payloads.size();
    if (it == listeners.end()) {
      front.next = total;  // nobody listens
    } else if (it->second.size() == 1) {
      // One listener, the usual case: the emission's payloads go as one run of its text.
      std::uint64_t channel = it->second.front().channel;
      std::size_t first = front.next;
      std::size_t last = first;
      std::size_t bytes = 0;
      while (last < total && text.messages() + (last - first) < max_messages) {
        std::size_t more = bytes + front.payloads.payload(last).size() + (last > first ? 1 : 0);
        if (!text.fits(text.messages() + (last - first), text.cost(channel, more))) break;
        bytes = more;
        ++last;
      }
      if (last > first) text.add(channel, front.payloads.run(first, last), last - first);
      front.next = last;
    } else {
      // Each payload to every listener before the next payload, as the listeners were told.
      const auto& all = it->second;
      while (front.next < total) {
        std::size_t bytes = all.size() * (front.payloads.payload(front.next).size() + BatchText::kEntry);
        bool room = text.messages() + all.size() <= max_messages && text.fits(text.messages(), bytes);
        if (text.messages() > 0 && !room) break;
        for (const auto& listener : all) text.add(listener.channel, front.payloads.payload(front.next), 1);
        ++front.next;
      }
    }
    if (front.next < total) {
      full = true;
    } else {
      queue.pop_front();
    }
  }
  text.close();
  batch.messages = text.messages();
  return batch;
}

void PageDelivery::emit(std::string_view event, Reply payload) {
  // Serialised here, on the producer's thread, to keep the main loop free.
  PendingMessage pending = one_payload(PendingMessage::Kind::event, dump_compact(payload));
  pending.event = event;
  enqueue(std::move(pending));
}

void PageDelivery::emit_texts(std::string_view event, EventTexts payloads) {
  if (payloads.empty()) return;
  PendingMessage pending;
  pending.event = event;
  pending.payloads = std::move(payloads);
  enqueue(std::move(pending));
}

void PageDelivery::emit_lane_texts(std::string_view event, EventTexts payloads,
                                   const std::shared_ptr<const EventLane>& lane) {
  if (payloads.empty()) return;
  PendingMessage pending;
  pending.event = event;
  pending.payloads = std::move(payloads);
  pending.lane = lane;
  enqueue(std::move(pending));
}

void PageDelivery::send(std::uint64_t channel, Reply message) {
  PendingMessage pending = one_payload(PendingMessage::Kind::channel, dump_compact(message));
  pending.channel = channel;
  enqueue(std::move(pending));
}

void PageDelivery::after_delivered(std::function<void()> then) {
  {
    std::lock_guard lock(mutex_);
    if (scheduled_ || !queue_.empty()) {
      PendingMessage barrier;
      barrier.kind = PendingMessage::Kind::barrier;
      barrier.then = std::move(then);
      queue_.push_back(std::move(barrier));
      return;
    }
  }
  then();
}

void PageDelivery::stream(std::uint64_t channel, std::vector<std::string> pieces, std::function<void()> then) {
  auto pending = std::make_shared<Stream>(Stream{channel, std::move(pieces), 0, std::move(then)});
  after_delivered([this, pending] {
    streams_.push_back(std::move(*pending));
    wake();
  });
}

void PageDelivery::wake() {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    if (!scheduled_) scheduled_ = post = true;
  }
  if (post) post_to_main([this] { flush(); });
}

void PageDelivery::take_stream_piece(DeliveryBatch& batch) {
  // Without a view the pieces have nobody to go to.
  while (!streams_.empty() && view_ == nullptr) {
    batch.barriers.push_back(std::move(streams_.front().then));
    streams_.pop_front();
  }
  if (streams_.empty()) return;
  Stream& stream = streams_.front();
  std::string entry = "[" + std::to_string(stream.channel) + ",";
  entry += stream.pieces[stream.next];
  entry += batch.messages > 0 ? "]," : "]";
  std::string().swap(stream.pieces[stream.next]);
  ++stream.next;
  batch.text.insert(1, entry);
  ++batch.messages;
  if (stream.next == stream.pieces.size()) {
    batch.barriers.push_back(std::move(stream.then));
    streams_.pop_front();
  }
}

void PageDelivery::enqueue(PendingMessage pending) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    queue_message(queue_, lanes_, std::move(pending));
    if (!scheduled_) scheduled_ = post = true;
  }
  if (post) post_to_main([this] { flush(); });
}

std::uint32_t PageDelivery::listen(std::string event, std::uint64_t channel) {
  std::uint32_t id = next_listener_++;
  listeners_[std::move(event)].push_back(Listener{id, channel});
  return id;
}

void PageDelivery::unlisten(std::string_view event, std::uint32_t id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  std::erase_if(it->second, [&](const Listener& l) { return l.id == id; });
  if (it->second.empty()) listeners_.erase(it);
}

void PageDelivery::attach(WebKitWebView* view) { view_ = view; }

void PageDelivery::page_replaced() { listeners_.clear(); }

void PageDelivery::flush() {
  {
    std::lock_guard lock(mutex_);
    // Only what the next call can carry: the rest waits in queue_, where its lane still bounds it.
    stage_messages(queue_, lanes_, staged_, kMaxMessagesPerCall, kMaxBytesPerCall);
    if (staged_.empty() && streams_.empty()) {
      scheduled_ = false;
      return;
    }
  }
  // No call is in flight now, so what waits only for messages already handled goes at once rather
  // than after the next call (which, while an answer comes in pieces, always carries one).
  while (!staged_.empty() && staged_.front().kind == PendingMessage::Kind::barrier) {
    auto then = std::move(staged_.front().then);
    staged_.pop_front();
    then();
  }
  // Events are resolved to their listeners now, on the main thread, where listeners change.
  DeliveryBatch batch = take_delivery_batch(staged_, listeners_, kMaxMessagesPerCall, kMaxBytesPerCall);
  take_stream_piece(batch);
  if (batch.messages == 0 || view_ == nullptr) {
    if (staged_.empty() && streams_.empty()) {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        scheduled_ = false;
      } else {
        post_to_main([this] { flush(); });
      }
    } else {
      post_to_main([this] { flush(); });
    }
    for (auto& then : batch.barriers) then();
    return;
  }

  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  // The variant takes the text's buffer (with its terminating NUL) instead of a copy of it.
  auto* owned = new std::string(std::move(batch.text));
  GBytesPtr bytes(g_bytes_new_with_free_func(owned->c_str(), owned->size() + 1,
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
  g_variant_dict_insert_value(&args, "batch", g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes.get(), TRUE));
  in_flight_barriers_ = std::move(batch.barriers);
  ++deliveries_;
  // The arguments stay the caller's: held here and let go once the call has taken them, or every
  // call's text would stay in memory for good.
  GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&args));
  webkit_web_view_call_async_javascript_function(view_, kDeliverCall.data(), static_cast<gssize>(kDeliverCall.size()),
                                                 arguments, nullptr, nullptr, nullptr, &PageDelivery::on_delivered, this);
  g_variant_unref(arguments);
}

void PageDelivery::on_delivered(GObject* source, GAsyncResult* result, gpointer self) {
  auto* delivery = static_cast<PageDelivery*>(self);
  // A page without the bridge (navigating) fails the call: dropped.
  GErrorPtr error;
  GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, out_ptr(error)));
  auto barriers = std::move(delivery->in_flight_barriers_);
  delivery->in_flight_barriers_.clear();
  for (auto& then : barriers) then();
  // What arrived meanwhile goes out now, as the next batch.
  delivery->flush();
}

}  // namespace vantor::shell
