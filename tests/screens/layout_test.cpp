// How the screens sit in the window, in the real program, by clicks, keys and window resizes: the
// first frame of a start is already the page's dark ground; browse shows its filters and first rows
// at the smallest window and never draws one button over another at any width; the focus lands on
// each screen's heading, so Tab starts there, and Escape leaves settings; the session view's
// buttons share one row; server detail's stats tell the same story as its Uninstall; and a sign-in
// that waits long on Microsoft says so.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
// X11 last: its macros (None, Bool, ...) clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace vantor::screens {
namespace {

using std::chrono::seconds;

// The first frame anything paints on the display from now on, grabbed the moment its drawing is
// reported: a damage object on the root window hears of every drawing on the screen, and the first
// one of window size is the program's first frame. Small drawings (the pointer) are passed over.
class FirstFrame {
 public:
  FirstFrame() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("no X display");
    int error_base = 0;
    if (!XDamageQueryExtension(display_, &event_base_, &error_base)) throw std::runtime_error("no DAMAGE extension");
    damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
    XSync(display_, False);
    thread_ = std::thread([this] { listen(); });
  }
  ~FirstFrame() {
    stop_ = true;
    thread_.join();
    XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
  }
  FirstFrame(const FirstFrame&) = delete;
  FirstFrame& operator=(const FirstFrame&) = delete;

  struct Frame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top to bottom
  };
  // The frame, once grabbed; an empty one when none came within `limit` (a guard, not a timing).
  Frame wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, limit, [&] { return grabbed_; });
    return frame_;
  }

 private:
  void listen() {
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    while (!stop_) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != event_base_ + XDamageNotify || grabbed()) continue;
        const XRectangle area = reinterpret_cast<XDamageNotifyEvent*>(&event)->area;
        // The whole screen at once is the server repainting the root's own background (after the
        // last program's window went), not a window's frame.
        const bool whole_screen = area.width >= DisplayWidth(display_, DefaultScreen(display_)) &&
                                  area.height >= DisplayHeight(display_, DefaultScreen(display_));
        if (area.width >= 320 && area.height >= 240 && !whole_screen) grab(area);
      }
      poll(&fd, 1, 50);
    }
  }
  bool grabbed() {
    std::lock_guard lock(mutex_);
    return grabbed_;
  }
  void grab(const XRectangle& area) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
    if (image == nullptr) return;
    Frame frame{area.x, area.y, area.width, area.height, {}};
    frame.rgb.reserve(static_cast<std::size_t>(area.width) * area.height * 3);
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        frame.rgb.push_back(static_cast<unsigned char>((pixel & image->red_mask) >> 16));
        frame.rgb.push_back(static_cast<unsigned char>((pixel & image->green_mask) >> 8));
        frame.rgb.push_back(static_cast<unsigned char>(pixel & image->blue_mask));
      }
    }
    XDestroyImage(image);
    std::lock_guard lock(mutex_);
    frame_ = std::move(frame);
    grabbed_ = true;
    done_.notify_all();
  }

  Display* display_;
  int event_base_ = 0;
  Damage damage_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool grabbed_ = false;
  Frame frame_;
};

void keep_frame(const FirstFrame::Frame& frame, const std::string& name) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(frame.rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, frame.width, frame.height,
                                               frame.width * 3, nullptr, nullptr);
  const fs::path path = ScreenWorld::artifacts_dir() / (name + ".png");
  gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
}

// The share of a frame's pixels that are light (the theme's window colour or WebKit's white would
// fill it; the page's ground, its grid and scan lines are all dark).
double light_share(const FirstFrame::Frame& frame) {
  std::size_t light = 0;
  const std::size_t pixels = frame.rgb.size() / 3;
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned char* p = &frame.rgb[i * 3];
    if (p[0] > 150 && p[1] > 150 && p[2] > 150) ++light;
  }
  return pixels == 0 ? 1.0 : static_cast<double>(light) / static_cast<double>(pixels);
}

void set_size(ScreenWorld& world, int width, int height) {
  world.session().set_window_size(width, height);
  world.session().wait_for("return innerWidth === arguments[0] && innerHeight === arguments[1];", std::chrono::milliseconds(50),
                           json::array({width, height}));
}

