#include "shell/bridge_script.hpp"

namespace vantor::shell {

namespace {

// __KEY__ is replaced by the channel key (hex digits only).
constexpr std::string_view kTemplate = R"JS((() => {
  "use strict";
  if (window.top !== window || window.__VANTOR_SHELL__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.vantor;
  if (!port) return;
  const key = "__KEY__";
  const post = port.postMessage.bind(port);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const hasOwn = Object.prototype.hasOwnProperty;
  const report = (error) => queueMicrotask(() => { throw error; });

  // Every call settles with the answer or rejects with a text: a call the launcher dropped (WebKit
  // then replies undefined) or an answer that cannot be read is a rejection too. A long list comes
  // in pieces to a channel of the call's own, each read in a script call of its own so the page
  // never stops for the whole list at once; the reply then only counts them.
  function invoke(cmd, args) {
    const name = String(cmd);
    const list = [];
    let pieces = 0;
    const replyChannel = channel((piece) => {
      pieces += 1;
      for (let i = 0; i < piece.length; i++) list[list.length] = piece[i];
    });
    let text;
    try {
      text = stringify({ key, cmd: name, replyChannel, args: args === undefined ? {} : args });
    } catch (error) {
      closeChannel(replyChannel);
      return Promise.reject(String(error));
    }
    return post(text).then(
      (reply) => {
        closeChannel(replyChannel);
        if (reply === undefined || reply === null) throw `the launcher did not answer the call of ${name}`;
        let answer;
        try {
          answer = parse(reply);
        } catch {
          throw `unreadable answer to ${name}`;
        }
        if (hasOwn.call(answer, "err")) throw answer.err;
        if (hasOwn.call(answer, "inPieces")) {
          if (answer.inPieces !== pieces) throw `the answer to ${name} arrived incomplete`;
          return list;
        }
        return answer.ok;
      },
      (error) => {
        closeChannel(replyChannel);
        throw String(error);
      },
    );
  }

  // Channel ids start at a random point, so a message meant for a page that has since reloaded
  // cannot land in a channel of the new page.
  const channels = new Map();
  let nextChannel = 1 + Math.floor(Math.random() * 2 ** 40);
  function channel(onMessage) {
    const id = nextChannel++;
    channels.set(id, onMessage);
    return id;
  }
  function closeChannel(id) {
    channels.delete(id);
  }

  // A batch is [[channel, message, ...], ...]; a handler may close its channel on the way.
  function deliver(batch) {
    const entries = parse(batch);
    for (const entry of entries) {
      const id = entry[0];
      for (let i = 1; i < entry.length; i++) {
        const onMessage = channels.get(id);
        if (onMessage === undefined) break;
        try {
          onMessage(entry[i]);
        } catch (error) {
          report(error);
        }
      }
    }
  }

  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, "__VANTOR_SHELL_DELIVER__", fixed(deliver));
  Object.defineProperty(window, "__VANTOR_SHELL__", fixed(Object.freeze({ invoke, channel, closeChannel })));

  // Drag areas: a primary press starts a native move at once, before the pointer goes anywhere the
  // page could claim it; the window manager gives the pointer back on release, so the second press
  // of a double click still arrives here and toggles maximise, as a system title bar does.
  const isDragRegion = (target) => target instanceof Element && target.hasAttribute("data-vantor-drag-region");
  window.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !isDragRegion(event.target)) return;
    // A title bar press neither starts a text selection (the pointer may still move over the page
    // before the window manager takes the move over) nor takes the focus from the page.
    event.preventDefault();
    if (event.detail === 2) {
      invoke("plugin:window|internal_toggle_maximize", { label: "main" }).catch(() => {});
      return;
    }
    invoke("plugin:window|start_dragging", { label: "main" }).catch(() => {});
  });
})();
)JS";

// The template spells the shared names out; these keep it in step with them.
constexpr bool spells(std::string_view before, std::string_view name, std::string_view after) {
  for (auto at = kTemplate.find(before); at != std::string_view::npos; at = kTemplate.find(before, at + 1)) {
    std::string_view rest = kTemplate.substr(at + before.size());
    if (rest.starts_with(name) && rest.substr(name.size()).starts_with(after)) return true;
  }
  return false;
}
static_assert(spells("handlers.", kChannelHandlerName, ";"));
static_assert(spells("defineProperty(window, \"", kDeliverFunction, "\", fixed(deliver)"));
static_assert(spells("hasAttribute(\"", kDragRegionAttribute, "\")"));

}  // namespace

std::string bridge_script(std::string_view channel_key) {
  std::string script(kTemplate);
  auto at = script.find("__KEY__");
  script.replace(at, 7, channel_key);
  return script;
}

}  // namespace vantor::shell
