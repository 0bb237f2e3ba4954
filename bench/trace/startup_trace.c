/* Start-up markers for bench/profile_startup.py, preloaded into a program
 * and, through the environment, into the engine's processes: each line of
 * $STARTUP_TRACE_LOG is "<program> <pid> <CLOCK_MONOTONIC ms> <event>".
 *
 * It interposes a few toolkit and engine entry points by name and calls the
 * real ones; it changes nothing the program does. Nothing here is a test. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static char program[32];

static FILE* logFile(void) {
  static FILE* f;
  if (!f) {
    const char* path = getenv("STARTUP_TRACE_LOG");
    f = path ? fopen(path, "a") : NULL;
    if (f) setvbuf(f, NULL, _IOLBF, 0);
  }
  return f;
}

static void mark(const char* event, const char* detail) {
  FILE* f = logFile();
  if (!f) return;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  fprintf(f, "%s %d %.3f %s%s%s\n", program, (int)getpid(), (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6, event,
          detail ? " " : "", detail ? detail : "");
}

/* The real function behind an interposed name. A union, since ISO C has no
 * conversion from an object pointer to a function pointer. */
typedef void (*AnyFn)(void);
static AnyFn next(const char* name) {
  union {
    void* object;
    AnyFn fn;
  } u;
  u.object = dlsym(RTLD_NEXT, name);
  return u.fn;
}
#define REAL(type, name) ((type)next(name))

typedef int (*MainFn)(int, char**, char**);
typedef int (*StartMainFn)(MainFn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);
static MainFn realMain;

static int tracedMain(int argc, char** argv, char** envp) {
  const char* slash = strrchr(argv[0], '/');
  snprintf(program, sizeof program, "%s", slash ? slash + 1 : argv[0]);
  mark("main", NULL);
  return realMain(argc, argv, envp);
}

int __libc_start_main(MainFn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd) {
  realMain = main;
  return REAL(StartMainFn, "__libc_start_main")(tracedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

typedef int (*InitCheckFn)(int*, char***);
int gtk_init_check(int* argc, char*** argv) {
  mark("gtk_init", "begins");
  int ok = REAL(InitCheckFn, "gtk_init_check")(argc, argv);
  mark("gtk_init", "ends");
  return ok;
}

typedef void (*InitFn)(int*, char***);
void gtk_init(int* argc, char*** argv) {
  mark("gtk_init", "begins");
  REAL(InitFn, "gtk_init")(argc, argv);
  mark("gtk_init", "ends");
}

typedef void* (*SpawnFn)(void*, const char* const*, void**);
void* g_subprocess_launcher_spawnv(void* launcher, const char* const* argv, void** error) {
  const char* slash = strrchr(argv[0], '/');
  mark("spawn", slash ? slash + 1 : argv[0]);
  return REAL(SpawnFn, "g_subprocess_launcher_spawnv")(launcher, argv, error);
}

typedef void (*LoadFn)(void*, const char*);
void webkit_web_view_load_uri(void* view, const char* uri) {
  mark("load_uri", "begins");
  REAL(LoadFn, "webkit_web_view_load_uri")(view, uri);
  mark("load_uri", "returns");
}

typedef void (*ShowFn)(void*);
void gtk_widget_show_all(void* widget) {
  mark("show_all", NULL);
  REAL(ShowFn, "gtk_widget_show_all")(widget);
}

typedef const char* (*UriFn)(void*);
const char* webkit_uri_scheme_request_get_uri(void* request) {
  mark("scheme_request", NULL);
  return REAL(UriFn, "webkit_uri_scheme_request_get_uri")(request);
}

typedef void (*FinishFn)(void*, void*, long long, const char*);
void webkit_uri_scheme_request_finish(void* request, void* stream, long long length, const char* type) {
  mark("scheme_request", NULL);
  REAL(FinishFn, "webkit_uri_scheme_request_finish")(request, stream, length, type);
}

typedef void (*VoidFn)(void);
void gtk_main(void) {
  mark("gtk_main", NULL);
  REAL(VoidFn, "gtk_main")();
}