// The overlap, in square pixels, of every pair of boxes the selector finds, and any of them that
// runs past its container or the window: {"area": n, "outside": [...]}.
constexpr const char* kOverlap = R"JS(
  const [selector, container] = arguments;
  const boxes = [...document.querySelectorAll(selector)];
  const frame = document.querySelector(container).getBoundingClientRect();
  let area = 0;
  const outside = [];
  boxes.forEach((box, i) => {
    const a = box.getBoundingClientRect();
    if (a.left < frame.left - 0.5 || a.right > frame.right + 0.5 || a.right > innerWidth) outside.push(box.textContent.trim());
    for (const other of boxes.slice(i + 1)) {
      const b = other.getBoundingClientRect();
      const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (w > 0 && h > 0) area += w * h;
    }
  });
  return { area: Math.round(area), outside, buttons: boxes.length };
)JS";

// The elements the selectors find that are not wholly inside the window as it is shown (the
// screen not scrolled): an empty list when all are in view.
constexpr const char* kOutOfView = R"JS(
  const [selectors, scroller] = arguments;
  const out = [];
  const scrolled = document.querySelector(scroller)?.scrollTop ?? 0;
  if (scrolled !== 0) out.push(`${scroller} is scrolled by ${scrolled}`);
  for (const selector of selectors) {
    const el = document.querySelector(selector);
    if (!el) { out.push(`${selector}: missing`); continue; }
    const r = el.getBoundingClientRect();
    if (r.top < 0 || r.left < 0 || r.bottom > innerHeight + 0.5 || r.right > innerWidth + 0.5) {
      out.push(`${selector}: ${Math.round(r.top)}..${Math.round(r.bottom)} of ${innerHeight}`);
    }
  }
  return out;
)JS";

// The focused element as "tag|text".
constexpr const char* kFocused = R"JS(
  const el = document.activeElement;
  return el ? `${el.tagName.toLowerCase()}|${el.textContent.trim()}` : 'none';
)JS";

std::string focused(ScreenWorld& world) { return world.session().run(kFocused).get<std::string>(); }

// Waits until the focus is on the element `tag|text`; the failure names where it is instead.
void wait_for_focus(ScreenWorld& world, const std::string& expected) {
  try {
    world.session().wait_for(std::string("return (() => {") + kFocused + "})() === arguments[0];", std::chrono::milliseconds(50),
                             json::array({expected}));
  } catch (const std::exception&) {
  }
  EXPECT_EQ(focused(world), expected);
}

// The number of distinct rows the buttons the selector finds sit on.
constexpr const char* kRows = R"JS(
  const tops = [...document.querySelectorAll(arguments[0])].map((b) => Math.round(b.getBoundingClientRect().top));
  return new Set(tops).size;
)JS";

TEST(Layout, TheFirstFrameOfAStartIsThePagesDarkGround) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  FirstFrame capture;
  world.start();
  world.wait_for_screen("library");
  const auto frame = capture.wait(seconds(30));
  ASSERT_GT(frame.width, 0) << "nothing was drawn";
  keep_frame(frame, "layout-first-frame");
  EXPECT_LT(light_share(frame), 0.02) << "the first frame (" << frame.width << "x" << frame.height << " at " << frame.x
                                      << "," << frame.y << ") is light: layout-first-frame.png";
  // It is the program's window (of its default size), not some other drawing.
  EXPECT_EQ(frame.width, 1040);
  EXPECT_EQ(frame.height, 720);
  // Where the page has not drawn yet, the ground is the page's own colour.
  const unsigned char* corner = &frame.rgb[(static_cast<std::size_t>(frame.height - 4) * frame.width + 4) * 3];
  EXPECT_LT(corner[0] + corner[1] + corner[2], 3 * 60) << int(corner[0]) << "," << int(corner[1]) << "," << int(corner[2]);
}

