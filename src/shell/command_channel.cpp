#include "shell/command_channel.hpp"

#include "lib/args.hpp"
#include "lib/handles.hpp"
#include "lib/text.hpp"
#include "shell/bridge_script.hpp"
#include "shell/channel_key.hpp"
#include "lib/task_runtime.hpp"
#include "shell/main_thread.hpp"

#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace vantor::shell {

namespace {

using ReplyPtr = CHandle<WebKitScriptMessageReply, &webkit_script_message_reply_unref>;

// The message's reply and the script context its value is made in: touched on the main thread only.
struct HeldReply {
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;

  void give(const std::string& text) {
    GObjectPtr<JSCValue> value(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }
};

// Answers up to this many values and bytes of text are written on the main loop; a larger one is
// written, and let go, on the task runtime: writing and freeing 40,000 listed files would hold the
// window for tens of milliseconds.
constexpr std::size_t kInlineAnswerValues = 1024;
constexpr std::size_t kInlineAnswerBytes = 64 * 1024;

// Counts values and the bytes of strings and keys until the budget is spent: false once it is.
bool within(const Reply& value, std::size_t& values, std::size_t& bytes) {
  auto spend = [&](std::size_t size) {
    if (size >= bytes) return false;
    bytes -= size;
    return true;
  };
  if (values == 0) return false;
  --values;
  if (value.is_string()) return spend(value.get_ref<const std::string&>().size());
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!spend(it.key().size()) || !within(it.value(), values, bytes)) return false;
    }
  } else if (value.is_array()) {
    for (const auto& child : value) {
      if (!within(child, values, bytes)) return false;
    }
  }
  return true;
}

bool small_answer(const Reply& value) {
  std::size_t values = kInlineAnswerValues;
  std::size_t bytes = kInlineAnswerBytes;
  return within(value, values, bytes);
}

constexpr std::string_view kNotWritable = R"({"err":"answer is not valid UTF-8"})";

// What a large answer becomes: one reply text, or pieces for the page's delivery and the reply that
// counts them.
struct WrittenAnswer {
  std::string text;
  std::vector<std::string> pieces;
};

// A list goes in pieces when the page gave a channel for them and it is longer than one piece: the
// page reads each piece in a script call of its own instead of the whole list in one go.
WrittenAnswer write_answer(const Reply& value, bool in_pieces) {
  WrittenAnswer written;
  try {
    if (value.is_array() && in_pieces) {
      written.pieces = dump_compact_pieces(value, PageDelivery::kMaxBytesPerCall);
      if (written.pieces.size() > 1) {
        written.text = fmt::format(R"({{"inPieces":{}}})", written.pieces.size());
        return written;
      }
      written.text = R"({"ok":)" + written.pieces.front() + "}";
      written.pieces.clear();
    } else {
      written.text = R"({"ok":)" + dump_compact(value) + "}";
    }
  } catch (const nlohmann::json::exception&) {
    written = WrittenAnswer{std::string(kNotWritable), {}};
  }
  return written;
}

// Answers one call through its script message reply. The reply is a JSON text, {"ok": value} or
// {"err": text}, that the bridge parses as data; or, for a long list, {"inPieces": n} once its n
// pieces have reached the call's channel (`pieces_channel`, when the bridge gave one).
class ScriptReplyResponder : public Responder {
 public:
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context, PageDelivery& delivery,
                       std::optional<std::uint64_t> pieces_channel)
      : held_(std::make_shared<HeldReply>(
            HeldReply{ReplyPtr(webkit_script_message_reply_ref(reply)), GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context)))})),
        delivery_(delivery), pieces_channel_(pieces_channel) {}

  // A responder dropped unanswered still holds the reply, which is let go on the main thread.
  ~ScriptReplyResponder() override {
    if (!held_ || g_main_context_is_owner(g_main_context_default())) return;
    post_to_main([held = std::move(held_)] {});
  }

  void resolve(Reply value) override {
    if (!held_) return;  // answered already
    if (small_answer(value)) {
      Reply answer = Reply::object();
      answer["ok"] = std::move(value);
      send(answer);
      return;
    }
    // The tree goes to a worker, which writes it and frees it there; only the text comes back to
    // the main loop, in the order of the main loop's hand-overs.
    TaskRuntime::instance().spawn([value = std::move(value), held = std::move(held_), delivery = &delivery_,
                                   channel = pieces_channel_]() mutable {
      auto written = std::make_shared<WrittenAnswer>(write_answer(value, channel.has_value()));
      value = Reply();
      post_to_main([held = std::move(held), written, delivery, channel] {
        if (written->pieces.empty()) {
          delivery->after_delivered([held, written] { held->give(written->text); });
        } else {
          delivery->stream(*channel, std::move(written->pieces), [held, written] { held->give(written->text); });
        }
      });
    });
  }

  void reject(std::string text) override {
    Reply answer = Reply::object();
    answer["err"] = std::move(text);
    send(answer);
  }

 private:
  void send(const Reply& answer) {
    if (!held_) return;  // answered already
    std::string text;
    try {
      text = dump_compact(answer);
    } catch (const nlohmann::json::exception&) {
      // Text that is not UTF-8 cannot travel as JSON; the page gets a rejection instead.
      text = kNotWritable;
    }
    // The answer takes the reply over: it keeps the message alive until it is sent (the responder
    // may be gone by then).
    delivery_.after_delivered([held = std::move(held_), text = std::move(text)] { held->give(text); });
  }

  std::shared_ptr<HeldReply> held_;
  PageDelivery& delivery_;
  std::optional<std::uint64_t> pieces_channel_;
};

