#pragma once
// The window shell's application: a builder that records facilities, managed states, the invoke
// handler and the menu, then builds everything on the GTK main thread in a fixed order and runs
// the event loop. The application object lives until the process ends.

#include "lib/command.hpp"
#include "shell/app_config.hpp"
#include "shell/command_router.hpp"
#include "shell/facility.hpp"
#include "shell/menu.hpp"
#include "shell/page_delivery.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace vantor::shell {

class App;
class MainWindow;
class CommandChannel;

// WebKit's own stored data and cache: this folder in the launcher's data and cache directories.
inline constexpr char kWebsiteDataFolder[] = "webkit";

// Asks WebKit to forget what the page's web views have stored (everything but its cache). It runs
// in WebKit's own processes, which hold the files open, and ends later; nothing to do when no
// application runs.
void clear_stored_website_data();

// The process environment as the program was started, kept as managed state.
struct ProcessEnv {
  std::optional<std::string> appimage;
  std::optional<std::string> appdir;
  std::vector<std::string> args;
};

using MenuBuilderFn = Result<Menu> (*)(App& app);
using MenuEventHandler = void (*)(App& app, const MenuEvent& event);

class Builder {
 public:
  Builder();  // draws the command channel's key
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  ~Builder();

  // A facility of the program, after the core ones; set up in the order added.
  Builder& facility(std::unique_ptr<Facility> facility);
  ManagedStates& states();
  Builder& invoke_handler(InvokeHandler handler);
  Builder& menu(MenuBuilderFn builder);
  Builder& on_menu_event(MenuEventHandler handler);
  // Only records the arguments (program path first); default: the process's own.
  Builder& args(std::vector<std::string> argv);

  // Builds the application on the calling (main) thread. Ends the process when GTK cannot start;
  // every other failure is returned. A second start of the program ends inside (status 0).
  Result<App*> build(AppConfig config);

 private:
  std::unique_ptr<App> app_;
};

class App {
 public:
  static App& current();

  const AppConfig& config() const { return config_; }
  EventSink& events() { return delivery_; }
  ChannelSink& channels() { return delivery_; }
  PageDelivery& delivery() { return delivery_; }
  ManagedStates& states() { return states_; }
  GtkApplication* gtk_app() const { return gtk_app_; }
  WebKitWebContext* web_context() const { return web_context_; }
  WebKitWebsiteDataManager* website_data() const { return website_data_; }
  const std::string& page_origin() const { return page_origin_; }
  const std::string& channel_key() const { return key_; }

  // The web-view window with this label, if it exists.
  MainWindow* window(std::string_view label);
  Facility* facility(std::string_view name);
  const Menu* menu() const { return menu_ ? &*menu_ : nullptr; }
  void dispatch_menu_event(const MenuEvent& event);

  // Creates every window of the configuration marked to be created; the event loop's first ready
  // turn does this in run().
  Status create_windows();

  // Runs the event loop; the process ends inside it.
  [[noreturn]] void run();

  // Runs the exit steps once: the added facilities' (single instance releases its name, http saves its
  // cookie jar) and the core facilities'.
  void run_exit_steps();
  [[noreturn]] void exit(int code);
  // Exit steps first, so the new process finds the single-instance name free; then the program
  // (the AppImage when started as one) replaces this process, with no arguments.
  [[noreturn]] void restart();

  ~App();

 private:
  friend class Builder;
  App();
  Status build(AppConfig config);

  AppConfig config_;
  std::string key_;
  std::vector<std::unique_ptr<Facility>> added_;  // by the program, in order
  std::vector<std::unique_ptr<Facility>> core_;
  ManagedStates states_;
  PageDelivery delivery_;
  CommandContext command_ctx_{delivery_, states_};
  InvokeHandler invoke_handler_ = nullptr;
  MenuBuilderFn menu_builder_ = nullptr;
  MenuEventHandler menu_event_handler_ = nullptr;
  std::optional<Menu> menu_;
  std::vector<std::string> argv_;
  std::unique_ptr<CommandRouter> router_;
  std::unique_ptr<FacilityHost> host_;
  GtkApplication* gtk_app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebsiteDataManager* website_data_ = nullptr;
  std::string page_origin_;
  std::vector<std::unique_ptr<CommandChannel>> channels_;
  std::vector<std::unique_ptr<MainWindow>> windows_;
  bool exiting_ = false;
};

}  // namespace vantor::shell