TEST(Layout, BrowseShowsItsListAtTheSmallestWindowAndNoButtonIsDrawnOverAnother) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  world.list_alpha_on_the_linked_server();
  auto& session = world.start();
  world.wait_for_screen("library");
  set_size(world, 880, 600);
  session.click_button("Browse");
  world.wait_for_screen("browse");
  session.wait_for("return document.querySelectorAll('.br-result').length === 4;");

  // At the smallest window the filters and the first three rows are in view without scrolling.
  EXPECT_EQ(session.run(kOutOfView, json::array({json::array({".br-controls", ".br-result:nth-child(1)", ".br-result:nth-child(2)",
                                                               ".br-result:nth-child(3)"}),
                                                  ".browse"})),
            json::array());
  world.keep_screenshot("layout-browse-880x600");
  // A row in view is clicked where it stands.
  session.click("[data-server='birch']");
  world.wait_for_text(".bd-name", "Birch Hollow");
  session.click_button("‹ All servers");

  // Servers without a public address: a disabled "Install & Play" beside "Server page". Neither is
  // drawn over the other at any width.
  for (const auto& [id, name] : {std::pair{"birch", "Birch Hollow"}, std::pair{"cedar", "Cedar Peaks"}}) {
    for (const auto& [width, height] : {std::pair{880, 600}, {960, 640}, {1040, 720}, {1280, 720}, {1600, 900}}) {
      set_size(world, width, height);
      session.click(std::string("[data-server='") + id + "']");
      world.wait_for_text(".bd-name", name);
      session.wait_for("return document.querySelector('.bd-actions .btn-primary')?.disabled === true;");
      const json overlap = session.run(kOverlap, json::array({".bd-actions .btn", ".bd"}));
      EXPECT_EQ(overlap.at("area"), 0) << name << " at " << width << "x" << height << ": " << overlap.dump();
      EXPECT_EQ(overlap.at("outside"), json::array()) << name << " at " << width << "x" << height;
      EXPECT_EQ(overlap.at("buttons"), 2) << name;
      if (width == 1040) world.keep_screenshot(std::string("layout-browse-") + id + "-1040x720");
      session.press(e2e::keys::kEscape);
      session.wait_for("return document.querySelector('.bd') === null;");
    }
  }
  set_size(world, 1040, 720);
}

TEST(Layout, FocusLandsOnEachScreensHeadingAndEscapeLeavesSettings) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  world.list_alpha_on_the_linked_server();
  // A loadout in the library whose folder holds nothing (a reinstall emptied it).
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const json library = json::array({{{"loadoutId", "pack"},
                                     {"vantorOrigin", world.linked_origin()},
                                     {"name", "Alpha pack"},
                                     {"summary", nullptr},
                                     {"loader", "fabric"},
                                     {"mcVersion", "1.20.1"},
                                     {"lastPlayedAt", now_ms - 3600 * 1000}}});
  fs::create_directories(world.data_dir());
  test::write_file(world.data_dir() / "library.json", library.dump(2));
  auto& session = world.start();
  world.wait_for_screen("library");
  wait_for_focus(world, "h1|Servers");

  // Settings by its shortcut, then Escape: back to the library, focus on its heading.
  session.press(std::string(e2e::keys::kControl) + ",");
  world.wait_for_screen("settings");
  wait_for_focus(world, "h1|Settings");
  // Tab starts from the heading: the first control of the screen comes next.
  session.press(e2e::keys::kTab);
  EXPECT_EQ(session.run("return document.querySelector('.set-scroll').contains(document.activeElement);"), true) << focused(world);
  session.press(e2e::keys::kEscape);
  world.wait_for_screen("library");
  wait_for_focus(world, "h1|Servers");

  // Server detail from the card: focus on its name; its stats agree with the Uninstall below.
  session.click_button("Alpha pack");
  world.wait_for_screen("server");
  wait_for_focus(world, "h1|Alpha pack");
  session.wait_for("return [...document.querySelectorAll('.sd-stat')].some((s) => s.textContent.startsWith('On disk') && !s.textContent.endsWith('…'));");
  const json stats = session.run("return [...document.querySelectorAll('.sd-stat-value')].map((v) => v.textContent);");
  EXPECT_EQ(stats.at(2), "0 MB") << stats.dump();
  EXPECT_EQ(session.run("return document.querySelectorAll('.sd-stat-value')[2].title;"),
            "The files download again the next time you play");
  EXPECT_EQ(session.run("return document.body.textContent.includes('Not installed');"), false);
  EXPECT_NO_THROW(session.find_button("Uninstall"));
  world.keep_screenshot("layout-server-detail");
  session.press(e2e::keys::kEscape);
  world.wait_for_screen("library");

  // Confirm from a deep link given to a first start: focus on the loadout's heading.
  world.stop();
  test::write_file(world.data_dir() / "library.json", "[]");
  world.start({.args = {"vantor://play/pack?host=" + world.linked_origin()}});
  world.wait_for_screen("confirm");
  world.wait_for_text(".cf-title", "Alpha pack");
  wait_for_focus(world, "h1|Alpha pack");
  world.keep_screenshot("layout-confirm-deep-link");
  world.session().press(e2e::keys::kEscape);
  world.wait_for_screen("library");
  wait_for_focus(world, "h1|Servers");
}

