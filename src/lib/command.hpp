#pragma once
// The vocabulary of commands: what a command body gets besides its arguments (the event sink towards
// the page and the managed states, both living for the whole process, so a command may hand them
// to threads that outlive the call, as the game's output pumps do), a row of a command table, and
// the responder that answers one call of the page.

#include "lib/json.hpp"
#include "lib/result.hpp"

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace vantor {

// Payloads of one event, each already written as compact JSON text, one after another with a comma
// between two, so that any run of them is the inside of a JSON list and passes on as it is. A
// producer that emits many payloads at once (a game's output, many lines per read) writes them here
// instead of building a JSON value for each.
class EventTexts {
 public:
  // The text of the next payload is appended to what open() answers, then closed with close().
  std::string& open() {
    if (!ends_.empty()) text_.push_back(',');
    return text_;
  }
  void close() { ends_.push_back(text_.size()); }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  void reserve(std::size_t bytes) { text_.reserve(bytes); }
  // Payloads [first, last), comma-separated.
  std::string_view run(std::size_t first, std::size_t last) const {
    std::size_t begin = first == 0 ? 0 : ends_[first - 1] + 1;
    return std::string_view(text_).substr(begin, ends_[last - 1] - begin);
  }
  std::string_view payload(std::size_t i) const { return run(i, i + 1); }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

// A stream of payloads of which only the latest matter once the page falls behind (a game's
// output, of which the page shows the last lines): a sink that queues keeps at most `max_pending`
// payloads and about `max_bytes` of one lane waiting for the page. Past that it drops the oldest
// waiting ones and puts one payload in their place, the text summary(n) writes for the n dropped so
// far. One lane object per stream; emissions that share it share the bound.
struct EventLane {
  std::size_t max_pending = 0;
  std::size_t max_bytes = 0;
  std::function<std::string(std::size_t dropped)> summary;
};

// Events from the native side to every page listener. The emitting calls may be made from any
// thread; they never block on the main thread or the page: events are queued and delivered in
// emission order on the main loop, many per script evaluation.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, Reply payload) = 0;
  // Several payloads of one event, in order, handed over in one go. A sink that can pass JSON text
  // on keeps it as it is; this one reads each payload back.
  virtual void emit_texts(std::string_view event, EventTexts payloads) {
    for (std::size_t i = 0; i < payloads.size(); ++i) emit(event, Reply::parse(payloads.payload(i)));
  }
  // The same, in `lane`; a sink that does not queue has nothing to bound and passes them on.
  virtual void emit_lane_texts(std::string_view event, EventTexts payloads, const std::shared_ptr<const EventLane>& lane) {
    (void)lane;
    emit_texts(event, std::move(payloads));
  }
};

// Process-wide states (LaunchState, AuthState), registered once per type at start-up.
class ManagedStates {
 public:
  template <class T>
  void manage(std::shared_ptr<T> state) {
    auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), std::move(state));
    if (!inserted) throw std::logic_error("state type registered twice");
  }

  template <class T>
  T& get() const {
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) throw std::logic_error("state type not registered");
    return *static_cast<T*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

struct CommandContext {
  EventSink& events;
  ManagedStates& states;
};

// A command body: reads its arguments (lib/args.hpp), runs, and answers a value or its one error.
using CommandHandler = Result<Reply> (*)(const json& args, CommandContext& ctx);

enum class CommandKind {
  main,  // synchronous on the main thread
  task,  // detached task on the task runtime; answers from there
};

// Calls that must not overlap one another on the same loadout (a listing of an instance and the
// removals in it): the dispatcher runs them one after another per "loadoutId", in arrival order.
enum class CommandOrder {
  free,
  per_loadout,
};

// One row of a folder's command table (its *_commands.cpp); the program's table joins them.
struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  CommandHandler handler;
  CommandOrder order = CommandOrder::free;
};

// Answers one call exactly once. Called on the main thread only.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(Reply value) = 0;
  virtual void reject(std::string text) = 0;
};

// Resolves with the value or rejects with the error's text.
void answer(Responder& responder, Result<Reply> result);

// One call of the page: the command's name, its JSON arguments and who answers it.
struct InvokeMessage {
  std::string name;
  json payload;
  std::shared_ptr<Responder> responder;
};

}  // namespace vantor
