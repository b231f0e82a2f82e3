// Waits until a top-level window with the given title shows dark pixels (the page's text) in its
// top-left corner, then exits 0. Built by shell_bench.mjs with the system compiler.
//   paint_watch <title>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static Window find(Display* d, Window w, const char* title) {
  char* name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int match = strcmp(name, title) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; i++) found = find(d, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

static int ignore_errors(Display* d, XErrorEvent* e) { (void)d; (void)e; return 0; }

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  XSetErrorHandler(ignore_errors);
  struct timespec pause = {0, 5 * 1000 * 1000};
  Window w = 0;
  while (!(w = find(d, DefaultRootWindow(d), argv[1]))) nanosleep(&pause, NULL);
  for (;;) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable) {
      int width = attributes.width < 400 ? attributes.width : 400;
      int height = attributes.height < 60 ? attributes.height : 60;
      XImage* image = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
      if (image) {
        for (int y = 0; y < height; y++) {
          for (int x = 0; x < width; x++) {
            unsigned long p = XGetPixel(image, x, y);
            if (((p >> 16) & 0xff) < 90 && ((p >> 8) & 0xff) < 90 && (p & 0xff) < 90) {
              XDestroyImage(image);
              return 0;
            }
          }
        }
        XDestroyImage(image);
      }
    }
    nanosleep(&pause, NULL);
  }
}
