/* Prints "ready", then the CLOCK_MONOTONIC time (nanoseconds) at which the
 * first top-level window is mapped on the X display: with a window manager
 * that is its frame, the moment the window is shown. Used by
 * bench/spawn_time.py.
 *
 *   map-wait [--timeout S] */
#include <X11/Xlib.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long nowNs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char** argv) {
  double timeout = 30;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!strcmp(argv[i], "--timeout")) timeout = atof(argv[i + 1]);
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "map-wait: cannot open display\n");
    return 2;
  }
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);
  printf("ready\n");
  fflush(stdout);

  long long deadline = nowNs() + (long long)(timeout * 1e9);
  struct pollfd pfd = {.fd = ConnectionNumber(dpy), .events = POLLIN};
  for (;;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      /* Take the time first: the event is already here. */
      long long t = nowNs();
      if (ev.type == MapNotify && !ev.xmap.override_redirect) {
        printf("%lld\n", t);
        return 0;
      }
    }
    long long left = (deadline - nowNs()) / 1000000;
    if (left <= 0) {
      fprintf(stderr, "map-wait: no window was mapped\n");
      return 1;
    }
    poll(&pfd, 1, (int)left);
  }
}
