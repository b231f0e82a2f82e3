#include "shell/application.hpp"

#include "lib/app_dirs.hpp"
#include "lib/handles.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/channel_key.hpp"
#include "shell/command_channel.hpp"
#include "shell/core_facilities.hpp"
#include "shell/fatal.hpp"
#include "shell/window.hpp"
#include "shell/window_icon.hpp"

#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace vantor::shell {

namespace {

App* g_current = nullptr;

using ApplicationInfoPtr = CHandle<WebKitApplicationInfo, &webkit_application_info_unref>;

// The variable the test harness sets to let WebKitWebDriver drive the program; never a
// command-line option (the command line carries the deep link).
constexpr char kAutomationVariable[] = "VANTOR_WEBDRIVER_AUTOMATION";

bool automation_requested() {
  const char* value = std::getenv(kAutomationVariable);
  return value != nullptr && std::string_view(value) == "1";
}

std::vector<std::string> own_args() {
  // /proc/self/cmdline: the arguments as the program got them, NUL-separated.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// WebKit keeps its stored data and its cache in the launcher's own directories (not in folders
// named after the program, which a test build would share with a release); without a home
// directory it keeps nothing on disk.
WebKitWebsiteDataManager* new_website_data_manager() {
  auto data = app_data_dir();
  auto cache = app_cache_dir();
  if (!data.ok() || !cache.ok()) return webkit_website_data_manager_new_ephemeral();
  std::string data_dir = (*data / kWebsiteDataFolder).string();
  std::string cache_dir = (*cache / kWebsiteDataFolder).string();
  return webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                         cache_dir.c_str(), nullptr);
}

void host_exit(int code) { App::current().exit(code); }
void host_restart() { App::current().restart(); }

struct MenuActions {
  static void on_activate(GSimpleAction*, GVariant* parameter, gpointer) {
    App::current().dispatch_menu_event(MenuEvent{g_variant_get_string(parameter, nullptr)});
  }
};

GObjectPtr<GMenuModel> gio_menu(const Menu& menu) {
  GObjectPtr<GMenu> bar(g_menu_new());
  for (const auto& submenu : menu.submenus) {
    GObjectPtr<GMenu> sub(g_menu_new());
    GObjectPtr<GMenu> section(g_menu_new());
    auto close_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
        g_menu_append_section(sub.get(), nullptr, G_MENU_MODEL(section.get()));
      }
      section.reset(g_menu_new());
    };
    for (const auto& item : submenu.items) {
      if (!item.custom && item.standard == StandardItem::separator) {
        close_section();
        continue;
      }
      // The application's platform has no services, hide or show-all items.
      if (!item.custom && (item.standard == StandardItem::services || item.standard == StandardItem::hide ||
                           item.standard == StandardItem::hide_others || item.standard == StandardItem::show_all)) {
        continue;
      }
      GObjectPtr<GMenuItem> entry(g_menu_item_new(item.text.c_str(), nullptr));
      g_menu_item_set_action_and_target_value(entry.get(), "app.menu", g_variant_new_string(item.id.c_str()));
      // Deliberately no "accel" attribute: a GTK accelerator would take Ctrl+C, Ctrl+, and the
      // like away from the web view.
      g_menu_append_item(section.get(), entry.get());
    }
    close_section();
    g_menu_append_submenu(bar.get(), submenu.title.c_str(), G_MENU_MODEL(sub.get()));
  }
  return GObjectPtr<GMenuModel>(G_MENU_MODEL(bar.release()));
}

}  // namespace

void clear_stored_website_data() {
  if (g_current == nullptr || g_current->website_data() == nullptr) return;
  // The cache stays, as the rest of the cache directory does.
  auto stored = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_ALL & ~WEBKIT_WEBSITE_DATA_DISK_CACHE);
  webkit_website_data_manager_clear(g_current->website_data(), stored, 0, nullptr, nullptr, nullptr);
}

// ---- Builder ----------------------------------------------------------------------------------

Builder::Builder() : app_(new App()) { app_->key_ = draw_channel_key(); }

Builder::~Builder() = default;

Builder& Builder::facility(std::unique_ptr<Facility> facility) {
  app_->added_.push_back(std::move(facility));
  return *this;
}

