// The page's foundation in the real shell: the look the web view's own user agent picks, the
// fonts served from the embedded files, and the title bar driving the real window under a real
// window manager (buttons through the page, a move through synthetic pointer input).

#include "page_it/page_session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>
// X11 last: its macros (None, Bool, ...) clash with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vantor::page_it {
namespace {

using namespace std::chrono_literals;

bool window_flag(PageRun& run, const std::string& command) {
  auto answer = run.session().invoke("plugin:window|" + command, {{"label", "main"}});
  if (!answer.ok) throw std::runtime_error(command + ": " + answer.error);
  return answer.value.get<bool>();
}

json window_value(PageRun& run, const std::string& command) {
  auto answer = run.session().invoke("plugin:window|" + command, {{"label", "main"}});
  if (!answer.ok) throw std::runtime_error(command + ": " + answer.error);
  return answer.value;
}

void click_title_bar_button(PageRun& run, const std::string& label) {
  bool clicked = run.page(
      "const b = document.querySelector(`.gnome-ctl button[aria-label=\"${arguments[0]}\"]`);"
      "if (!b) return false; b.click(); return true;",
      json::array({label}));
  ASSERT_TRUE(clicked) << "no title-bar button " << label;
}

// The display the suite's window manager runs on, as a second client next to the program.
class XDisplay {
 public:
  XDisplay() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("cannot open the display");
  }
  ~XDisplay() { XCloseDisplay(display_); }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Synthetic pointer input, as a user's mouse produces it; paced so the program sees each step.
  void move(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    settle();
  }
  void button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    settle();
  }

  // Maps every managed window again, which brings a minimised one back (as a client deiconifies
  // its own window).
  void map_clients() {
    Window root = DefaultRootWindow(display_);
    Atom client_list = XInternAtom(display_, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, root, client_list, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) != Success || data == nullptr) {
      throw std::runtime_error("the window manager lists no clients");
    }
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count; ++i) XMapRaised(display_, windows[i]);
    XFree(data);
    XFlush(display_);
  }

 private:
  void settle() {
    XSync(display_, False);
    std::this_thread::sleep_for(80ms);
  }
  Display* display_;
};

TEST(PageFoundation, TheWebViewsOwnUserAgentGivesTheGnomeLook) {
  auto& run = PageRun::get();
  json look = run.page(
      "const root = document.querySelector('#root .lw-win');"
      "return { classes: [...root.classList], search: location.search, agent: navigator.userAgent,"
      "  bar: !!document.querySelector('.tb .tb-center'), caption: !!document.querySelector('.caption') };");
  EXPECT_EQ(look["search"], "") << "the program must load its page without ?os";
  EXPECT_THAT(look["classes"].get<std::vector<std::string>>(), testing::Contains("os-gnome")) << look.dump();
  EXPECT_THAT(look["classes"].get<std::vector<std::string>>(), testing::Not(testing::Contains("os-win")));
  EXPECT_TRUE(look["bar"].get<bool>()) << "the gnome title bar is drawn";
  EXPECT_FALSE(look["caption"].get<bool>()) << "the windows caption buttons are not";
}

