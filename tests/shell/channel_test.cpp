// The real window with the real embedded page: calls travel through the real channel, messages
// reach the page as data, and the page never leaves its origin.

#include "shell/asset_protocol.hpp"
#include "shell/command_channel.hpp"
#include "shell/page_delivery.hpp"
#include "shell/shell_harness.hpp"

#include "app/command_table.hpp"
#include "support/test_support.hpp"

#include <fmt/format.h>

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace vantor::test {
namespace {

struct CallCase {
  const char* name;
  const char* command;
  const char* args;
  const char* answer;  // {"ok": value} or {"err": text}
};

class ThroughTheChannel : public testing::TestWithParam<CallCase> {};

TEST_P(ThroughTheChannel, AnswersOrRejects) {
  const auto& c = GetParam();
  auto& shell = ShellHarness::get();
  EXPECT_EQ(shell.invoke(c.command, json::parse(c.args)), json::parse(c.answer));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThroughTheChannel,
    testing::Values(
        CallCase{"main_thread_command", "launcher_platform", "{}", R"({"ok":"linux"})"},
        CallCase{"record_in_order", "launcher_target", "{}", R"({"ok":{"os":"linux","arch":"x64"}})"},
        CallCase{"task_on_the_runtime", "test_task", R"({"echo":{"b":[1,"\u2026"],"a":null}})",
                 R"({"ok":{"onWorker":true,"echo":{"a":null,"b":[1,"\u2026"]}}})"},
        CallCase{"unknown_name", "launcher_platforms", "{}", R"({"err":"Command launcher_platforms not found"})"},
        CallCase{"argument_error", "open_external", "{}",
                 R"({"err":"invalid args `url` for command `open_external`: command open_external missing required key url"})"},
        CallCase{"refused_shell_command", "plugin:window|set_title", R"({"label":"main","value":"x"})",
                 R"({"err":"Command plugin:window|set_title not allowed by ACL"})"},
        CallCase{"tray", "plugin:tray|new", "{}", R"({"err":"plugin tray not found"})"},
        CallCase{"app_version", "plugin:app|version", "{}", R"({"ok":"0.81.0"})"},
        CallCase{"app_name", "plugin:app|name", "{}", R"({"ok":"Vantor Launcher"})"},
        CallCase{"no_deep_link", "plugin:deep-link|get_current", "{}", R"({"ok":null})"},
        CallCase{"window_title", "plugin:window|title", R"({"label":"main"})", R"({"ok":"Vantor"})"},
        CallCase{"bad_event_name", "plugin:event|listen", R"({"event":"a b","handler":1})",
                 R"({"err":"invalid args `event` for command `plugin:event|listen`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."})"}),
    [](const auto& info) { return info.param.name; });

TEST(Page, IsServedFromTheSecureAppSchemeUnderItsPolicy) {
  auto& shell = ShellHarness::get();
  EXPECT_EQ(shell.run("return location.origin;"), std::string(shell::kAppOrigin));
  EXPECT_EQ(shell.run("return window.isSecureContext;"), true);
  // The policy header is enforced: no eval, no inline script.
  EXPECT_EQ(shell.run("try { eval('1'); return 'eval ran'; } catch (e) { return e.name; }"), "EvalError");
  EXPECT_EQ(shell.run("const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
                      "document.body.appendChild(s); return window.__inline ?? 'blocked';"),
            "blocked");
  // The bridge cannot be replaced or have its delivery function swapped by page script.
  EXPECT_EQ(shell.run("window.__VANTOR_SHELL__ = null; window.__VANTOR_SHELL_DELIVER__ = null;"
                      "return typeof window.__VANTOR_SHELL__.invoke + typeof window.__VANTOR_SHELL_DELIVER__;"),
            "functionfunction");
}

TEST(Page, ScreenshotShowsTheRenderedPage) {
  auto& shell = ShellHarness::get();
  cairo_surface_t* surface = nullptr;
  webkit_web_view_get_snapshot(
      shell.window().web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer out) {
        *static_cast<cairo_surface_t**>(out) = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
      },
      &surface);
  ASSERT_TRUE(shell.turn_until([&] { return surface != nullptr; }));
  auto path = build_dir() / "shell-window.png";
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  EXPECT_GE(width, 880);
  EXPECT_GE(height, 600);
  // The page's text is drawn: some pixels differ from the background.
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  auto pixel = [&](int x, int y) { return *reinterpret_cast<uint32_t*>(data + y * stride + x * 4); };
  uint32_t background = pixel(width - 1, height - 1);
  int differing = 0;
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) differing += pixel(x, y) != background;
  }
  EXPECT_GT(differing, 20);
  cairo_surface_destroy(surface);
}

