#include "app/app_config.hpp"

#include "shell/updater_facility.hpp"
#include "vantor/build_settings.hpp"

#include <array>

namespace vantor {

namespace {

constexpr std::string_view kCsp =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; "
    "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; "
    "base-uri 'self'; frame-ancestors 'none'";

// The shell's default sets for the core facilities, the title-bar window commands and the commands
// of the facilities the program adds, expanded.
constexpr std::array kAllowedCommands = std::to_array<std::string_view>({
    // app
    "plugin:app|version", "plugin:app|name", "plugin:app|shell_version", "plugin:app|identifier",
    "plugin:app|bundle_type", "plugin:app|register_listener", "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    // event
    "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
    // path
    "plugin:path|resolve_directory", "plugin:path|resolve", "plugin:path|normalize", "plugin:path|join",
    "plugin:path|dirname", "plugin:path|extname", "plugin:path|basename", "plugin:path|is_absolute",
    // window, read
    "plugin:window|get_all_windows", "plugin:window|scale_factor", "plugin:window|inner_position",
    "plugin:window|outer_position", "plugin:window|inner_size", "plugin:window|outer_size",
    "plugin:window|is_fullscreen", "plugin:window|is_minimized", "plugin:window|is_maximized",
    "plugin:window|is_focused", "plugin:window|is_decorated", "plugin:window|is_resizable",
    "plugin:window|is_maximizable", "plugin:window|is_minimizable", "plugin:window|is_closable",
    "plugin:window|is_visible", "plugin:window|is_enabled", "plugin:window|is_always_on_top",
    "plugin:window|title", "plugin:window|current_monitor", "plugin:window|primary_monitor",
    "plugin:window|monitor_from_point", "plugin:window|available_monitors", "plugin:window|cursor_position",
    "plugin:window|theme", "plugin:window|activity_name", "plugin:window|scene_identifier",
    "plugin:window|internal_toggle_maximize",
    // window, the page's own title bar
    "plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close",
    "plugin:window|start_dragging", "plugin:window|start_resize_dragging",
    // webview
    "plugin:webview|get_all_webviews", "plugin:webview|webview_position", "plugin:webview|webview_size",
    "plugin:webview|internal_toggle_devtools",
    // menu
    "plugin:menu|new", "plugin:menu|append", "plugin:menu|prepend", "plugin:menu|insert", "plugin:menu|remove",
    "plugin:menu|remove_at", "plugin:menu|items", "plugin:menu|get", "plugin:menu|popup",
    "plugin:menu|create_default", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|text",
    "plugin:menu|set_text", "plugin:menu|is_enabled", "plugin:menu|set_enabled", "plugin:menu|set_accelerator",
    "plugin:menu|is_checked", "plugin:menu|set_checked", "plugin:menu|set_icon",
    // image, resources
    "plugin:image|new", "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|rgba",
    "plugin:image|size", "plugin:resources|close",
    // tray (the application has no tray facility)
    "plugin:tray|new", "plugin:tray|get_by_id", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_menu", "plugin:tray|set_tooltip", "plugin:tray|set_title", "plugin:tray|set_visible",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_show_menu_on_left_click",
    // http (each limited to the allow list by the facility)
    "plugin:http|fetch", "plugin:http|fetch_send", "plugin:http|fetch_read_body", "plugin:http|fetch_cancel",
    "plugin:http|fetch_cancel_body",
    // updater
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
    "plugin:updater|download_and_install",
    // process
    "plugin:process|exit", "plugin:process|restart",
    // deep-link
    "plugin:deep-link|get_current",
});

}  // namespace

shell::PageSource page_source(std::string_view build_kind, std::string_view dev_url) {
  shell::PageSource source{shell::embedded_assets(), {}};
  if (build_kind == "dev" && !dev_url.empty()) source.dev_url = std::string(dev_url);
  return source;
}

shell::AppConfig generate_app_config() {
  shell::AppConfig config;
  config.product_name = std::string(settings::kProductName);
  config.version = std::string(settings::kVersion);
  // The build's own version is always major.minor.patch.
  config.semver = shell::SemanticVersion::parse(settings::kVersion).value();
  config.identifier = std::string(settings::kAppId);
  config.description = "Vantor Launcher \u2014 native cross-platform desktop launcher.";
  config.package_name = "vantor-launcher";
  config.gtk_application_id = false;

  shell::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Vantor";
  main.width = 1040;
  main.height = 720;
  main.min_width = 880;
  main.min_height = 600;
  main.decorations = false;
  main.resizable = main.closable = true;
  main.visible = main.focus = true;
  main.drag_drop = true;
  config.windows.push_back(std::move(main));

  config.csp = std::string(kCsp);
  config.allowed_commands.assign(kAllowedCommands.begin(), kAllowedCommands.end());
  config.capability_windows = {"main"};
  config.deep_link_schemes = {"vantor"};
  shell::UpdaterOptions updater = shell::build_updater_options();
  config.updater_endpoints = {std::move(updater.endpoint)};
  config.updater_pubkey = std::move(updater.public_key);
  config.page = page_source(settings::kBuildKind, settings::kDevServerUrl);
  config.devtools = settings::kBuildKind != "release";
  return config;
}

}  // namespace vantor
