/* The PSS of a process and all its descendants (the web engine's processes),
 * in KiB, from /proc: shared by the floor and the framework's benchmark. */
#ifndef BENCH_TREE_MEMORY_H
#define BENCH_TREE_MEMORY_H

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

static inline long treeMemoryParent(long pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  char buf[1024];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  /* The name in parentheses may hold anything: the fields follow its last ')'. */
  char* end = strrchr(buf, ')');
  long parent = -1;
  if (!end || sscanf(end + 1, " %*c %ld", &parent) != 1) return -1;
  return parent;
}

static inline long treeMemoryPss(long pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%ld/smaps_rollup", pid);
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  char line[256];
  long pss = 0;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "Pss:", 4) == 0) pss = atol(line + 4);
  }
  fclose(f);
  return pss;
}

/* PSS of `root` and its descendants, KiB. */
static inline long treeMemoryKiB(long root) {
  long pids[4096], parents[4096];
  int n = 0;
  DIR* d = opendir("/proc");
  if (!d) return -1;
  struct dirent* e;
  while ((e = readdir(d)) && n < 4096) {
    char* end;
    long pid = strtol(e->d_name, &end, 10);
    if (*end || pid <= 0) continue;
    pids[n] = pid;
    parents[n++] = treeMemoryParent(pid);
  }
  closedir(d);
  long inTree[4096];
  int count = 0;
  inTree[count++] = root;
  for (int grew = 1; grew;) {
    grew = 0;
    for (int i = 0; i < n; ++i) {
      int seen = 0, parentIn = 0;
      for (int k = 0; k < count; ++k) {
        seen |= inTree[k] == pids[i];
        parentIn |= inTree[k] == parents[i];
      }
      if (!seen && parentIn && count < 4096) {
        inTree[count++] = pids[i];
        grew = 1;
      }
    }
  }
  long total = 0;
  for (int k = 0; k < count; ++k) total += treeMemoryPss(inTree[k]);
  return total;
}

/* The most memory the calling process has had resident (VmHWM), in KiB:
 * what a large message costs at its peak, the engine's copies included. */
static inline long peakResidentKiB(void) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "VmHWM:", 6) == 0) kib = atol(line + 6);
  }
  fclose(f);
  return kib;
}

#endif
