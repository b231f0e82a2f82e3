#include "lib/run.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace vantor {

void run() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("Failed to initialize gtk backend!\n", stderr);
    std::exit(1);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Vantor");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  std::exit(0);
}

}  // namespace vantor
