// Two real processes of the program on one real session bus: the second hands its arguments to
// the first and exits with status 0 before it has a window, and the first window comes forward as
// the active one; restart gives the name to the new process, not to the one that is going away.

#include "e2e/webdriver_client.hpp"
#include "shell/single_instance_facility.hpp"

#include "support/test_support.hpp"
#include "vantor/build_settings.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>

// Last: the X headers define names such as Status and None as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace vantor::e2e {
namespace {

std::string launcher() { return std::getenv("VANTOR_LAUNCHER"); }

// The process that owns the single-instance name, or 0.
pid_t name_owner_pid() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return 0;
  auto name = shell::single_instance_names(settings::kAppId).bus_name;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return 0;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<pid_t>(pid);
}

// The X window that has this title (0 when there is none), read as the desktop's tools read it.
unsigned long window_named(const std::string& title) {
  auto [status, output] = test::run_process({"xwininfo", "-name", title});
  std::smatch match;
  if (status != 0 || !std::regex_search(output, match, std::regex("Window id: (0x[0-9a-fA-F]+)"))) return 0;
  return std::stoul(match[1].str(), nullptr, 16);
}

// The window the window manager has made the active one (0 when none).
unsigned long active_window() {
  auto [status, output] = test::run_process({"xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW"});
  std::smatch match;
  if (status != 0 || !std::regex_search(output, match, std::regex("# (0x[0-9a-fA-F]+)"))) return 0;
  return std::stoul(match[1].str(), nullptr, 16);
}

// Subscribes the first page to the hand-over event and records what arrives.
void record_new_urls(LauncherSession& session) {
  session.run(
      "window.__newUrls = [];"
      "const id = window.__VANTOR_SHELL__.channel((m) => window.__newUrls.push(m));"
      "return window.__VANTOR_SHELL__.invoke('plugin:event|listen', { event: 'deep-link://new-url', handler: id });");
}

json received(LauncherSession& session) {
  // A round trip first: an event emitted before it has reached the page by the time it answers.
  session.invoke("launcher_platform");
  return session.run("return window.__newUrls;");
}

TEST(SingleInstance, ASecondStartWithOneLinkHandsItOverAndExits) {
  auto first = LauncherSession::start();
  record_new_urls(*first);
  const std::string link = "vantor://play/survival-2?host=https%3A%2F%2Fmc.example.org";
  auto [status, output] = test::run_process({launcher(), link});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, "");
  json expected = json::array({json::array({link})});
  first->wait_for("return window.__newUrls.length > 0;");
  EXPECT_EQ(received(*first), expected);
  EXPECT_EQ(first->invoke("plugin:deep-link|get_current").value, json::array({link}));
}

struct RaiseCase {
  const char* name;
  std::vector<std::string> args;
};

class SecondStartWithoutALink : public testing::TestWithParam<RaiseCase> {};