// Standard error goes to a file for the scope.
class CapturedStderr {
 public:
  CapturedStderr() : path_(dir_.path() / "stderr") {
    saved_ = dup(2);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~CapturedStderr() { restore(); }
  std::string restore() {
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    return read_file(path_);
  }

 private:
  TempDir dir_;
  std::filesystem::path path_;
  int saved_ = -1;
};

TEST(Channel, DropsCallsWithoutTheKeyWithOneWarning) {
  auto& shell = ShellHarness::get();
  CapturedStderr captured;
  // Straight to the message handler, as script in a frame without the bridge could: never answered
  // by the command (WebKit resolves the reply with undefined by itself).
  json answers = shell.run(
      "const port = window.webkit.messageHandlers.vantor;"
      "const forged = [JSON.stringify({ key: 'guess', cmd: 'launcher_platform', args: {} }),"
      "  JSON.stringify({ cmd: 'launcher_platform', args: {} }), 'not json', { cmd: 'launcher_platform' }];"
      "const out = [];"
      "for (const message of forged) out.push(await port.postMessage(message).then((v) => v ?? 'unanswered', () => 'rejected'));"
      "return out;");
  std::string text = captured.restore();
  EXPECT_EQ(answers, json::parse(R"(["unanswered","unanswered","unanswered","unanswered"])"));
  EXPECT_NE(text.find("vantor-launcher: dropped a command call: wrong channel key"), std::string::npos) << text;
  EXPECT_EQ(text.find(shell.app().channel_key()), std::string::npos) << "the key was printed";
  // The real bridge still works.
  EXPECT_EQ(shell.invoke("launcher_platform"), json::parse(R"({"ok":"linux"})"));
}

// What a page string may hold that JSON text cannot (half of a pair that slice left), and a value
// nested too deeply to convert, are answered like any call: read with U+FFFD, or refused with a text.
TEST(Channel, CutStringsAreReadAndDeepArgumentsRefusedWithAText) {
  auto& shell = ShellHarness::get();
  json answers = shell.run(R"JS(
    const call = (args) => window.__VANTOR_SHELL__.invoke('test_task', args).then((v) => ({ ok: v.echo }), (e) => ({ err: e }));
    let deep = 1;
    for (let i = 0; i < 45000; ++i) deep = [deep];
    const smile = '\u{1F600}';
    return [
      await call({ echo: smile.slice(0, 1) + '|' + smile.slice(1) + smile }),
      await call({ echo: deep }),
    ];)JS");
  EXPECT_EQ(answers[0], json::parse(R"({"ok":"\ufffd|\ufffd\ud83d\ude00"})"));
  EXPECT_EQ(answers[1], json::parse(R"({"err":"invalid args `echo` for command `test_task`: nesting deeper than 512 levels"})"));
  EXPECT_EQ(shell.invoke("launcher_platform"), json::parse(R"({"ok":"linux"})"));
}

// JSON text that the bridge never writes but a message could hold: a key given twice is refused
// with the reader's text, and a message that breaks off after its name still gets an answer.
TEST(Channel, AKeyGivenTwiceOrABrokenCallIsRejectedWithAText) {
  auto& shell = ShellHarness::get();
  json answers = shell.run(
      "const port = window.webkit.messageHandlers.vantor;"
      "const head = `{\"key\":\"${input.key}\",\"cmd\":\"instance_fetch\",\"args\":`;"
      "const texts = [head + '{\"loadoutId\":\"p\",\"artifact\":{\"kind\":\"a\",\"path\":\"x\",\"kind\":\"b\"}}}',"
      "  head + '{\"loadoutId\":'];"
      "const out = [];"
      "for (const text of texts) out.push(JSON.parse(await port.postMessage(text)));"
      "return out;",
      json{{"key", shell.app().channel_key()}});
  EXPECT_EQ(answers[0], json::parse(R"({"err":"invalid args `artifact` for command `instance_fetch`: duplicate field `kind`"})"));
  ASSERT_TRUE(answers[1].contains("err")) << answers[1];
  EXPECT_EQ(answers[1]["err"].get<std::string>().rfind("invalid args `loadoutId` for command `instance_fetch`: ", 0), 0u)
      << answers[1];
}

// A call longer than the channel reads is answered with a text naming the limit, from its beginning
// alone; without the key it is dropped like any other. Length counts as UTF-8: a text of two-byte
// letters is over the limit with fewer letters than that.
TEST(Channel, ACallOverTheLimitIsRefusedWithAText) {
  auto& shell = ShellHarness::get();
  CapturedStderr captured;
  json answers = shell.run(R"JS(
    const MiB = 2 ** 20;
    const call = (args) => window.__VANTOR_SHELL__.invoke('launcher_platform', args).then((v) => ({ ok: v }), (e) => ({ err: e }));
    const port = window.webkit.messageHandlers.vantor;
    const post = (message) => port.postMessage(JSON.stringify(message)).then((v) => (v === undefined ? 'unanswered' : JSON.parse(v)));
    return [
      await call({ pad: 'x'.repeat(32 * MiB) }),
      await call({ pad: 'é'.repeat(17 * MiB) }),
      await call({ pad: 'x'.repeat(31 * MiB) }),
      await post({ key: 'guess', cmd: 'launcher_platform', args: { pad: 'x'.repeat(33 * MiB) } }),
      await post({ key: input.key, args: { pad: 'x'.repeat(33 * MiB) } }),
    ];)JS",
                           json{{"key", shell.app().channel_key()}});
  std::string text = captured.restore();
  const json refused = {{"err", "command launcher_platform refused: its call is larger than the 32 MiB limit"}};
  EXPECT_EQ(answers[0], refused);
  EXPECT_EQ(answers[1], refused);
  EXPECT_EQ(answers[2], json::parse(R"({"ok":"linux"})"));
  EXPECT_EQ(answers[3], "unanswered");
  EXPECT_NE(text.find("dropped a command call: wrong channel key"), std::string::npos) << text;
  EXPECT_EQ(answers[4], json::parse(R"({"err":"command call refused: larger than the 32 MiB limit"})"));
  EXPECT_EQ(shell.invoke("launcher_platform"), json::parse(R"({"ok":"linux"})"));
}

