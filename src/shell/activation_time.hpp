#pragma once
// The time a window's request to come forward carries (its own file: the X headers that it needs
// define names such as Status and None as macros).

#include <glib.h>

typedef struct _GtkWidget GtkWidget;

namespace vantor::shell {

// Under X the window manager weighs the request against the player's last input elsewhere; a
// second start is the player's own request, made just now, so it is the X server's current time
// (the program's own last input would be older than any other). Elsewhere GTK's current event time.
guint32 activation_time(GtkWidget* window);

}  // namespace vantor::shell