TEST(PageFoundation, FontsComeFromTheEmbeddedFiles) {
  auto& run = PageRun::get();
  // The custom scheme's loads leave no resource timing entries, so the font files are read from
  // the stylesheet's @font-face rules, and the faces' own load states say they arrived.
  json fonts = run.page(R"JS(
    await document.fonts.ready;
    const faces = [];
    for (const spec of arguments[0]) {
      const loaded = await document.fonts.load(spec);
      const statuses = loaded.map((f) => f.status);
      faces.push({ spec, count: loaded.length, statuses, check: document.fonts.check(spec) });
    }
    const sources = [];
    for (const sheet of document.styleSheets) {
      for (const rule of sheet.cssRules) {
        if (!(rule instanceof CSSFontFaceRule)) continue;
        const src = rule.style.getPropertyValue("src");
        for (const match of src.matchAll(/url\(\s*["']?([^"')]+)["']?\s*\)/g)) {
          sources.push(new URL(match[1], sheet.href ?? location.href).href);
        }
      }
    }
    const network = performance.getEntriesByType("resource").map((e) => e.name).filter((n) => /^https?:/.test(n));
    return { faces, sources, network, own: `${location.protocol}//${location.host}/assets/` };
  )JS",
                         json::array({json::array({"400 16px 'Bricolage Grotesque'", "700 16px 'Bricolage Grotesque'",
                                                   "400 16px 'Space Mono'"})}));
  for (const auto& face : fonts["faces"]) {
    EXPECT_GT(face["count"].get<int>(), 0) << face.dump();
    for (const auto& status : face["statuses"]) EXPECT_EQ(status, "loaded") << face.dump();
    EXPECT_TRUE(face["check"].get<bool>()) << face.dump();
  }
  const std::string own = fonts["own"].get<std::string>();
  EXPECT_THAT(own, testing::Not(testing::StartsWith("https:")));
  const std::regex embedded(R"(.*/assets/[^/]*-normal-[^/]*\.woff2?)");
  std::size_t woff2 = 0;
  for (const auto& source : fonts["sources"]) {
    std::string name = source.get<std::string>();
    EXPECT_TRUE(name.starts_with(own)) << name << " is not on the page's own origin " << own;
    EXPECT_TRUE(std::regex_match(name, embedded)) << name;
    if (name.ends_with(".woff2")) ++woff2;
  }
  // Six faces in three subsets each, woff2 first with a woff fallback.
  EXPECT_EQ(woff2, 18u) << fonts["sources"].dump();
  EXPECT_EQ(fonts["sources"].size(), 36u) << fonts["sources"].dump();
  EXPECT_EQ(fonts["network"], json::array()) << "the page loaded something over the network";
}

TEST(PageFoundation, TitleBarButtonsDriveTheWindow) {
  auto& run = PageRun::get();
  ASSERT_FALSE(window_flag(run, "is_maximized"));
  click_title_bar_button(run, "Maximize");
  EXPECT_TRUE(test::eventually([&] { return window_flag(run, "is_maximized"); })) << "Maximize did not maximise";
  click_title_bar_button(run, "Maximize");
  EXPECT_TRUE(test::eventually([&] { return !window_flag(run, "is_maximized"); })) << "Maximize again did not restore";

  click_title_bar_button(run, "Minimize");
  EXPECT_TRUE(test::eventually([&] { return window_flag(run, "is_minimized"); })) << "Minimize did not minimise";
  XDisplay display;
  display.map_clients();
  ASSERT_TRUE(test::eventually([&] { return !window_flag(run, "is_minimized") && window_flag(run, "is_visible"); }))
      << "the window did not come back";
}

TEST(PageFoundation, PressAndDragOnTheTitleBarMovesTheWindow) {
  auto& run = PageRun::get();
  ASSERT_TRUE(test::eventually([&] { return !window_flag(run, "is_maximized") && !window_flag(run, "is_minimized"); }));
  json rect = run.page(
      "const r = document.querySelector('.tb-center').getBoundingClientRect();"
      "return { x: r.left + r.width / 2, y: r.top + r.height / 2, ratio: window.devicePixelRatio };");
  json before = window_value(run, "inner_position");
  const double ratio = rect["ratio"].get<double>();
  const int x = before["x"].get<int>() + static_cast<int>(rect["x"].get<double>() * ratio);
  const int y = before["y"].get<int>() + static_cast<int>(rect["y"].get<double>() * ratio);
  XDisplay display;
  display.move(x, y);
  display.button(true);
  // The window manager takes the move over once the program has asked for it; the pointer keeps
  // moving (to and fro by a pixel) until the window follows, then lets go.
  json now;
  int step = 0;
  bool moved = test::eventually([&] {
    ++step;
    display.move(x + 100 + step % 2, y + 70 + step % 2);
    now = window_value(run, "inner_position");
    return now["x"].get<int>() >= before["x"].get<int>() + 60 && now["y"].get<int>() >= before["y"].get<int>() + 40;
  });
  display.button(false);
  EXPECT_TRUE(moved) << "the window stayed at " << now.dump() << " (from " << before.dump() << ", pressed at " << x
                     << "," << y << ")";
  EXPECT_FALSE(window_flag(run, "is_maximized")) << "one press is no double click";
  // Whatever reached the page before the window manager took over selected nothing.
  EXPECT_EQ(run.page("return getSelection().toString();"), "") << "a press on the title bar selected text";

  std::string png = run.session().screenshot_png();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  test::write_file(test::build_dir() / "page-it-gnome.png", png);
}

}  // namespace
}  // namespace vantor::page_it
