// The window and its web view carry the page's ground colour from before either is shown, so the
// first frame of a start is the page's dark ground, never the theme's light window or WebKit's white.

#include "shell/shell_harness.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vantor::test {
namespace {

std::string css_rgb(const GdkRGBA& colour) {
  auto channel = [](double value) { return std::to_string(static_cast<int>(std::lround(value * 255))); };
  std::string text = "rgb(" + channel(colour.red) + ", " + channel(colour.green) + ", " + channel(colour.blue) + ")";
  return colour.alpha < 1.0 ? text + " alpha " + std::to_string(colour.alpha) : text;
}

std::string window_background(GtkWidget* widget) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &colour, nullptr);
  std::string text = colour != nullptr ? css_rgb(*colour) : "(none)";
  if (colour != nullptr) gdk_rgba_free(colour);
  return text;
}

std::string view_background(WebKitWebView* view) {
  GdkRGBA colour{};
  webkit_web_view_get_background_color(view, &colour);
  return css_rgb(colour);
}

// What each widget of the window had as its background at the moment it was shown.
struct ShownWith {
  std::vector<std::string> window;
  std::vector<std::string> view;
};

gboolean record_show(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  auto* seen = static_cast<ShownWith*>(data);
  auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  if (WEBKIT_IS_WEB_VIEW(widget)) seen->view.push_back(view_background(WEBKIT_WEB_VIEW(widget)));
  if (GTK_IS_WINDOW(widget)) seen->window.push_back(window_background(widget));
  return TRUE;  // stay installed until removed
}

TEST(WindowGround, TheProgramsWindowAndViewCarryThePagesGround) {
  auto& shell = ShellHarness::get();
  // The ground the page paints itself: the document's background.
  const std::string page = shell.run("return getComputedStyle(document.documentElement).backgroundColor;").get<std::string>();
  EXPECT_EQ(page, "rgb(16, 15, 12)");
  EXPECT_EQ(view_background(shell.window().web_view()), page);
  EXPECT_EQ(window_background(GTK_WIDGET(shell.window().gtk_window())), page);
}

TEST(WindowGround, BothCarryItBeforeEitherIsShown) {
  auto& shell = ShellHarness::get();
  ShownWith seen;
  const guint show = g_signal_lookup("show", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(show, 0, &record_show, &seen, nullptr);

  // A second window of the same kind, built as the program builds its one; its page address is
  // refused by the view's own rule (another origin), so it never loads and never replaces the
  // harness's page. It stays for the binary's life, hidden: closing it would end the application.
  shell::WindowConfig config;
  config.label = "ground-probe";
  config.width = 320;
  config.height = 240;
  config.visible = true;
  config.focus = false;
  auto made = shell::MainWindow::create(shell.app(), config, "about:blank", false);
  g_signal_remove_emission_hook(show, hook);
  ASSERT_TRUE(made.ok());
  static std::unique_ptr<shell::MainWindow> probe = std::move(*made);
  gtk_widget_hide(GTK_WIDGET(probe->gtk_window()));

  EXPECT_EQ(seen.view, std::vector<std::string>({"rgb(16, 15, 12)"}));
  EXPECT_EQ(seen.window, std::vector<std::string>({"rgb(16, 15, 12)"}));
}

}  // namespace
}  // namespace vantor::test
