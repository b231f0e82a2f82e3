#include "shell/window.hpp"

#include "lib/handles.hpp"
#include "shell/activation_time.hpp"
#include "shell/application.hpp"
#include "shell/command_channel.hpp"
#include "shell/menu.hpp"
#include "shell/rendering.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vantor::shell {

struct WindowSignals {
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    static_cast<MainWindow*>(self)->record_press(event);
    return FALSE;  // the page gets the press as usual
  }

  // The application menu is not shown in the frameless window, so the standard Quit's chord is all a
  // player has of it: the window takes Control+Q for itself before the view sees the key. Every other
  // key goes on to the page, which has its own shortcuts.
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
    const auto held = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    if (gdk_keyval_to_lower(event->keyval) != GDK_KEY_q || held != GDK_CONTROL_MASK) return FALSE;
    static_cast<MainWindow*>(self)->app_.dispatch_menu_event({standard_item_id(StandardItem::quit)});
    return TRUE;
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    static_cast<MainWindow*>(self)->state_ = event->new_window_state;
    return FALSE;
  }

  static gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                            gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // The page never leaves its own origin: a link to elsewhere, a dropped file (which WebKit
        // would open as a page) or a script's navigation is refused. Frames follow the same rule.
        if (uri == nullptr || uri_origin(uri) != window->app_.page_origin()) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        return FALSE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
          webkit_policy_decision_ignore(decision);  // no downloads
          return TRUE;
        }
        return FALSE;
      }
      default:
        return FALSE;
    }
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // A new document has no listeners yet; those of the old one are gone with it.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<MainWindow*>(self)->app_.delivery().page_replaced();
  }

  static void on_view_close(WebKitWebView*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    if (window->window_ != nullptr) gtk_widget_destroy(window->window_);
  }

  static void on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    window->app_.delivery().attach(nullptr);
    window->app_.exit(0);
  }
};

namespace {

// The page's ground colour (the stylesheet's --bg-base). Until the page draws its first frame the
// window and the view show this instead of the theme's light window colour and WebKit's white, so
// a start goes straight from nothing to the dark splash.
constexpr GdkRGBA kPageGround{16 / 255.0, 15 / 255.0, 12 / 255.0, 1.0};
constexpr const char* kPageGroundCss = "window { background-color: #100f0c; }";

void paint_page_ground(GtkWidget* window, WebKitWebView* view) {
  webkit_web_view_set_background_color(view, &kPageGround);
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kPageGroundCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

MainWindow::MainWindow(App& app, std::string label) : app_(app), label_(std::move(label)) {}

MainWindow::~MainWindow() = default;

Result<std::unique_ptr<MainWindow>> MainWindow::create(App& app, const WindowConfig& config, const std::string& url,
                                                       bool automation) {
  std::unique_ptr<MainWindow> self(new MainWindow(app, config.label));
  GtkWidget* window = gtk_application_window_new(app.gtk_app());
  if (window == nullptr) return error("window {} could not be created", config.label);
  self->window_ = window;
  // The menu is the application's; the frameless window does not draw it.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  GtkWindow* gw = GTK_WINDOW(window);
  gtk_window_set_title(gw, config.title.c_str());
  // The installed application icon by its name, drawn at every size the theme has; without it
  // (not installed) GTK falls back on the compiled-in default icon.
  gtk_window_set_icon_name(gw, app.config().identifier.c_str());
  gtk_window_set_default_size(gw, config.width, config.height);
  gtk_window_set_decorated(gw, config.decorations);
  gtk_window_set_resizable(gw, config.resizable);
  gtk_window_set_deletable(gw, config.closable);
  gtk_window_set_accept_focus(gw, TRUE);
  gtk_window_set_focus_on_map(gw, config.focus);
  GdkGeometry geometry{};
  geometry.min_width = config.min_width;
  geometry.min_height = config.min_height;
  gtk_window_set_geometry_hints(gw, nullptr, &geometry, GDK_HINT_MIN_SIZE);

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_developer_extras(settings.get(), app.config().devtools ? TRUE : FALSE);
  if (auto policy = chosen_acceleration_policy(GraphicsEnvironment::current())) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(), *policy);
  }
  self->content_ = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(), "settings", settings.get(),
                                            "user-content-manager", self->content_, "is-controlled-by-automation",
                                            automation ? TRUE : FALSE, nullptr));
  self->view_ = WEBKIT_WEB_VIEW(view);

  g_signal_connect(view, "button-press-event", G_CALLBACK(&WindowSignals::on_press), self.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(&WindowSignals::on_policy), self.get());
  g_signal_connect(view, "create", G_CALLBACK(&WindowSignals::on_create), self.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(&WindowSignals::on_load), self.get());
  g_signal_connect(view, "close", G_CALLBACK(&WindowSignals::on_view_close), self.get());
  g_signal_connect(window, "key-press-event", G_CALLBACK(&WindowSignals::on_key), self.get());
  g_signal_connect(window, "window-state-event", G_CALLBACK(&WindowSignals::on_state), self.get());
  g_signal_connect(window, "destroy", G_CALLBACK(&WindowSignals::on_destroy), self.get());
  gtk_container_add(GTK_CONTAINER(window), view);
  if (!config.drag_drop) gtk_drag_dest_unset(view);
  paint_page_ground(window, self->view_);  // before either is shown: the first frame is already dark

  webkit_web_view_load_uri(self->view_, url.c_str());
  gtk_widget_show(view);
  if (config.visible) gtk_widget_show(window);
  if (config.focus) gtk_window_present(gw);
  return self;
}

