// What a player's desktop asks of the launcher's window while it works, from outside the program:
// the window manager's ping (_NET_WM_PING, which GTK answers from its main loop) one at a time, and
// pointer motion over the window (XTest) every few milliseconds, which the page records as it
// handles it. Runs until its standard input closes, then prints one line per ping:
//
//   ping SENT_MS ROUND_TRIP_MS
//
// SENT_MS is the wall clock in milliseconds (as the page's performance.timeOrigin + now() counts),
// so the benchmark can tell which pings fell into a listing.
//
//   window_probe PID [MOTION_INTERVAL_MS]   (the launcher's process; default 4 ms)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

// The top-level window that carries the pid and takes the ping protocol (GDK's toplevel), searched
// below `window`; with a window manager it sits inside the manager's frame.
static Window find_window(Display* display, Window window, unsigned long pid, Atom pid_atom, Atom ping) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != NULL) {
    unsigned long found = count == 1 ? *(unsigned long*)data : 0;
    XFree(data);
    Atom* protocols = NULL;
    int n = 0;
    int takes_ping = 0;
    if (found == pid && XGetWMProtocols(display, window, &protocols, &n)) {
      for (int i = 0; i < n; ++i) takes_ping |= protocols[i] == ping;
      XFree(protocols);
    }
    XWindowAttributes attributes;
    if (takes_ping && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
      return window;
    }
  }
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  Window result = None;
  if (XQueryTree(display, window, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && result == None; ++i) result = find_window(display, children[i], pid, pid_atom, ping);
    if (children) XFree(children);
  }
  return result;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: window_probe PID [MOTION_INTERVAL_MS]\n");
    return 2;
  }
  unsigned long pid = strtoul(argv[1], NULL, 10);
  double interval = argc > 2 ? atof(argv[2]) : 4.0;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "window_probe: no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Window window = find_window(display, root, pid, pid_atom, ping);
  if (window == None) {
    fprintf(stderr, "window_probe: no window of process %lu takes the ping\n", pid);
    return 1;
  }
  // GTK sends the answer to the root window for the clients that watch its substructure.
  XSelectInput(display, root, SubstructureNotifyMask);

  // Motion between two points near the window's middle, away from its edges and title bar.
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  int x, y;
  Window child;
  XTranslateCoordinates(display, window, root, attributes.width / 2, attributes.height * 2 / 3, &x, &y, &child);
  int step = 0;

  size_t capacity = 4096, count = 0;
  double* sent_at = malloc(capacity * sizeof(double));
  double* round_trip = malloc(capacity * sizeof(double));
  long serial = 1;
  double pinged = 0;  // monotonic time of the ping in flight, 0 when none
  double next_ping = now_ms(CLOCK_MONOTONIC);
  double next_motion = next_ping;
  for (;;) {
    double now = now_ms(CLOCK_MONOTONIC);
    if (pinged == 0 && now >= next_ping) {
      XEvent event;
      memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = (long)ping;
      event.xclient.data.l[1] = ++serial;
      event.xclient.data.l[2] = (long)window;
      XSendEvent(display, window, False, NoEventMask, &event);
      XFlush(display);
      pinged = now;
      if (count == capacity) {
        capacity *= 2;
        sent_at = realloc(sent_at, capacity * sizeof(double));
        round_trip = realloc(round_trip, capacity * sizeof(double));
      }
      sent_at[count] = now_ms(CLOCK_REALTIME);
    }
    if (now >= next_motion) {
      step ^= 1;
      XTestFakeMotionEvent(display, -1, x + step * 3, y + step * 2, CurrentTime);
      XFlush(display);
      next_motion += interval;
      if (next_motion < now) next_motion = now + interval;
    }
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == protocols &&
          (Atom)event.xclient.data.l[0] == ping && event.xclient.data.l[1] == serial && pinged != 0) {
        double answered = now_ms(CLOCK_MONOTONIC);
        round_trip[count++] = answered - pinged;
        pinged = 0;
        next_ping = answered + 2;  // one at a time, a little apart
      }
    }
    double wake = next_motion;
    if (pinged == 0 && next_ping < wake) wake = next_ping;
    int timeout = (int)(wake - now_ms(CLOCK_MONOTONIC));
    if (timeout < 0) timeout = 0;
    struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, timeout) > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
  }
  // A ping still in flight counts with the time it has waited so far.
  if (pinged != 0) round_trip[count++] = now_ms(CLOCK_MONOTONIC) - pinged;
  for (size_t i = 0; i < count; ++i) printf("ping %.3f %.3f\n", sent_at[i], round_trip[i]);
  free(sent_at);
  free(round_trip);
  XCloseDisplay(display);
  return 0;
}
