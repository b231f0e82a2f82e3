#include "screens/keyring_prompt.hpp"

#include "support/test_support.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

// Last: Xlib's macros (None, Status, True) would reach into the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vantor::screens {

void let_the_prompter_see_the_display() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) throw std::runtime_error("no DISPLAY for the keyring's prompter");
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) throw std::runtime_error("no session bus");
  GVariantBuilder environment;
  g_variant_builder_init(&environment, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&environment, "{ss}", "DISPLAY", display);
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "UpdateActivationEnvironment",
                                                g_variant_new("(a{ss})", &environment), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) throw std::runtime_error("UpdateActivationEnvironment failed");
  g_variant_unref(reply);
}

struct PromptKeyboard::Display {
  ::Display* x = nullptr;
};

namespace {

bool is_prompter(::Display* display, Window window) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return false;
  const bool prompter = std::string(hint.res_name != nullptr ? hint.res_name : "") == "gcr-prompter";
  XFree(hint.res_name);
  XFree(hint.res_class);
  return prompter;
}

// Whether a viewable window of the prompter is below `window` (itself included).
bool shows_prompter(::Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return false;
  if (is_prompter(display, window)) return true;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) found = shows_prompter(display, children[i]);
  if (children != nullptr) XFree(children);
  return found;
}

// The prompter's windows come and go while the tree is walked: a window gone between two requests
// answers BadWindow, which reads as "not the prompter" instead of Xlib's default of ending the test.
XErrorHandler earlier_handler = nullptr;
int ignore_gone_windows(::Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return earlier_handler != nullptr ? earlier_handler(display, error) : 0;
}

void press(::Display* display, KeySym key) {
  KeyCode code = XKeysymToKeycode(display, key);
  XTestFakeKeyEvent(display, code, True, 0);
  XTestFakeKeyEvent(display, code, False, 0);
  XSync(display, False);
}

}  // namespace

PromptKeyboard::PromptKeyboard() : display_(std::make_unique<Display>()) {
  display_->x = XOpenDisplay(nullptr);
  if (display_->x == nullptr) throw std::runtime_error("no X display");
  XErrorHandler previous = XSetErrorHandler(ignore_gone_windows);
  if (previous != ignore_gone_windows) earlier_handler = previous;
}

PromptKeyboard::~PromptKeyboard() {
  // A test that ended early may leave its prompt up, where the next test's prompt would queue
  // behind it.
  if (prompt_has_focus()) press(display_->x, XK_Escape);
  XCloseDisplay(display_->x);
}

bool PromptKeyboard::prompt_has_focus() {
  ::Display* display = display_->x;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  for (Window at = focus; at != 0 && at != PointerRoot;) {
    if (is_prompter(display, at)) return true;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, at, &root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    if (at == root) break;
    at = parent;
  }
  return false;
}

bool PromptKeyboard::prompt_shown() { return shows_prompter(display_->x, DefaultRootWindow(display_->x)); }

bool PromptKeyboard::wait_for_prompt() {
  return test::eventually([&] { return prompt_has_focus(); }, std::chrono::seconds(30));
}

void PromptKeyboard::turn_away() {
  if (!wait_for_prompt()) throw std::runtime_error("no unlock prompt holds the keyboard focus");
  press(display_->x, XK_Escape);
}

void PromptKeyboard::unlock(std::string_view password) {
  if (!wait_for_prompt()) throw std::runtime_error("no unlock prompt holds the keyboard focus");
  for (char c : password) press(display_->x, c == '-' ? XK_minus : static_cast<KeySym>(c));
  press(display_->x, XK_Return);
}

}  // namespace vantor::screens