void warn_dropped(const char* why) {
  std::string line = std::string("vantor-launcher: dropped a command call: ") + why + "\n";
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

// The beginning of a call that is too long to read, and as much of it as is needed: the key and
// the name come first.
constexpr int kCallHeadLength = 4096;

// The string's length in UTF-16 code units, read without converting the string. Each unit is at
// least one byte of UTF-8, so a length over the limit is a text over it.
double utf16_length(JSCValue* value) {
  GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
  return length && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : 0;
}

GCharPtr call_head(JSCValue* value) {
  GObjectPtr<JSCValue> head(
      jsc_value_object_invoke_method(value, "slice", G_TYPE_INT, 0, G_TYPE_INT, kCallHeadLength, G_TYPE_NONE));
  return GCharPtr(head && jsc_value_is_string(head.get()) ? jsc_value_to_string(head.get()) : g_strdup(""));
}

}  // namespace

std::string uri_origin(std::string_view uri) {
  GUriPtr parsed(g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return {};
  const char* scheme = g_uri_get_scheme(parsed.get());
  const char* host = g_uri_get_host(parsed.get());
  std::string origin;
  if (scheme != nullptr && host != nullptr && *host != '\0') {
    origin = std::string(scheme) + "://" + host;
    int port = g_uri_get_port(parsed.get());
    bool default_port = (origin.starts_with("http://") && port == 80) || (origin.starts_with("https://") && port == 443);
    if (port > 0 && !default_port) origin += ":" + std::to_string(port);
    origin = ascii_lower(origin);
  }
  return origin;
}

CommandChannel::CommandChannel(std::string key, std::string page_origin, CommandRouter& router,
                               PageDelivery& delivery)
    : key_(std::move(key)), page_origin_(std::move(page_origin)), router_(router), delivery_(delivery) {}

void CommandChannel::attach(WebKitUserContentManager* manager, WebKitWebView* view, std::string label) {
  view_ = view;
  label_ = std::move(label);
  std::string script = bridge_script(key_);
  CHandle<WebKitUserScript, &webkit_user_script_unref> user_script(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, user_script.get());
  g_signal_connect(manager, ("script-message-with-reply-received::" + std::string(kChannelHandlerName)).c_str(),
                   G_CALLBACK(&CommandChannel::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, std::string(kChannelHandlerName).c_str(), nullptr);
}

gboolean CommandChannel::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) {
  static_cast<CommandChannel*>(self)->handle(value, reply);
  return TRUE;
}

void CommandChannel::handle(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The bridge lives only in the main frame of the page's own origin; the view's address is the
  // main frame's.
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  if (uri == nullptr || uri_origin(uri) != page_origin_) {
    warn_dropped("not from the launcher's page");
    return;
  }
  if (!jsc_value_is_string(value)) {
    warn_dropped("wrong channel key");
    return;
  }
  // A call over the limit is not converted, let alone read: only its beginning is, for the key and
  // the name that its answer needs.
  bool too_long = utf16_length(value) > static_cast<double>(kMaxCallBytes);
  GCharPtr text(too_long ? call_head(value) : GCharPtr(jsc_value_to_string(value)));
  if (!too_long && std::strlen(text.get()) > kMaxCallBytes) {
    too_long = true;
    text.get()[kCallHeadLength] = '\0';
  }
  // What a call could not be read as still shows its key and name when the bridge wrote them (it
  // writes them before the arguments), so a call of the page is answered, not dropped.
  json message;
  auto read = read_json(with_lone_surrogates_replaced(text.get()), DuplicateKeys::refused, &message);
  if (read.ok()) message = std::move(read).value();
  auto member = [&](const char* name) -> const json* {
    if (!message.is_object()) return nullptr;
    auto it = message.find(name);
    return it != message.end() && it->is_string() ? &*it : nullptr;
  };
  const json* key = member("key");
  if (key == nullptr || !channel_key_matches(key_, key->get_ref<const std::string&>())) {
    warn_dropped(read.ok() || key != nullptr ? "wrong channel key" : "not a readable call");
    return;
  }
  // The bridge names a channel of the call's own where a long list may come in pieces.
  std::optional<std::uint64_t> pieces_channel;
  if (const json* channel = message.is_object() && message.contains("replyChannel") ? &message["replyChannel"] : nullptr;
      channel != nullptr && channel->is_number_unsigned()) {
    pieces_channel = channel->get<std::uint64_t>();
  }
  auto responder =
      std::make_shared<ScriptReplyResponder>(reply, jsc_value_get_context(value), delivery_, pieces_channel);
  const json* cmd = member("cmd");
  if (too_long) {
    static_assert(kMaxCallBytes == 32 * 1024 * 1024, "the message names the limit");
    responder->reject(cmd != nullptr ? fmt::format("command {} refused: its call is larger than the 32 MiB limit",
                                                   cmd->get_ref<const std::string&>())
                                     : std::string("command call refused: larger than the 32 MiB limit"));
    return;
  }
  if (!read.ok()) {
    const JsonReadFailure& failure = read.error();
    if (cmd != nullptr && failure.at.size() >= 2 && failure.at[0] == "args") {
      responder->reject(argument_error(cmd->get_ref<const std::string&>(), failure.at[1], failure.text).text);
    } else {
      responder->reject(fmt::format("unreadable command call: {}", failure.text));
    }
    return;
  }
  if (cmd == nullptr) {
    warn_dropped("no command name");
    return;
  }
  json args = message.contains("args") ? std::move(message["args"]) : json::object();
  router_.route(cmd->get<std::string>(), std::move(args), std::move(responder), label_);
}

}  // namespace vantor::shell