TEST(Channel, ABurstOfEventsArrivesCompleteInOrderAsDataInFewScriptCalls) {
  auto& shell = ShellHarness::get();
  shell.run("const got = []; window.__burst = got;"
            "const id = window.__VANTOR_SHELL__.channel((m) => got.push(m));"
            "await window.__VANTOR_SHELL__.invoke('plugin:event|listen', { event: 'test-burst', handler: id });");
  const int count = 100000;
  auto before = shell.app().delivery().deliveries();
  ASSERT_EQ(shell.invoke("test_emit_burst", {{"count", count}}), json::parse(R"({"ok":null})"));
  ASSERT_TRUE(shell.turn_until([&] { return shell.run("return window.__burst.length;") == count; }));
  json result = shell.run(
      "const got = window.__burst; let ordered = true;"
      "for (let i = 0; i < got.length; i++) if (got[i].i !== i) { ordered = false; break; }"
      "return { ordered, line: got[got.length - 1].line };");
  EXPECT_EQ(result["ordered"], true);
  EXPECT_EQ(result["line"], "<script>alert(1)</script>\"'`${x}\u2028");
  auto used = shell.app().delivery().deliveries() - before;
  EXPECT_LT(used, static_cast<std::uint64_t>(count / 10)) << "events were not batched";
}

TEST(Channel, ABurstGoesOutInBoundedScriptCallsSoThePageKeepsRendering) {
  auto& shell = ShellHarness::get();
  // Messages of one script call are all handled before its microtasks run: one size per call.
  shell.run("const calls = []; window.__calls = calls; let open = 0;"
            "const id = window.__VANTOR_SHELL__.channel(() => {"
            "  if (open++ === 0) queueMicrotask(() => { calls.push(open); open = 0; });"
            "});"
            "await window.__VANTOR_SHELL__.invoke('plugin:event|listen', { event: 'test-bounded', handler: id });");
  const int count = 100000;
  ASSERT_EQ(shell.invoke("test_emit_burst", {{"count", count}, {"event", "test-bounded"}}), json::parse(R"({"ok":null})"));
  ASSERT_TRUE(shell.turn_until([&] {
    return shell.run("return window.__calls.reduce((sum, n) => sum + n, 0);") == count;
  }));
  json largest = shell.run("return Math.max(...window.__calls);");
  EXPECT_LE(largest.get<std::size_t>(), shell::PageDelivery::kMaxMessagesPerCall);
}