ManagedStates& Builder::states() { return app_->states_; }

Builder& Builder::invoke_handler(InvokeHandler handler) {
  app_->invoke_handler_ = handler;
  return *this;
}

Builder& Builder::menu(MenuBuilderFn builder) {
  app_->menu_builder_ = builder;
  return *this;
}

Builder& Builder::on_menu_event(MenuEventHandler handler) {
  app_->menu_event_handler_ = handler;
  return *this;
}

Builder& Builder::args(std::vector<std::string> argv) {
  app_->argv_ = std::move(argv);
  return *this;
}

Result<App*> Builder::build(AppConfig config) {
  App* app = app_.get();
  VCHECK(app->build(std::move(config)));
  // Lives until the process ends.
  return app_.release();
}

// ---- App --------------------------------------------------------------------------------------

App::App() = default;
App::~App() = default;

App& App::current() {
  if (g_current == nullptr) throw std::logic_error("no application");
  return *g_current;
}

Status App::build(AppConfig config) {
  config_ = std::move(config);
  g_current = this;
  if (argv_.empty()) argv_ = own_args();

  // The window's class (WM_CLASS under X, the application id under Wayland) is the program's
  // name, which the desktop entry's StartupWMClass names, whatever path the program was started by.
  g_set_prgname(config_.package_name.c_str());
  // GLib main context and GTK.
  if (!gtk_init_check(nullptr, nullptr)) fatal("Failed to initialize gtk backend!");
  install_default_window_icon();
  // No application id: the GTK application object is not unique on the bus by itself.
  gtk_app_ = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  GErrorPtr failure;
  if (!g_application_register(G_APPLICATION(gtk_app_), nullptr, out_ptr(failure))) {
    return error_text(failure ? failure->message : "the GTK application could not be registered");
  }

  // The application manager: channel routing and the page source.
  page_origin_ = config_.page.dev_url.empty() ? std::string(kAppOrigin) : uri_origin(config_.page.dev_url);
  router_ = std::make_unique<CommandRouter>(config_.allowed_commands, config_.capability_windows, invoke_handler_,
                                            command_ctx_);
  host_ = std::make_unique<FacilityHost>(FacilityHost{delivery_, delivery_, &host_exit, &host_restart});

  // The menu, installed as the application's menu.
  if (menu_builder_ != nullptr) {
    menu_ = VTRY(menu_builder_(*this));
    GObjectPtr<GSimpleAction> action(g_simple_action_new("menu", G_VARIANT_TYPE_STRING));
    g_signal_connect(action.get(), "activate", G_CALLBACK(&MenuActions::on_activate), nullptr);
    g_action_map_add_action(G_ACTION_MAP(gtk_app_), G_ACTION(action.get()));
    gtk_application_set_menubar(gtk_app_, gio_menu(*menu_).get());
  }

  // Core facilities: paths, events, windows, web views, application, resources, images, menus.
  // Only those the page uses exist; calls of the others answer "plugin … not found".
  core_.push_back(make_event_facility(*this));
  core_.push_back(make_window_facility(*this));
  core_.push_back(make_webview_facility(*this));
  core_.push_back(make_app_facility(*this));
  for (auto& facility : core_) {
    VCHECK(facility->setup(*host_));
    router_->add_facility(*facility);
  }

  auto env = std::make_shared<ProcessEnv>();
  env->appimage = env_value("APPIMAGE");
  env->appdir = env_value("APPDIR");
  env->args = argv_;
  states_.manage(std::move(env));

  // The web context that serves the page and carries the command channel.
  website_data_ = new_website_data_manager();
  web_context_ = webkit_web_context_new_with_website_data_manager(website_data_);
  register_asset_scheme(web_context_, config_.page.assets,
                        document_csp(config_.csp, index_inline_script_hashes()));
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (automation_requested()) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                       App& app = App::current();
                       ApplicationInfoPtr info(webkit_application_info_new());
                       webkit_application_info_set_name(info.get(), app.config().package_name.c_str());
                       const SemanticVersion& v = app.config().semver;
                       webkit_application_info_set_version(info.get(), v.major, v.minor, v.patch);
                       webkit_automation_session_set_application_info(session, info.get());
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer) -> WebKitWebView* {
                                          MainWindow* main = App::current().window("main");
                                          return main != nullptr ? main->web_view() : nullptr;
                                        }),
                                        nullptr);
                     }),
                     nullptr);
  }
  // Downloads are never started from the page.
  g_signal_connect(web_context_, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }),
                   nullptr);

  // The program's facilities, in the order added (single instance first: a second start ends there).
  for (auto& facility : added_) {
    VCHECK(facility->setup(*host_));
    router_->add_facility(*facility);
  }
  return {};
}

