#pragma once
// Drives the real launcher through WebKitWebDriver: starts the driver, which starts the program
// (with automation allowed through the environment, never the command line), then runs script in
// the page, calls commands through the page's real bridge, reads the page and takes screenshots.
// Every request has a time-out: a session that cannot start never answers by itself.

#include "lib/json.hpp"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantor::e2e {

// WebDriver key values (the code points of the WebDriver key table) for `press` and `type`.
namespace keys {
inline constexpr const char* kEnter = "\xEE\x80\x87";       // U+E007
inline constexpr const char* kEscape = "\xEE\x80\x8C";      // U+E00C
inline constexpr const char* kTab = "\xEE\x80\x84";         // U+E004
inline constexpr const char* kBackspace = "\xEE\x80\x83";   // U+E003
inline constexpr const char* kSpace = "\xEE\x80\x8D";       // U+E00D
inline constexpr const char* kEnd = "\xEE\x80\x90";         // U+E010
inline constexpr const char* kHome = "\xEE\x80\x91";        // U+E011
inline constexpr const char* kArrowLeft = "\xEE\x80\x92";   // U+E012
inline constexpr const char* kArrowUp = "\xEE\x80\x93";     // U+E013
inline constexpr const char* kArrowRight = "\xEE\x80\x94";  // U+E014
inline constexpr const char* kArrowDown = "\xEE\x80\x95";   // U+E015
inline constexpr const char* kControl = "\xEE\x80\x89";     // U+E009
}  // namespace keys

// The answer of a command called through the page's bridge: the resolved value or the rejection.
struct InvokeOutcome {
  bool ok = false;
  json value;         // ok
  std::string error;  // !ok: the rejection text
};

class LauncherSession {
 public:
  struct Options {
    std::string binary;                       // default: $VANTOR_LAUNCHER
    std::vector<std::string> args;            // after the program path (a deep link, say)
    std::map<std::string, std::string> env;   // extra variables for the program
    std::chrono::seconds start_timeout{60};
    std::chrono::seconds script_timeout{30};
  };

  // Starts the driver and a session; throws std::runtime_error when either fails in time.
  static std::unique_ptr<LauncherSession> start(Options options);
  static std::unique_ptr<LauncherSession> start() { return start(Options{}); }
  ~LauncherSession();  // ends the session (the program exits) and the driver

  LauncherSession(const LauncherSession&) = delete;
  LauncherSession& operator=(const LauncherSession&) = delete;

  // Runs a function body in the page and answers its return value (a promise is awaited).
  json run(const std::string& body, const json& args = json::array());

  // Calls a command or shell facility through window.__VANTOR_SHELL__.
  InvokeOutcome invoke(const std::string& command, const json& args = json::object());

  // Polls `body` (a function body returning a truthy value when done) until it holds or the
  // script time-out passes; answers its last value.
  // `args` are the body's `arguments`.
  json wait_for(const std::string& body, std::chrono::milliseconds every = std::chrono::milliseconds(50),
                const json& args = json::array());

  std::string text(const std::string& css_selector);
  std::string screenshot_png();  // the page as PNG bytes
  // Sizes the window (outer size, as a player drags it); the window keeps its own minimum.
  void set_window_size(int width, int height);

  // ---- acting on the page as a player does: WebDriver element and input commands -------------
  // Elements are found by CSS selector, or by their visible text (`button_named` matches a button
  // by its trimmed text content or its accessible label). Each waits up to the script time-out for
  // the element to appear, then throws std::runtime_error naming what it looked for.
  std::string find(const std::string& css_selector);                 // the WebDriver element id
  std::string find_button(const std::string& name);                 // a <button> (or role=button)
  std::string find_text(const std::string& css_selector, const std::string& text);  // exact trimmed text
  void click(const std::string& css_selector) { click_element(find(css_selector)); }
  void click_button(const std::string& name) { click_element(find_button(name)); }
  void click_element(const std::string& element);
  // Types into an element the way a keyboard does (focus, then key events for each character).
  void type(const std::string& css_selector, const std::string& text);
  void clear(const std::string& css_selector);
  // Key presses on whatever has the focus: WebDriver key values, for example keys::kEscape.
  void press(const std::string& keys);
  // A primary-button drag from the element's centre by (dx, dy) CSS pixels, in `steps` moves.
  void drag(const std::string& css_selector, int dx, int dy, int steps = 8);
  // A primary-button press at an offset from the element's centre, released at once.
  void click_at(const std::string& css_selector, int dx, int dy);
  // The web view's own dialogs (window.confirm, alert): their text, and the player's answer; each
  // waits for a dialog to open.
  std::string alert_text();
  void accept_alert();
  void dismiss_alert();

  // The launcher process the driver started (0 when it cannot be found).
  pid_t launcher_pid() const;
  // Ends the session; the program closes its window and exits.
  void close();

 private:
  LauncherSession() = default;
  json request(const std::string& method, const std::string& path, const json* body, std::chrono::seconds timeout);
  json session_call(const std::string& method, const std::string& path, const json* body = nullptr);
  std::string find_by(const std::string& strategy, const std::string& value, const std::string& what);
  json alert_call(const std::string& method, const std::string& path);
  void perform_pointer(const std::string& element, const std::vector<json>& moves);

  pid_t driver_pid_ = 0;
  int port_ = 0;
  std::string session_;
  std::chrono::seconds script_timeout_{30};
};

}  // namespace vantor::e2e