TEST_P(SecondStartWithoutALink, EmitsNothingButRaisesTheWindow) {
  auto first = LauncherSession::start();
  record_new_urls(*first);
  first->invoke("plugin:window|minimize", {{"label", "main"}});
  first->wait_for("return window.__VANTOR_SHELL__.invoke('plugin:window|is_minimized', { label: 'main' });");

  std::vector<std::string> argv = {launcher()};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  auto [status, output] = test::run_process(argv);
  EXPECT_EQ(status, 0);

  first->wait_for("return window.__VANTOR_SHELL__.invoke('plugin:window|is_minimized', { label: 'main' })"
                  ".then((minimized) => !minimized);");
  EXPECT_EQ(first->invoke("plugin:window|is_visible", {{"label", "main"}}).value, true);
  unsigned long window = window_named("Vantor");
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(test::eventually([&] { return active_window() == window; }));
  EXPECT_EQ(received(*first), json::array());
  EXPECT_EQ(first->invoke("plugin:deep-link|get_current").value, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, SecondStartWithoutALink,
                         testing::Values(RaiseCase{"two_arguments", {"vantor://play/abc", "vantor://play/def"}},
                                         RaiseCase{"no_argument", {}},
                                         RaiseCase{"web_address", {"https://mc.example.org/"}}),
                         [](const auto& info) { return info.param.name; });

// Ends a process at the end of the scope, whatever the test's outcome.
struct KillAtExit {
  pid_t pid;
  ~KillAtExit() {
    if (pid > 0) kill(pid, SIGKILL);
  }
};

// Another program's window, open for the scope.
class OtherWindow {
 public:
  explicit OtherWindow(const std::string& title) {
    std::vector<std::string> argv = {"xmessage", "-title", title, "A window of another program"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
      throw std::runtime_error("cannot start xmessage");
    }
  }
  ~OtherWindow() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = 0;
};

TEST(SingleInstance, AHandedOverLinkMakesTheWindowTheActiveOneAgain) {
  auto first = LauncherSession::start();
  record_new_urls(*first);
  unsigned long window = window_named("Vantor");
  ASSERT_NE(window, 0u);
  // Another program's window is the active one, as the browser is when the player clicks a link.
  OtherWindow other("Another program");
  unsigned long other_window = 0;
  ASSERT_TRUE(test::eventually([&] {
    other_window = window_named("Another program");
    return other_window != 0 && active_window() == other_window;
  }));

  const std::string link = "vantor://play/survival-2?host=https%3A%2F%2Fmc.example.org";
  auto [status, output] = test::run_process({launcher(), link});
  EXPECT_EQ(status, 0);
  first->wait_for("return window.__newUrls.length > 0;");
  EXPECT_TRUE(test::eventually([&] { return active_window() == window; }))
      << "active window " << active_window() << ", the launcher's " << window;
}

// The requests to make a window the active one that programs send the window manager (client
// messages _NET_ACTIVE_WINDOW to the root window), read on a connection of the test's own.
class ActivationRequests {
 public:
  struct Request {
    unsigned long window;
    long source;  // 1: an application
    unsigned long time;
  };

  ActivationRequests() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("no X display");
    Window root = DefaultRootWindow(display_);
    active_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    probe_ = XInternAtom(display_, "_VANTOR_TEST_TIME", False);
    XSelectInput(display_, root, SubstructureNotifyMask);
    own_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, own_, PropertyChangeMask);
    XSync(display_, False);
  }
  ~ActivationRequests() { XCloseDisplay(display_); }

  // The X server's time now: the time of a property change on the test's own window.
  unsigned long server_time() {
    XChangeProperty(display_, own_, probe_, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XFlush(display_);
    while (true) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == PropertyNotify && event.xproperty.window == own_) return event.xproperty.time;
    }
  }

  // The next request for `window`, waiting as long as test::eventually does.
  std::optional<Request> next_for(unsigned long window) {
    std::optional<Request> found;
    test::eventually([&] {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == active_ && event.xclient.window == window) {
          found = Request{event.xclient.window, event.xclient.data.l[0], static_cast<unsigned long>(event.xclient.data.l[1])};
          return true;
        }
      }
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 100);
      return false;
    });
    return found;
  }

 private:
  Display* display_;
  Atom active_ = 0;
  Atom probe_ = 0;
  Window own_ = 0;
};

TEST(SingleInstance, TheRequestToComeForwardCarriesTheTimeOfTheSecondStart) {
  auto first = LauncherSession::start();
  unsigned long window = window_named("Vantor");
  ASSERT_NE(window, 0u);
  ActivationRequests requests;
  unsigned long before = requests.server_time();
  auto [status, output] = test::run_process({launcher()});
  EXPECT_EQ(status, 0);
  auto request = requests.next_for(window);
  ASSERT_TRUE(request.has_value()) << "the window never asked to become the active one";
  EXPECT_EQ(request->source, 1);
  // Window managers that keep programs from stealing the focus weigh this time against the
  // player's last input elsewhere: no time at all (0), or a time before the second start, loses.
  EXPECT_NE(request->time, 0u);
  EXPECT_GE(static_cast<std::int32_t>(request->time - before), 0) << request->time << " before " << before;
}

TEST(SingleInstance, OptionsAreAnsweredByTheNewStartNeverHandedOver) {
  auto first = LauncherSession::start();
  record_new_urls(*first);
  // Handed over, they would end the new process at once with nothing printed.
  auto [status, output] = test::run_process({launcher(), "--version"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, "vantor-launcher " + std::string(settings::kVersion) + "\n");
  auto [refused, nothing] = test::run_process({launcher(), "vantor://play/abc", "--no-such-option"});
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(nothing, "");
  EXPECT_EQ(received(*first), json::array());
}

TEST(SingleInstance, RestartHandsTheNameToTheNewProcess) {
  auto first = LauncherSession::start();
  pid_t pid = first->launcher_pid();
  ASSERT_GT(pid, 0);
  // After the restart the program is no longer the driver's; it must not outlive the test and
  // keep the name from the suites that follow.
  KillAtExit cleanup{pid};
  ASSERT_TRUE(test::eventually([&] { return name_owner_pid() == pid; }));
  // The page asks for a restart: the same process id runs the program again, from the start, so
  // the driver's session ends with the old program (the answer to this script may be lost too).
  try {
    first->run("setTimeout(() => window.__VANTOR_SHELL__.invoke('plugin:process|restart', {}), 100); return true;");
  } catch (const std::exception&) {
  }
  ASSERT_TRUE(test::eventually([&] {
    try {
      first->run("return true;");
      return false;
    } catch (const std::exception&) {
      return true;
    }
  }));
  // The new program owns the name once it is up; a start now hands over to it and exits.
  ASSERT_TRUE(test::eventually([&] { return name_owner_pid() == pid; }));
  auto [status, output] = test::run_process({launcher()});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(kill(pid, 0), 0) << "the restarted program is gone";
  first.reset();
}

}  // namespace
}  // namespace vantor::e2e
