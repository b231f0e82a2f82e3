// Quitting from the keyboard in the real program: the keys come from the X server (XTest), as a
// player's do. Control+Q ends the program; other keys and chords reach the page as before, whose
// own shortcuts still work.

#include "screens/screen_world.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>

// After the test headers: Xlib's macros (None, Status, ...) would break theirs.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vantor::screens {
namespace {

using std::chrono::seconds;

// Key chords typed on the test display: the modifiers go down in order, then the key, then all up.
class Keys {
 public:
  Keys() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("no X display");
  }
  ~Keys() { XCloseDisplay(display_); }
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  void chord(std::initializer_list<KeySym> modifiers, KeySym key) {
    for (KeySym modifier : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), True, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, 0);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *it), False, 0);
    }
    XSync(display_, False);
  }

 private:
  Display* display_;
};

// Alive and not only a zombie waiting for the driver to collect it.
bool running(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'Z';
}

TEST(Quit, ControlQEndsTheProgramAndOtherKeysStayThePages) {
  auto& world = ScreenWorld::get();
  world.wipe();
  world.remember_sign_in();
  auto& session = world.start();
  world.wait_for_screen("library");
  const pid_t pid = session.launcher_pid();
  ASSERT_GT(pid, 0);
  Keys keys;

  // A letter goes to the focused field; Control+Shift+Q and Alt+Q are not the chord.
  session.click(".lib-search input");
  keys.chord({}, XK_q);
  session.wait_for("return document.querySelector('.lib-search input').value === 'q';");
  keys.chord({XK_Control_L, XK_Shift_L}, XK_q);
  keys.chord({XK_Alt_L}, XK_q);
  // The page's own shortcut, typed after them, arrives: nothing before it was swallowed or quit.
  keys.chord({XK_Control_L}, XK_2);
  world.wait_for_screen("browse");
  EXPECT_TRUE(running(pid));

  keys.chord({XK_Control_L}, XK_q);
  EXPECT_TRUE(test::eventually([&] { return !running(pid); }, seconds(20))) << "Control+Q did not end the program";
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
