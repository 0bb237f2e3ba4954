/* Stands in for a service in bench/spawn_time.py: writes the CLOCK_MONOTONIC
 * time (nanoseconds) at which it started, and its pid, to
 * $SPAWN_STAMP_DIR/<its name>, then sleeps until killed. A C program rather
 * than a script, so no interpreter's start-up is counted. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  (void)argc;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const char* dir = getenv("SPAWN_STAMP_DIR");
  if (!dir) return 1;
  const char* name = strrchr(argv[0], '/');
  name = name ? name + 1 : argv[0];
  char path[4096], tmp[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  snprintf(tmp, sizeof tmp, "%s/.%s.%d", dir, name, (int)getpid());
  FILE* f = fopen(tmp, "w");
  if (!f) return 1;
  fprintf(f, "%lld %d\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec, (int)getpid());
  fclose(f);
  rename(tmp, path); /* appears whole */
  for (;;) pause();
}
