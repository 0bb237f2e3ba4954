// The runtime: its start on the toolkit (the environment switches, the
// display, the per-user directories, the web context), opening addresses,
// the factory that the program hands the builder, and the engine's floors.

#include "gtk/gtk_runtime.hpp"

#include <gio/gio.h>

#include <glib.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "gtk/gtk_open.hpp"
#include "webshell/backend.hpp"

namespace webshell::gtk {
namespace {

bool hasRenderNode() {
  for (int i = 128; i < 136; ++i) {
    std::string path = "/dev/dri/renderD" + std::to_string(i);
    if (access(path.c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

// Without a GPU render node compositing would run on a software GL driver,
// which costs start-up time and memory for nothing. Only the engine's
// environment switch avoids all of it: with the settings' acceleration policy
// the engine still probes GL (an EGL display and a GTK GL context) on the main
// thread before the first web process starts. The switch is read when the
// first settings are made. Children of the shell facility get the launch
// environment, so they never see it. With a GPU, or when the user set the
// switch either way, the engine's own choice stands. Setting the environment
// is safe only while no other thread reads it: this runs before the toolkit
// starts any. Without a render node there is no buffer to share with the
// web process either: the buffer-transport switch turns that transport off.
// The engine would still open an EGL display in the main process, only to
// ask it for the render node to name in the web process's start parameters;
// that loads Mesa's software driver and LLVM there (about 20 MiB of PSS) to
// find nothing. Naming the device file ourselves skips the query. The file
// names no render node: with compositing and the buffer transport off the
// web process opens none (it makes no buffer to share), and /dev/null
// cannot be one. The toolkit, for its part, sets up GLX to choose its
// visuals when it is the first of its kind on an X server (later ones read
// the choice from the root window): Mesa's software driver and LLVM again,
// some 170 MiB of address space taken in the main process before the script
// engine reserves its own, for GL that nothing here draws with. GDK_GL=disable
// leaves it out, and with it the web engine's start no longer depends on
// what ran on the display before.
void preferSoftwarePaintingWithoutGpu() {
  if (hasRenderNode()) return;
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", 0);
  setenv("GDK_GL", "disable", 0);
}

}  // namespace

GtkRuntime::GtkRuntime(RuntimeOptions options)
    : options_(std::move(options)), mainThread_(std::this_thread::get_id()) {}

GtkRuntime::~GtkRuntime() = default;

Result<void> GtkRuntime::init() {
  preferSoftwarePaintingWithoutGpu();
  // The core's XDG table rather than GLib's own lookups: GLib keeps an
  // XDG value that is relative, which the XDG rules say to ignore, and its
  // home is HOME whatever it holds, even empty or relative.
  const EnvironmentLookup environment = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  const Result<std::string> home = homeDirectory(environment);
  // The toolkit asks GLib for a home whatever the XDG variables say (its
  // icon theme looks there), in this process and in the web engine's. With
  // neither HOME nor an entry in the user database, GLib warns on standard
  // error and takes "/"; it takes it from HOME without a word. Our own
  // directories still have no home. Safe for the same reason as the
  // switches above.
  if (!home && !std::getenv("HOME")) setenv("HOME", "/", 0);
  // The name the desktop and the menu know the application by, set as a
  // bundle does on macOS.
  g_set_prgname(options_.identifier.c_str());
  g_set_application_name(options_.productName.c_str());

  if (!gtk_init_check(nullptr, nullptr)) return Error{"failed to initialize GTK: cannot open display"};
  reportDisplayLoss(gdk_display_get_default());
  // Both halves of WM_CLASS then read the identifier, which is also the
  // desktop entry's name and its StartupWMClass. GTK's initialisation sets
  // the class to the capitalised program name, so this comes after it.
  gdk_set_program_class(options_.identifier.c_str());

  // The home is needed only for what the XDG variables leave to it.
  auto bases = xdgBaseDirectories(environment, home);
  if (!bases) return bases.error();
  bases_ = std::move(bases.value());
  auto paths = PathService::create(bases_, options_.identifier);
  if (!paths) return paths.error();

  // Persistent web data under the application's own data and cache
  // directories.
  const std::string data = paths->directory(DirectoryKind::AppData).value();
  const std::string cache = paths->directory(DirectoryKind::AppCache).value();
  dataManager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(dataManager_.get()));

  serveScheme(*this, context_.get());
  return success();
}

void GtkRuntime::forget(const std::string& label) {
  // Keep the label alive past the erase: callbacks may hold a reference to it.
  const std::string copy = label;  // NOLINT(performance-unnecessary-copy-initialization)
  windows_.take(copy);
  if (options_.callbacks.onWindowDestroyed) options_.callbacks.onWindowDestroyed(copy);
}

Result<void> GtkRuntime::openAddress(const std::string& address) { return openWithDefaultApp(address); }

BaseDirectories GtkRuntime::baseDirectories() const { return bases_; }

std::string GtkRuntime::runningAppName() const {
  const char* name = g_get_application_name();
  return name ? name : "";
}

}  // namespace webshell::gtk

namespace webshell {

RuntimeFactory platformRuntimeFactory() {
  return [](const RuntimeOptions& options) -> Result<std::unique_ptr<Runtime>> {
    auto runtime = std::make_unique<gtk::GtkRuntime>(options);
    if (auto r = runtime->init(); !r) return r.error();
    return std::unique_ptr<Runtime>(std::move(runtime));
  };
}

std::span<const ResourceFloor> platformResourceFloors() {
  // Measured with WebKitGTK 2.50 on GTK 3.24 (x86-64, software rendering),
  // starting the product under each limit until its page was painted and it
  // closed with status 0, nothing said. Each floor is the lowest value that
  // always worked; below it the engine aborts, hangs unpainted or cannot
  // start the web process, some of the time or always.
  //  - open files: up to 19 it aborts in GLib (its wakeup pipes, spawning
  //    the web process); at 20 mostly too, a child abort the rest; from 21
  //    always fine.
  //  - processes and threads of the user: the engine's thread pools size
  //    themselves by the processors the affinity leaves. On one processor
  //    27 never paints and 28 always does; on sixteen 44 and 46 now and
  //    then fail to create a thread, 48 always works. The user's other
  //    processes count too.
  //  - address space: the script engine reserves its regions as the web
  //    context is made, and aborts when they do not fit. Measured as the
  //    first toolkit program on a new X server, the case that maps the most
  //    (see preferSoftwarePaintingWithoutGpu), on two processors and on
  //    fifteen: at 5,664 and 5,680 MiB most starts abort, from 5,696 MiB
  //    none of 80. The floor keeps 64 MiB more, what one of the engine's
  //    threads reserves for its allocator's arena as it first allocates,
  //    and held for 100 starts at it (tests/e2e/test_floor_soak.py).
  static constexpr ResourceFloor kFloors[] = {
      {.resource = RLIMIT_NOFILE, .name = "open files (RLIMIT_NOFILE, ulimit -n)", .minimum = 21},
      {.resource = RLIMIT_NPROC,
       .name = "processes (RLIMIT_NPROC, ulimit -u)",
       .minimum = 28,
       .manyMinimum = 48,
       .manyProcessors = 16},
      {.resource = RLIMIT_AS,
       .name = "address space (RLIMIT_AS, ulimit -v)",
       .minimum = std::uint64_t{5760} << 20,
       .shownPer = 1024,
       .shownUnit = " KiB"},
  };
  return kFloors;
}

}  // namespace webshell
