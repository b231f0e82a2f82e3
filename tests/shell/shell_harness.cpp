#include "shell/shell_harness.hpp"

#include "app/app_config.hpp"
#include "app/command_table.hpp"
#include "app/managed_states.hpp"
#include "app/menu.hpp"
#include "lib/task_runtime.hpp"
#include "shell/deep_link_facility.hpp"
#include "shell/main_thread.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

namespace vantor::test {

namespace {

// Test-only commands in front of the program's own: a task that answers from a worker, and a
// burst of events emitted from another thread.
bool test_invoke_handler(InvokeMessage message, CommandContext& ctx) {
  if (message.name == "test_task") {
    auto main_thread = std::this_thread::get_id();
    TaskRuntime::instance().spawn([message = std::move(message), main_thread]() mutable {
      bool on_worker = std::this_thread::get_id() != main_thread;
      json echo = message.payload.value("echo", json());
      shell::post_to_main([responder = std::move(message.responder), on_worker, echo]() {
        Reply answer = Reply::object();
        answer["onWorker"] = on_worker;
        answer["echo"] = to_reply(echo);
        responder->resolve(std::move(answer));
      });
    });
    return true;
  }
  if (message.name == "test_emit_burst") {
    int count = message.payload.value("count", 0);
    std::string event = message.payload.value("event", std::string("test-burst"));
    EventSink* events = &ctx.events;
    std::thread([events, count, event] {
      for (int i = 0; i < count; ++i) {
        Reply payload = Reply::object();
        payload["i"] = i;
        payload["line"] = "<script>alert(1)</script>\"'`${x}\u2028";
        events->emit(event, std::move(payload));
      }
    }).detach();
    message.responder->resolve(nullptr);
    return true;
  }
  if (message.name == "test_emit_texts") {
    // Payloads written as JSON text, many per hand-over, as the output pumps do.
    int count = message.payload.value("count", 0);
    int per = message.payload.value("per", 1);
    EventSink* events = &ctx.events;
    std::thread([events, count, per] {
      for (int i = 0; i < count;) {
        EventTexts payloads;
        for (int end = std::min(count, i + per); i < end; ++i) {
          std::string& out = payloads.open();
          out += "{\"i\":" + std::to_string(i) + ",\"line\":";
          append_json_string(out, "\x01\"\\</script>\u2028");
          out += "}";
          payloads.close();
        }
        events->emit_texts("test-texts", std::move(payloads));
      }
    }).detach();
    message.responder->resolve(nullptr);
    return true;
  }
  if (message.name == "test_emit_then_answer") {
    // Like a task that reports progress and then ends: everything from a worker thread.
    int count = message.payload.value("count", 0);
    EventSink* events = &ctx.events;
    TaskRuntime::instance().spawn([events, count, responder = std::move(message.responder)]() mutable {
      for (int i = 0; i < count; ++i) {
        Reply payload = Reply::object();
        payload["i"] = i;
        events->emit("test-progress", std::move(payload));
      }
      shell::post_to_main([responder = std::move(responder), count] { responder->resolve(count); });
    });
    return true;
  }
  return dispatch_command(std::move(message), ctx);
}

// Shared between run() and the script's callback: a script that outlives run()'s limit still
// answers later, into this and not into run()'s gone frame.
struct RunState {
  bool done = false;
  std::string text;
  std::string error;
};

}  // namespace

ShellHarness& ShellHarness::get() {
  static ShellHarness* harness = [] {
    auto* h = new ShellHarness();
    shell::Builder builder;
    // The program's page runs here and calls whichever command its screens need (the settings
    // screen asks for the player's identity when it opens), so the program's states are in place.
    register_managed_states(builder.states());
    builder.facility(std::make_unique<shell::DeepLinkFacility>())
        .invoke_handler(&test_invoke_handler)
        .menu(&build_app_menu)
        .on_menu_event(&handle_menu_event)
        .args({"vantor-launcher"});
    auto app = builder.build(generate_app_config());
    if (!app.ok()) throw std::runtime_error("shell did not build: " + app.error().text);
    h->app_ = *app;
    auto status = h->app_->create_windows();
    if (!status.ok()) throw std::runtime_error("window did not open: " + status.error().text);
    bool ready = h->turn_until([&] {
      return !webkit_web_view_is_loading(h->window().web_view()) &&
             h->run("return document.querySelector('#root .lw-win') ? 'drawn' : '';") == "drawn";
    });
    if (!ready) throw std::runtime_error("the page did not load");
    return h;
  }();
  return *harness;
}

bool ShellHarness::turn_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

json ShellHarness::run(const std::string& body, const json& input, std::chrono::seconds limit) {
  std::string wrapped = "const input = JSON.parse(inputText);"
                        "const value = await (async () => {" + body + "})();"
                        "return JSON.stringify({ v: value === undefined ? null : value });";
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert_value(&args, "inputText", g_variant_new_string(input.dump().c_str()));
  // The call does not take the floating arguments: held here and let go once it has them.
  GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&args));
  auto state = std::make_shared<RunState>();
  webkit_web_view_call_async_javascript_function(
      window().web_view(), wrapped.c_str(), -1, arguments, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<RunState>> held(static_cast<std::shared_ptr<RunState>*>(data));
        RunState& state = **held;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) {
          char* text = jsc_value_to_string(value);
          state.text = text;
          g_free(text);
          g_object_unref(value);
        } else {
          state.error = error != nullptr ? error->message : "script failed";
          g_clear_error(&error);
        }
        state.done = true;
      },
      new std::shared_ptr<RunState>(state));
  g_variant_unref(arguments);
  if (!turn_until([&] { return state->done; }, limit)) throw std::runtime_error("page script did not finish");
  if (!state->error.empty()) throw std::runtime_error("page script failed: " + state->error);
  return json::parse(state->text).at("v");
}

json ShellHarness::invoke(const std::string& command, const json& args) {
  return run("return window.__VANTOR_SHELL__.invoke(input.command, input.args).then("
             "(v) => ({ ok: v === undefined ? null : v }), (e) => ({ err: e }));",
             json{{"command", command}, {"args", args}});
}

}  // namespace vantor::test