MainWindow* App::window(std::string_view label) {
  for (auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

Facility* App::facility(std::string_view name) { return router_ ? router_->find_facility(name) : nullptr; }

void App::dispatch_menu_event(const MenuEvent& event) {
  if (menu_event_handler_ != nullptr) menu_event_handler_(*this, event);
  // The standard items act on their own.
  MainWindow* main = window("main");
  auto editing = [&](const char* command) {
    if (main != nullptr) webkit_web_view_execute_editing_command(main->web_view(), command);
  };
  if (event.id == standard_item_id(StandardItem::quit)) exit(0);
  if (event.id == standard_item_id(StandardItem::undo)) editing(WEBKIT_EDITING_COMMAND_UNDO);
  if (event.id == standard_item_id(StandardItem::redo)) editing(WEBKIT_EDITING_COMMAND_REDO);
  if (event.id == standard_item_id(StandardItem::cut)) editing(WEBKIT_EDITING_COMMAND_CUT);
  if (event.id == standard_item_id(StandardItem::copy)) editing(WEBKIT_EDITING_COMMAND_COPY);
  if (event.id == standard_item_id(StandardItem::paste)) editing(WEBKIT_EDITING_COMMAND_PASTE);
  if (event.id == standard_item_id(StandardItem::select_all)) editing(WEBKIT_EDITING_COMMAND_SELECT_ALL);
  if (main != nullptr && event.id == standard_item_id(StandardItem::minimize)) main->minimize();
  if (main != nullptr && event.id == standard_item_id(StandardItem::maximize)) main->toggle_maximize();
  if (main != nullptr && event.id == standard_item_id(StandardItem::close_window)) main->close();
  if (event.id == standard_item_id(StandardItem::about)) {
    gtk_show_about_dialog(main != nullptr ? main->gtk_window() : nullptr, "program-name", config_.product_name.c_str(),
                          "version", config_.version.c_str(), nullptr);
  }
}

Status App::create_windows() {
  bool automation = automation_requested();
  for (const auto& config : config_.windows) {
    if (!config.create) continue;
    std::string url = config_.page.dev_url.empty() ? std::string(kAppOrigin) + "/" + config.url : config_.page.dev_url;
    auto window = VTRY(MainWindow::create(*this, config, url, automation));
    auto channel = std::make_unique<CommandChannel>(key_, page_origin_, *router_, delivery_);
    channel->attach(window->content_manager(), window->web_view(), config.label);
    delivery_.attach(window->web_view());
    channels_.push_back(std::move(channel));
    windows_.push_back(std::move(window));
  }
  return {};
}

void App::run() {
  // The first turn of the loop is its ready event: the windows are made there.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer) -> gboolean {
        auto status = App::current().create_windows();
        if (!status.ok()) fatal(fmt::format("Failed to setup app: {}", status.error().text));
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  gtk_main();
  exit(0);
}

void App::run_exit_steps() {
  if (exiting_) return;
  exiting_ = true;
  for (auto& facility : added_) facility->on_exit();
  for (auto& facility : core_) facility->on_exit();
}

void App::exit(int code) {
  run_exit_steps();
  std::fflush(nullptr);
  // Running games and worker threads are left to the kernel; nothing else needs unwinding.
  _exit(code);
}

void App::restart() {
  run_exit_steps();
  std::fflush(nullptr);
  auto appimage = env_value("APPIMAGE");
  std::string program = appimage ? *appimage : "/proc/self/exe";
  // The new program starts with a clean signal state: nothing blocked.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::string name = argv_.empty() ? program : argv_[0];
  char* argv[] = {const_cast<char*>(name.c_str()), nullptr};
  execv(program.c_str(), argv);
  _exit(1);
}

}  // namespace vantor::shell