// Each script call's text is let go once the call has gone: a game's flood costs the launcher
// nothing once the page has it.
TEST(Channel, ScriptCallsLetGoOfTheirText) {
  auto& shell = ShellHarness::get();
  shell.run("window.__heavy = 0; const id = window.__VANTOR_SHELL__.channel(() => { window.__heavy += 1; });"
            "await window.__VANTOR_SHELL__.invoke('plugin:event|listen', { event: 'test-heavy', handler: id });");
  auto in_use = [] {
    struct mallinfo2 heap = mallinfo2();
    return static_cast<long long>(heap.uordblks + heap.hblkhd);
  };
  const long long before = in_use();
  const std::string text = "\"" + std::string(60 * 1024, 'x') + "\"";
  const int count = 400;  // 24 MB through the page
  for (int i = 0; i < count; ++i) {
    EventTexts payloads;
    payloads.open() += text;
    payloads.close();
    shell.app().delivery().emit_texts("test-heavy", std::move(payloads));
  }
  ASSERT_TRUE(shell.turn_until([&] { return shell.run("return window.__heavy;") == count; }));
  EXPECT_LT(in_use() - before, 8ll * 1024 * 1024);
}

TEST(Channel, TextPayloadsReachEveryListenerInOrderUntilItCloses) {
  auto& shell = ShellHarness::get();
  // Two listeners of one event; the first closes its channel after three messages, in the middle
  // of a script call's entry.
  shell.run("const all = []; const first = []; window.__all = all; window.__first = first;"
            "const a = window.__VANTOR_SHELL__.channel((m) => {"
            "  first.push(m.i); if (first.length === 3) window.__VANTOR_SHELL__.closeChannel(a); });"
            "const b = window.__VANTOR_SHELL__.channel((m) => all.push(m));"
            "await window.__VANTOR_SHELL__.invoke('plugin:event|listen', { event: 'test-texts', handler: a });"
            "await window.__VANTOR_SHELL__.invoke('plugin:event|listen', { event: 'test-texts', handler: b });");
  const int count = 20000;
  ASSERT_EQ(shell.invoke("test_emit_texts", {{"count", count}, {"per", 700}}), json::parse(R"({"ok":null})"));
  ASSERT_TRUE(shell.turn_until([&] { return shell.run("return window.__all.length;") == count; }));
  json result = shell.run(
      "const all = window.__all; let ordered = true;"
      "for (let i = 0; i < all.length; i++) if (all[i].i !== i) { ordered = false; break; }"
      "return { ordered, first: window.__first, line: all[input.count - 1].line };",
      json{{"count", count}});
  EXPECT_EQ(result["ordered"], true);
  EXPECT_EQ(result["first"], json::parse("[0,1,2]"));
  EXPECT_EQ(result["line"], "\x01\"\\</script>\u2028");
}

TEST(Channel, AnAnswerNeverOvertakesTheMessagesSentBeforeIt) {
  auto& shell = ShellHarness::get();
  json seen = shell.run(
      "const got = [];"
      "const id = window.__VANTOR_SHELL__.channel((m) => got.push(m.i));"
      "await window.__VANTOR_SHELL__.invoke('plugin:event|listen', { event: 'test-progress', handler: id });"
      "const sent = await window.__VANTOR_SHELL__.invoke('test_emit_then_answer', { count: 5000 });"
      "const seen = got.length;"
      "window.__VANTOR_SHELL__.closeChannel(id);"
      "return { sent, seen, last: got[got.length - 1] };");
  EXPECT_EQ(seen["sent"], 5000);
  EXPECT_EQ(seen["seen"], 5000);
  EXPECT_EQ(seen["last"], 4999);
}

