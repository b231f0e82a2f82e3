#include "lib/args.hpp"
#include "shell/application.hpp"
#include "shell/core_facilities.hpp"
#include "shell/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <utility>

namespace vantor::shell {

namespace {

Reply position_json(Position p) {
  Reply out = Reply::object();
  out["x"] = p.x;
  out["y"] = p.y;
  return out;
}

Reply size_json(Size s) {
  Reply out = Reply::object();
  out["width"] = s.width;
  out["height"] = s.height;
  return out;
}

Reply monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return Reply(nullptr);
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  Reply out = Reply::object();
  out["name"] = model != nullptr ? Reply(model) : Reply(nullptr);
  out["size"] = size_json({geometry.width * scale, geometry.height * scale});
  out["position"] = position_json({geometry.x * scale, geometry.y * scale});
  Reply area = Reply::object();
  area["position"] = position_json({work.x * scale, work.y * scale});
  area["size"] = size_json({work.width * scale, work.height * scale});
  out["workArea"] = std::move(area);
  out["scaleFactor"] = scale;
  return out;
}

constexpr std::array<std::pair<std::string_view, GdkWindowEdge>, 8> kEdges{{
    {"East", GDK_WINDOW_EDGE_EAST},
    {"North", GDK_WINDOW_EDGE_NORTH},
    {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
    {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
    {"South", GDK_WINDOW_EDGE_SOUTH},
    {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
    {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
    {"West", GDK_WINDOW_EDGE_WEST},
}};

Result<MainWindow*> target_window(App& app, const FacilityCall& call, const std::string& command) {
  std::string label = call.window_label;
  if (call.args.is_object() && call.args.contains("label")) label = VTRY(arg<std::string>(call.args, command, "label"));
  MainWindow* window = app.window(label);
  if (window == nullptr) return error("window not found");
  return window;
}

class WindowFacility : public Facility {
 public:
  explicit WindowFacility(App& app) : app_(app) {}
  std::string_view name() const override { return "window"; }

  void handle(FacilityCall call) override { answer(*call.responder, run(call)); }

 private:
  Result<Reply> run(FacilityCall& call) {
    const std::string& c = call.command;
    const std::string& command = call.name;
    if (c == "get_all_windows") {
      Reply labels = Reply::array();
      for (const auto& window : app_.context().windows) {
        if (app_.window(window.label) != nullptr) labels.push_back(window.label);
      }
      return labels;
    }
    MainWindow* w = VTRY(target_window(app_, call, command));
    if (c == "minimize") return w->minimize(), Reply(nullptr);
    if (c == "toggle_maximize") return w->toggle_maximize(), Reply(nullptr);
    if (c == "internal_toggle_maximize") {
      if (w->is_resizable()) w->toggle_maximize();
      return Reply(nullptr);
    }
    if (c == "close") return w->close(), Reply(nullptr);
    if (c == "start_dragging") {
      VCHECK(w->start_dragging());
      return Reply(nullptr);
    }
    if (c == "start_resize_dragging") {
      auto direction = VTRY(arg<std::string>(call.args, command, "value"));
      for (const auto& [text, edge] : kEdges) {
        if (text == direction) {
          VCHECK(w->start_resize_dragging(edge));
          return Reply(nullptr);
        }
      }
      return error("invalid args `value` for command `{}`: unknown variant `{}`, expected one of `East`, `North`, "
                   "`NorthEast`, `NorthWest`, `South`, `SouthEast`, `SouthWest`, `West`",
                   command, direction);
    }
    if (c == "is_maximized") return Reply(w->is_maximized());
    if (c == "is_minimized") return Reply(w->is_minimized());
    if (c == "is_focused") return Reply(w->is_focused());
    if (c == "is_visible") return Reply(w->is_visible());
    if (c == "is_fullscreen") return Reply(w->is_fullscreen());
    if (c == "is_decorated") return Reply(w->is_decorated());
    if (c == "is_resizable") return Reply(w->is_resizable());
    if (c == "is_maximizable" || c == "is_minimizable" || c == "is_closable" || c == "is_enabled") return Reply(true);
    if (c == "is_always_on_top") return Reply(false);
    if (c == "title") return Reply(w->title());
    if (c == "scale_factor") return Reply(w->scale_factor());
    if (c == "inner_position") return position_json(w->inner_position());
    if (c == "outer_position") return position_json(w->outer_position());
    if (c == "inner_size") return size_json(w->inner_size());
    if (c == "outer_size") return size_json(w->outer_size());
    if (c == "current_monitor") return monitor_json(w->monitor());
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->gtk_window()));
    if (c == "primary_monitor") {
      GdkMonitor* primary = gdk_display_get_primary_monitor(display);
      return monitor_json(primary != nullptr ? primary : gdk_display_get_monitor(display, 0));
    }
    if (c == "available_monitors") {
      Reply out = Reply::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      return out;
    }
    if (c == "monitor_from_point") {
      auto x = VTRY(arg<std::int64_t>(call.args, command, "x"));
      auto y = VTRY(arg<std::int64_t>(call.args, command, "y"));
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle g{};
        gdk_monitor_get_geometry(monitor, &g);
        int s = gdk_monitor_get_scale_factor(monitor);
        if (x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s) return monitor_json(monitor);
      }
      return Reply(nullptr);
    }
    if (c == "cursor_position") {
      GdkSeat* seat = gdk_display_get_default_seat(display);
      int x = 0, y = 0;
      gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
      int s = w->scale_factor();
      return position_json({x * s, y * s});
    }
    if (c == "theme") {
      gboolean dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
      return Reply(dark ? "dark" : "light");
    }
    if (c == "activity_name" || c == "scene_identifier") return error("{} is not supported on this platform", c);
    return error("Command {} not found", command);
  }

  App& app_;
};

class WebviewFacility : public Facility {
 public:
  explicit WebviewFacility(App& app) : app_(app) {}
  std::string_view name() const override { return "webview"; }

  void handle(FacilityCall call) override { answer(*call.responder, run(call)); }

 private:
  Result<Reply> run(FacilityCall& call) {
    const std::string& c = call.command;
    const std::string& command = call.name;
    if (c == "get_all_webviews") {
      Reply out = Reply::array();
      for (const auto& window : app_.context().windows) {
        if (app_.window(window.label) == nullptr) continue;
        Reply entry = Reply::object();
        entry["windowLabel"] = window.label;
        entry["label"] = window.label;
        out.push_back(std::move(entry));
      }
      return out;
    }
    MainWindow* w = VTRY(target_window(app_, call, command));
    if (c == "webview_position") return position_json({0, 0});  // the view fills its window
    if (c == "webview_size") {
      GtkWidget* view = GTK_WIDGET(w->web_view());
      int s = gtk_widget_get_scale_factor(view);
      return size_json({gtk_widget_get_allocated_width(view) * s, gtk_widget_get_allocated_height(view) * s});
    }
    if (c == "internal_toggle_devtools") {
      if (app_.context().devtools) {
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->web_view());
        if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_attached_height(inspector) > 0) {
          webkit_web_inspector_close(inspector);
        } else {
          webkit_web_inspector_show(inspector);
        }
      }
      return Reply(nullptr);
    }
    return error("Command {} not found", command);
  }

  App& app_;
};

}  // namespace

std::unique_ptr<Facility> make_window_facility(App& app) { return std::make_unique<WindowFacility>(app); }
std::unique_ptr<Facility> make_webview_facility(App& app) { return std::make_unique<WebviewFacility>(app); }

}  // namespace vantor::shell
