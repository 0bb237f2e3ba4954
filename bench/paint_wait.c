/* Waits until a window on the X display shows the page's heading, and prints
 * the CLOCK_MONOTONIC time (nanoseconds) of the grab that first showed it.
 *
 *   paint-wait [--region WxH+X+Y] [--interval-us N] [--timeout S]
 *
 * It first waits until the region holds no heading (so a window left over
 * from a previous run cannot count), prints "ready" and then polls. Polling
 * the framebuffer from outside measures every program the same way, without
 * any help from the program under test.
 *
 * The heading is recognised by its shape: dark vertical strokes 18 to 64
 * pixels tall, bounded above and below by light pixels, in several columns
 * whose tops lie in one band. Menu labels are too short, an unpainted black
 * or grey view is too tall or not dark, so neither counts. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { MinStroke = 18, MaxStroke = 64, MinColumns = 6, Band = 8, Dark = 96, Light = 160 };

static long long nowNs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

/* 0 dark, 1 neither, 2 light */
static int shade(XImage* img, int x, int y) {
  unsigned long p;
  if (img->bits_per_pixel == 32 && img->byte_order == LSBFirst) {
    const unsigned char* row = (const unsigned char*)img->data + (long)y * img->bytes_per_line;
    p = (unsigned long)row[4 * x] | (unsigned long)row[4 * x + 1] << 8 | (unsigned long)row[4 * x + 2] << 16;
  } else {
    p = XGetPixel(img, x, y);
  }
  unsigned r = (unsigned)((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
  unsigned g = (unsigned)((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
  unsigned b = (unsigned)((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
  unsigned hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
  unsigned lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
  if (hi < Dark) return 0;
  if (lo > Light) return 2;
  return 1;
}

static int headingVisible(XImage* img) {
  static int bands[4096];
  int nbands = img->height / Band + 1;
  if (nbands > 4096) nbands = 4096;
  memset(bands, 0, sizeof bands);
  for (int x = 0; x < img->width; ++x) {
    int y = 0;
    while (y < img->height) {
      if (shade(img, x, y) != 2) {
        ++y;
        continue;
      }
      /* y is light; measure the non-light run after it */
      int start = y + 1, dark = 0, end = start;
      while (end < img->height) {
        int s = shade(img, x, end);
        if (s == 2) break;
        dark += s == 0;
        ++end;
      }
      if (end < img->height && dark >= MinStroke && end - start <= MaxStroke) {
        int b = start / Band;
        if (b < nbands) ++bands[b];
      }
      y = end;
    }
  }
  for (int b = 0; b + 1 < nbands; ++b)
    if (bands[b] + bands[b + 1] >= MinColumns) return 1;
  return 0;
}

int main(int argc, char** argv) {
  unsigned w = 800, h = 400;
  int rx = 0, ry = 0;
  long intervalUs = 2000;
  double timeoutS = 60;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--region") == 0 && i + 1 < argc) {
      if (sscanf(argv[++i], "%ux%u+%d+%d", &w, &h, &rx, &ry) != 4) goto usage;
    } else if (strcmp(argv[i], "--interval-us") == 0 && i + 1 < argc) {
      intervalUs = atol(argv[++i]);
    } else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeoutS = atof(argv[++i]);
    } else {
      goto usage;
    }
  }

  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "paint-wait: cannot open display\n");
    return 2;
  }
  Window root = DefaultRootWindow(dpy);
  long long deadline = nowNs() + (long long)(timeoutS * 1e9);
  struct timespec pause = {intervalUs / 1000000, (intervalUs % 1000000) * 1000};
  int armed = 0;
  for (;;) {
    XImage* img = XGetImage(dpy, root, rx, ry, w, h, AllPlanes, ZPixmap);
    long long t = nowNs();
    if (!img) {
      fprintf(stderr, "paint-wait: cannot read the screen\n");
      return 2;
    }
    int seen = headingVisible(img);
    XDestroyImage(img);
    if (!armed && !seen) {
      armed = 1;
      printf("ready\n");
      fflush(stdout);
    } else if (armed && seen) {
      printf("%lld\n", t);
      fflush(stdout);
      return 0;
    }
    if (t > deadline) {
      fprintf(stderr, "paint-wait: timed out %s\n", armed ? "waiting for the heading" : "waiting for a clear screen");
      return 1;
    }
    nanosleep(&pause, NULL);
  }
usage:
  fprintf(stderr, "usage: %s [--region WxH+X+Y] [--interval-us N] [--timeout S]\n", argv[0]);
  return 2;
}