TEST(Channel, AClosedListenerGetsNothingMore) {
  auto& shell = ShellHarness::get();
  json ids = shell.run(
      "const got = []; window.__closed = got;"
      "const id = window.__VANTOR_SHELL__.channel((m) => got.push(m));"
      "const eventId = await window.__VANTOR_SHELL__.invoke('plugin:event|listen', { event: 'test-closed', handler: id });"
      "await window.__VANTOR_SHELL__.invoke('plugin:event|emit', { event: 'test-closed', payload: { n: 1 } });"
      "await new Promise((r) => setTimeout(r, 50));"
      "await window.__VANTOR_SHELL__.invoke('plugin:event|unlisten', { event: 'test-closed', eventId });"
      "window.__VANTOR_SHELL__.closeChannel(id);"
      "await window.__VANTOR_SHELL__.invoke('plugin:event|emit', { event: 'test-closed', payload: { n: 2 } });"
      "await new Promise((r) => setTimeout(r, 50));"
      "return got;");
  EXPECT_EQ(ids, json::parse(R"([{"n":1}])"));
}

// Long answers: a list of many files, and a data file that holds a long list (the library) or a long
// object (the settings).
struct LongAnswerCase {
  const char* name;
  const char* command;
  int size;  // listed files, or elements of the data file
  bool list;  // the data file holds a list (else an object)
};

class LongAnswers : public testing::TestWithParam<LongAnswerCase> {};

// The files of a big install, with names that are not all ASCII, so pieces are cut between elements
// and never inside a name.
void make_instance_files(const std::filesystem::path& instance, int count) {
  for (int i = 0; i < count; ++i) {
    auto dir = instance / "assets" / "objects" / fmt::format("{:02x}", i % 64);
    std::filesystem::create_directories(dir);
    write_file(dir / fmt::format("{:040x}{}", i, i % 7 == 0 ? "-é\U0001F600\"\\" : ""), std::string(i % 5, 'x'));
  }
}

// The data file: a list or an object of records with every kind of value.
std::string data_file(int size, bool list) {
  Reply value = list ? Reply::array() : Reply::object();
  for (int i = 0; i < size; ++i) {
    Reply record = {{"i", i}, {"name", fmt::format("entry \u2028{}\x01", i)}, {"on", i % 2 == 0}, {"none", nullptr},
                    {"at", i + 0.25}, {"tags", Reply::array({"a", i})}};
    if (list) {
      value.push_back(std::move(record));
    } else {
      value[fmt::format("k{:06}", i)] = std::move(record);
    }
  }
  return dump_compact(value);
}

