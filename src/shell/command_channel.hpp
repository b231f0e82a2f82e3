#pragma once
// The command channel: the page's bridge posts each call, with the channel key, to a script
// message handler with reply. A call is honoured only with the right key and only while the
// view shows the page's own origin; anything else is dropped, unanswered, with one warning on
// standard error. Answers go back through the message's reply as JSON text; a long one is written
// off the main loop, and a long list reaches the page in pieces through the page delivery, to a
// channel the bridge opened for the call, before the reply that counts them.

#include "shell/command_router.hpp"
#include "shell/page_delivery.hpp"

#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>

namespace vantor::shell {

// The longest call the channel reads, as UTF-8 JSON text. A longer one is answered with a text that
// names the limit, having read no more than its beginning (where the bridge writes the key and the
// name).
inline constexpr std::size_t kMaxCallBytes = 32 * 1024 * 1024;

class CommandChannel {
 public:
  // Answers wait for `delivery` to hand the page what was queued before them.
  CommandChannel(std::string key, std::string page_origin, CommandRouter& router, PageDelivery& delivery);
  CommandChannel(const CommandChannel&) = delete;
  CommandChannel& operator=(const CommandChannel&) = delete;

  // Installs the bridge script and the message handler for the window `label` shown by `view`.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view, std::string label);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(JSCValue* value, WebKitScriptMessageReply* reply);

  std::string key_;
  std::string page_origin_;
  CommandRouter& router_;
  PageDelivery& delivery_;
  WebKitWebView* view_ = nullptr;
  std::string label_;
};

// The origin ("scheme://host[:port]") of an absolute URI, lower-cased; empty when it has none.
std::string uri_origin(std::string_view uri);

}  // namespace vantor::shell
