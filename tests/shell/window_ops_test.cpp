// The title bar's window commands on the real window under a real window manager (openbox):
// minimise, maximise, and native moves and resizes that start from the last pointer press.

#include "shell/shell_harness.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
// X11 last: its macros (None, Bool, ...) clash with the test framework's names.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vantor::test {
namespace {

json window_command(ShellHarness& shell, const std::string& command, json extra = json::object()) {
  extra["label"] = "main";
  return shell.invoke("plugin:window|" + command, extra);
}

bool flag(ShellHarness& shell, const std::string& command) {
  return window_command(shell, command).at("ok").get<bool>();
}

// Synthetic pointer input through XTest, as a user's mouse would produce it.
class Pointer {
 public:
  explicit Pointer(ShellHarness& shell)
      : shell_(shell), display_(GDK_DISPLAY_XDISPLAY(gdk_display_get_default())) {}
  void move(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
    settle();
  }
  void button(bool down) {
    XTestFakeButtonEvent(display_, 1, down, CurrentTime);
    XFlush(display_);
    settle();
  }

 private:
  void settle() {
    XSync(display_, False);
    shell_.run("await new Promise((r) => setTimeout(r, 60));");
  }
  ShellHarness& shell_;
  Display* display_;
};

json outer_position(ShellHarness& shell) { return window_command(shell, "outer_position").at("ok"); }
json inner_size(ShellHarness& shell) { return window_command(shell, "inner_size").at("ok"); }

class WindowOps : public testing::Test {
 protected:
  void SetUp() override {
    auto& shell = ShellHarness::get();
    // These tests drive the shell's own window mechanisms; the page's chrome (its resize edges and
    // title bar start moves and resizes of their own) is hidden so it cannot take part.
    shell.run("document.getElementById('root').style.display = 'none';");
    // Back to a plain, visible window.
    shell.window().unminimize();
    if (flag(shell, "is_maximized")) window_command(shell, "toggle_maximize");
    ASSERT_TRUE(shell.turn_until([&] { return !flag(shell, "is_maximized") && !flag(shell, "is_minimized"); }));
    // The state flips before the window manager gives the old size and place back; a test that
    // starts in between would press where the window no longer is. Wait until the window is back
    // to a size of its own and stays put.
    GdkRectangle screen;
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
    json last;
    ASSERT_TRUE(shell.turn_until([&] {
      shell.run("await new Promise((r) => setTimeout(r, 100));");
      json now = {outer_position(shell), inner_size(shell)};
      bool settled = now == last && now[1]["width"].get<int>() < screen.width &&
                     now[1]["height"].get<int>() < screen.height;
      last = now;
      return settled;
    })) << last.dump();
  }
};

TEST_F(WindowOps, MinimiseAndRaiseAgain) {
  auto& shell = ShellHarness::get();
  EXPECT_EQ(window_command(shell, "minimize"), json::parse(R"({"ok":null})"));
  ASSERT_TRUE(shell.turn_until([&] { return flag(shell, "is_minimized"); }));
  // What a second start does to the window.
  shell.window().show();
  shell.window().unminimize();
  shell.window().set_focus();
  ASSERT_TRUE(shell.turn_until([&] { return !flag(shell, "is_minimized") && flag(shell, "is_visible"); }));
}

TEST_F(WindowOps, ToggleMaximiseBothWays) {
  auto& shell = ShellHarness::get();
  window_command(shell, "toggle_maximize");
  ASSERT_TRUE(shell.turn_until([&] { return flag(shell, "is_maximized"); }));
  window_command(shell, "internal_toggle_maximize");
  ASSERT_TRUE(shell.turn_until([&] { return !flag(shell, "is_maximized"); }));
}

TEST_F(WindowOps, MoveStartsFromTheLastPressInThePage) {
  auto& shell = ShellHarness::get();
  json before = outer_position(shell);
  int x = before["x"].get<int>() + 300;
  int y = before["y"].get<int>() + 20;
  Pointer pointer(shell);
  pointer.move(x, y);
  pointer.button(true);
  EXPECT_EQ(window_command(shell, "start_dragging"), json::parse(R"({"ok":null})"));
  pointer.move(x + 120, y + 90);
  pointer.move(x + 150, y + 110);
  pointer.button(false);
  ASSERT_TRUE(shell.turn_until([&] {
    json now = outer_position(shell);
    return now["x"].get<int>() >= before["x"].get<int>() + 100 && now["y"].get<int>() >= before["y"].get<int>() + 70;
  })) << outer_position(shell).dump() << " from " << before.dump();
}

TEST_F(WindowOps, ADragAreaMovesTheWindowAndADoubleClickMaximises) {
  auto& shell = ShellHarness::get();
  shell.run("const bar = document.createElement('div'); bar.id = 'test-bar';"
            "bar.setAttribute('data-vantor-drag-region', '');"
            "bar.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:40px;z-index:9';"
            "document.body.appendChild(bar);");
  json before = outer_position(shell);
  int x = before["x"].get<int>() + 200;
  int y = before["y"].get<int>() + 20;
  Pointer pointer(shell);
  pointer.move(x, y);
  pointer.button(true);
  pointer.move(x + 60, y + 40);
  pointer.move(x + 100, y + 70);
  pointer.button(false);
  ASSERT_TRUE(shell.turn_until([&] {
    json now = outer_position(shell);
    return now["x"].get<int>() >= before["x"].get<int>() + 60 && now["y"].get<int>() >= before["y"].get<int>() + 40;
  })) << outer_position(shell).dump() << " from " << before.dump();

  // A slow machine still gets its double click.
  GdkDisplay* display = gdk_display_get_default();
  gdk_display_set_double_click_time(display, 5000);
  json moved = outer_position(shell);
  pointer.move(moved["x"].get<int>() + 200, moved["y"].get<int>() + 20);
  pointer.button(true);
  pointer.button(false);
  pointer.button(true);
  pointer.button(false);
  bool maximized = shell.turn_until([&] { return flag(shell, "is_maximized"); });
  gdk_display_set_double_click_time(display, 400);
  shell.run("document.getElementById('test-bar').remove();");
  EXPECT_TRUE(maximized);
}

TEST_F(WindowOps, ResizeFromACornerKeepsTheMinimumSize) {
  auto& shell = ShellHarness::get();
  json position = outer_position(shell);
  json size = inner_size(shell);
  int corner_x = position["x"].get<int>() + size["width"].get<int>() - 3;
  int corner_y = position["y"].get<int>() + size["height"].get<int>() - 3;
  Pointer pointer(shell);
  pointer.move(corner_x, corner_y);
  pointer.button(true);
  EXPECT_EQ(window_command(shell, "start_resize_dragging", {{"value", "SouthEast"}}), json::parse(R"({"ok":null})"));
  // Far smaller than allowed: the window stops at 880 x 600.
  pointer.move(corner_x - 300, corner_y - 200);
  pointer.move(corner_x - 600, corner_y - 400);
  pointer.button(false);
  // The window manager applies the two dimensions in separate steps: wait for both to settle.
  shell.turn_until([&] {
    json now = inner_size(shell);
    return now["width"].get<int>() <= 880 && now["height"].get<int>() <= 600;
  });
  json now = inner_size(shell);
  EXPECT_EQ(now["width"], 880);
  EXPECT_EQ(now["height"], 600);

  EXPECT_EQ(window_command(shell, "start_resize_dragging", {{"value", "Up"}}).at("err"),
            "invalid args `value` for command `plugin:window|start_resize_dragging`: unknown variant `Up`, expected one "
            "of `East`, `North`, `NorthEast`, `NorthWest`, `South`, `SouthEast`, `SouthWest`, `West`");
}

}  // namespace
}  // namespace vantor::test