GtkWindow* MainWindow::gtk_window() const { return GTK_WINDOW(window_); }

void MainWindow::show() { gtk_widget_show(window_); }
void MainWindow::unminimize() { gtk_window_deiconify(gtk_window()); }
void MainWindow::set_focus() { gtk_window_present_with_time(gtk_window(), activation_time(window_)); }
void MainWindow::minimize() { gtk_window_iconify(gtk_window()); }

void MainWindow::toggle_maximize() {
  if (is_maximized()) {
    gtk_window_unmaximize(gtk_window());
  } else {
    gtk_window_maximize(gtk_window());
  }
}

void MainWindow::close() { gtk_window_close(gtk_window()); }

bool MainWindow::is_maximized() const { return gtk_window_is_maximized(gtk_window()); }
bool MainWindow::is_minimized() const { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }
bool MainWindow::is_focused() const { return gtk_window_is_active(gtk_window()); }
bool MainWindow::is_visible() const { return gtk_widget_get_visible(window_) && !is_minimized(); }
bool MainWindow::is_fullscreen() const { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
bool MainWindow::is_resizable() const { return gtk_window_get_resizable(gtk_window()); }
bool MainWindow::is_decorated() const { return gtk_window_get_decorated(gtk_window()); }
std::string MainWindow::title() const {
  const char* title = gtk_window_get_title(gtk_window());
  return title != nullptr ? title : "";
}
int MainWindow::scale_factor() const { return gtk_widget_get_scale_factor(window_); }

Position MainWindow::inner_position() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  int x = 0, y = 0;
  if (gdk != nullptr) gdk_window_get_origin(gdk, &x, &y);
  int s = scale_factor();
  return {x * s, y * s};
}

Position MainWindow::outer_position() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return {};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  int s = scale_factor();
  return {frame.x * s, frame.y * s};
}

Size MainWindow::inner_size() const {
  int s = scale_factor();
  return {gtk_widget_get_allocated_width(window_) * s, gtk_widget_get_allocated_height(window_) * s};
}

Size MainWindow::outer_size() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return inner_size();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  int s = scale_factor();
  return {frame.width * s, frame.height * s};
}

GdkMonitor* MainWindow::monitor() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  GdkDisplay* display = gtk_widget_get_display(window_);
  return gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
}

void MainWindow::record_press(const GdkEventButton* event) {
  last_press_.reset(gdk_event_copy(reinterpret_cast<const GdkEvent*>(event)));
}

Status MainWindow::start_dragging() {
  if (!last_press_) return error("no pointer press to start a window move from");
  const auto& press = last_press_->button;
  gtk_window_begin_move_drag(gtk_window(), static_cast<int>(press.button), static_cast<int>(press.x_root),
                             static_cast<int>(press.y_root), press.time);
  return {};
}

Status MainWindow::start_resize_dragging(GdkWindowEdge edge) {
  if (!last_press_) return error("no pointer press to start a window resize from");
  const auto& press = last_press_->button;
  gtk_window_begin_resize_drag(gtk_window(), edge, static_cast<int>(press.button), static_cast<int>(press.x_root),
                               static_cast<int>(press.y_root), press.time);
  return {};
}

}  // namespace vantor::shell
