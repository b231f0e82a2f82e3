#include "shell/activation_time.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace vantor::shell {

guint32 activation_time(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
#endif
  return gtk_get_current_event_time();
}

}  // namespace vantor::shell