TEST(Layout, ASignInThatWaitsOnMicrosoftSaysItIsStillTrying) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.call("identity", "POST", "/__script", {{"devicecode", json::array({{{"outcome", "success"}, {"hold", true}}})}});
  auto& session = world.start();
  world.wait_for_screen("signin");
  session.click_button("Sign in with Microsoft");
  world.wait_for_text(".signin-title", "Connecting to Microsoft");
  world.wait_for_text(".signin-still", "Still trying to reach Microsoft…");
  EXPECT_EQ(world.text_of(".launch-status"), "working…");
  world.keep_screenshot("layout-signin-still-trying");
  session.click_button("Cancel");
  world.wait_for_text(".signin-title", "Welcome to Vantor");
  world.call("identity", "POST", "/__release");
}

TEST(Layout, TheLaunchingScreenTakesTheFocusAndTheSessionButtonsShareOneRow) {
  auto& world = ScreenWorld::get();
  world.add_game_content();
  world.wipe();
  world.list_alpha_on_the_linked_server();
  world.remember_sign_in();
  auto& session = world.start({.script_timeout = seconds(120)});
  world.wait_for_screen("library");
  // The stand-in game stays open until it is stopped, as a real one would.
  EXPECT_TRUE(world.type_jvm_args_from_the_library("-Dplayroad.linger=true"));

  world.call("mojang", "POST", "/__artifacts/hold");
  install_and_play(world);
  world.wait_for_text(".launch-title", "Alpha pack");
  wait_for_focus(world, "h1|Alpha pack");
  // The download line: each side in its own unit, on one line inside the panel at every size.
  session.wait_for("return document.querySelector('.lstep.is-active .lstep-meta') !== null;");
  for (const auto& [width, height] : {std::pair{880, 600}, {1040, 720}, {1600, 1000}}) {
    set_size(world, width, height);
    const json line = session.run(R"JS(
      const meta = document.querySelector('.lstep.is-active .lstep-meta');
      const r = meta.getBoundingClientRect(), p = document.querySelector('.launch-panel').getBoundingClientRect();
      return { text: meta.textContent, inside: r.left >= p.left && r.right <= p.right, lines: meta.getClientRects().length,
               high: Math.round(r.height) };
    )JS");
    EXPECT_TRUE(line.at("inside").get<bool>()) << line.dump();
    EXPECT_LE(line.at("high").get<int>(), 20) << "the line wraps at " << width << "x" << height << ": " << line.dump();
    const std::string text = line.at("text");
    EXPECT_EQ(text.find(" GB / "), std::string::npos) << "the part done reads in the total's unit: " << text;
    if (width == 880) world.keep_screenshot("layout-launching-880x600");
  }
  set_size(world, 1040, 720);
  world.call("mojang", "POST", "/__artifacts/release");

  session.wait_for("return document.querySelector(\"[data-launch-view='session']\") !== null;");
  world.wait_for_text(".fl-eyebrow", "Now playing");
  wait_for_focus(world, "h1|Alpha pack");
  // At the window's default size the session's buttons share one row, with the logs shown or not.
  EXPECT_EQ(session.run(kRows, json::array({".launch-actions .btn"})), 1);
  EXPECT_EQ(session.run(kOverlap, json::array({".launch-actions .btn", ".launch-panel"})).at("area"), 0);
  world.keep_screenshot("layout-session-1040x720");
  session.click_button("View logs");
  EXPECT_EQ(session.run(kRows, json::array({".launch-actions .btn"})), 1);
  session.click_button("Hide logs");
  stop_the_game(world, world.instance_dir("pack"));
  // Ended, the buttons still share one row.
  EXPECT_EQ(session.run(kRows, json::array({".launch-actions .btn"})), 1);
  world.keep_screenshot("layout-session-ended-1040x720");
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