// Whole and equal, from a task and from a main-thread command alike; a long list reaches the page in
// many short script calls, never as one text the page must read in one go.
TEST_P(LongAnswers, ArriveWholeAndEqual) {
  const auto& c = GetParam();
  auto& shell = ShellHarness::get();
  ScopedInstanceDir instance("long-answer");
  std::string file;
  if (std::string_view(c.command) == "instance_list") {
    make_instance_files(instance.path(), c.size);
  } else {
    file = data_file(c.size, c.list);
    write_file(instance.home().data_dir() / (c.list ? "library.json" : "settings.json"), file);
  }
  TestContext native;
  auto expected = run_command(c.command, json{{"loadoutId", "long-answer"}}, native.ctx);
  ASSERT_TRUE(expected.ok()) << expected.error().text;
  const std::string text = dump_compact(expected.value());
  if (!file.empty()) ASSERT_EQ(expected.value(), to_reply(json::parse(file)));

  auto before = shell.app().delivery().deliveries();
  json answer = shell.run("return window.__VANTOR_SHELL__.invoke(input.command, { loadoutId: 'long-answer' })"
                          ".then((v) => ({ text: JSON.stringify(v), list: Array.isArray(v) }), (e) => ({ err: e }));",
                          json{{"command", c.command}});
  auto used = shell.app().delivery().deliveries() - before;
  ASSERT_TRUE(answer.contains("text")) << answer;
  EXPECT_EQ(answer["text"].get<std::string>(), text);
  EXPECT_EQ(answer["list"], expected.value().is_array());
  if (expected.value().is_array()) {
    EXPECT_GE(used, text.size() / (2 * shell::PageDelivery::kMaxBytesPerCall)) << text.size() << " bytes in " << used << " calls";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LongAnswers,
                         testing::Values(LongAnswerCase{"listing_from_a_task", "instance_list", 20000, true},
                                         LongAnswerCase{"list_from_the_main_thread", "library_read", 12000, true},
                                         LongAnswerCase{"object_from_the_main_thread", "settings_read", 2000, false},
                                         LongAnswerCase{"short_listing", "instance_list", 3, true},
                                         LongAnswerCase{"short_list", "library_read", 1, true}),
                         [](const auto& info) { return info.param.name; });

// Long lists and short calls at once: every call gets its own answer, and the page keeps nothing of
// the pieces once the calls are answered.
TEST(Channel, LongListsBesideShortCallsEachGetTheirOwnAnswer) {
  auto& shell = ShellHarness::get();
  ScopedInstanceDir instance("long-a");
  make_instance_files(instance.path(), 8000);
  make_instance_files(instance.sibling("long-b"), 5000);
  write_file(instance.home().data_dir() / "library.json", data_file(6000, true));
  json result = shell.run(R"JS(
    const shell = window.__VANTOR_SHELL__;
    const calls = [shell.invoke('instance_list', { loadoutId: 'long-a' }), shell.invoke('library_read', {}),
                   shell.invoke('instance_list', { loadoutId: 'long-b' })];
    for (let i = 0; i < 40; i++) calls.push(shell.invoke(i % 2 ? 'launcher_platform' : 'instance_dir', { loadoutId: 'other' }));
    const answers = await Promise.all(calls);
    return answers.map((a) => (Array.isArray(a) ? a.length : a.endsWith('/instances/other') ? 'dir' : a));
  )JS");
  ASSERT_EQ(result.size(), 43u);
  EXPECT_EQ(result[0], 8000);
  EXPECT_EQ(result[1], 6000);
  EXPECT_EQ(result[2], 5000);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(result[3 + i], i % 2 ? "linux" : "dir") << i;
}

// Pieces keep their place among the page's messages: what was queued before them arrives first, and
// they arrive whole and in order; what is queued after them arrives too, beside them.
TEST(Channel, PiecesComeAfterWhatWasQueuedBeforeThemWholeAndInOrder) {
  auto& shell = ShellHarness::get();
  json channel = shell.run(
      "const seen = []; window.__seen = seen;"
      "const events = window.__VANTOR_SHELL__.channel((m) => seen.push('e' + m.i));"
      "const pieces = window.__VANTOR_SHELL__.channel((m) => seen.push('p' + m.join(':')));"
      "await window.__VANTOR_SHELL__.invoke('plugin:event|listen', { event: 'test-order', handler: events });"
      "return pieces;");
  auto& delivery = shell.app().delivery();
  auto emit = [&](int from, int count) {
    EventTexts payloads;
    for (int i = from; i < from + count; ++i) {
      payloads.open() += fmt::format(R"({{"i":{}}})", i);
      payloads.close();
    }
    delivery.emit_texts("test-order", std::move(payloads));
  };
  emit(0, 3000);
  std::vector<std::string> pieces;
  for (int i = 0; i < 40; ++i) pieces.push_back(fmt::format("[{},{}]", 2 * i, 2 * i + 1));
  bool handled = false;
  delivery.stream(channel.get<std::uint64_t>(), std::move(pieces), [&] { handled = true; });
  emit(3000, 3000);
  ASSERT_TRUE(shell.turn_until([&] { return handled && shell.run("return window.__seen.length;") == 6040; }));
  json seen = shell.run("return window.__seen;");
  std::vector<std::string> events;
  std::vector<std::string> got;
  std::size_t first_piece = seen.size();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    std::string item = seen[i].get<std::string>();
    if (item[0] == 'p') {
      first_piece = std::min(first_piece, i);
      got.push_back(item);
    } else {
      events.push_back(item);
    }
  }
  // What came after the pieces may go beside them, never what came before.
  for (std::size_t i = first_piece; i < seen.size(); ++i) {
    std::string item = seen[i].get<std::string>();
    ASSERT_TRUE(item[0] == 'p' || std::stoi(item.substr(1)) >= 3000) << item << " arrived after a piece";
  }
  ASSERT_EQ(got.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(got[i], fmt::format("p{}:{}", 2 * i, 2 * i + 1));
  ASSERT_EQ(events.size(), 6000u);
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(events[i], fmt::format("e{}", i));
}

// Long answers let go of their texts and trees once the page has them.
TEST(Channel, LongAnswersLeaveNothingBehind) {
  auto& shell = ShellHarness::get();
  ScopedInstanceDir instance("long-again");
  make_instance_files(instance.path(), 20000);
  auto in_use = [] {
    struct mallinfo2 heap = mallinfo2();
    return static_cast<long long>(heap.uordblks + heap.hblkhd);
  };
  auto list = [&] {
    return shell.run("return (await window.__VANTOR_SHELL__.invoke('instance_list', { loadoutId: 'long-again' })).length;");
  };
  ASSERT_EQ(list(), 20000);
  const long long before = in_use();
  for (int i = 0; i < 12; ++i) ASSERT_EQ(list(), 20000);  // about 20 MB of answers
  EXPECT_LT(in_use() - before, 8ll * 1024 * 1024);
}

// A page that reloads while a long answer is on its way: the program goes on, and the new page's
// calls are answered whole.
TEST(Channel, APageThatReloadsMidAnswerLeavesTheProgramWhole) {
  auto& shell = ShellHarness::get();
  ScopedInstanceDir instance("long-reload");
  make_instance_files(instance.path(), 20000);
  auto& delivery = shell.app().delivery();
  auto before = delivery.deliveries();
  shell.run("window.__VANTOR_SHELL__.invoke('instance_list', { loadoutId: 'long-reload' }).catch(() => {});");
  ASSERT_TRUE(shell.turn_until([&] { return delivery.deliveries() >= before + 3; }));
  webkit_web_view_reload(shell.window().web_view());
  ASSERT_TRUE(shell.turn_until([&] {
    return !webkit_web_view_is_loading(shell.window().web_view()) &&
           shell.run("return document.querySelector('#root .lw-win') ? 'drawn' : '';") == "drawn";
  }));
  json after = shell.run(
      "const list = await window.__VANTOR_SHELL__.invoke('instance_list', { loadoutId: 'long-reload' });"
      "return { length: list.length, first: list[0].path.length > 0 };");
  EXPECT_EQ(after["length"], 20000);
  EXPECT_EQ(after["first"], true);
  EXPECT_EQ(shell.invoke("launcher_platform"), json::parse(R"({"ok":"linux"})"));
}

struct EscapeCase {
  const char* name;
  const char* script;  // "{url}": a page that would load (a loopback HTTP server)
  const char* frame;   // what an inserted frame shows afterwards
};

class StaysOnItsOrigin : public testing::TestWithParam<EscapeCase> {
 protected:
  static void SetUpTestSuite() { services_ = new Services({"echo:0:http"}); }
  static void TearDownTestSuite() {
    delete services_;
    services_ = nullptr;
  }
  static Services* services_;
};

Services* StaysOnItsOrigin::services_ = nullptr;

TEST_P(StaysOnItsOrigin, RefusesToLeave) {
  auto& shell = ShellHarness::get();
  std::string script = GetParam().script;
  std::string url = services_->url("echo:http") + "/page";
  for (auto at = script.find("{url}"); at != std::string::npos; at = script.find("{url}")) script.replace(at, 5, url);
  shell.run("window.__marker = 'same document';");
  shell.run(script);
  // Give a refused navigation every chance to happen, then make sure the same document answers.
  shell.run("await new Promise((r) => setTimeout(r, 300));");
  EXPECT_EQ(shell.run("return window.__marker ?? 'replaced';"), "same document");
  EXPECT_EQ(shell::uri_origin(webkit_web_view_get_uri(shell.window().web_view())), std::string(shell::kAppOrigin));
  EXPECT_EQ(shell.run("return document.querySelector('iframe')?.contentWindow?.location?.href ?? 'no frame';"),
            GetParam().frame);
  shell.run("document.querySelectorAll('iframe').forEach((f) => f.remove());");
}

INSTANTIATE_TEST_SUITE_P(
    Table, StaysOnItsOrigin,
    testing::Values(
        EscapeCase{"link_click", "const a = document.createElement('a'); a.href = '{url}';"
                                 "document.body.appendChild(a); a.click(); a.remove();", "no frame"},
        EscapeCase{"script_navigation", "setTimeout(() => { location.href = '{url}'; }, 0);", "no frame"},
        EscapeCase{"dropped_file", "setTimeout(() => { location.href = 'file:///etc/hostname'; }, 0);", "no frame"},
        EscapeCase{"deep_link_href", "setTimeout(() => { location.href = 'vantor://play/abc'; }, 0);", "no frame"},
        EscapeCase{"new_window", "window.open('{url}');", "no frame"},
        EscapeCase{"foreign_frame", "const f = document.createElement('iframe'); f.src = '{url}';"
                                    "document.body.appendChild(f);", "about:blank"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantor::test
