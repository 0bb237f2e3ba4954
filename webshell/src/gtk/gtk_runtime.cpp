#include "gtk/gtk_runtime.hpp"

#include <glib.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace webshell::gtk {
namespace {

struct PostedWork {
  std::function<void()> work;
};

gboolean runPosted(gpointer data) {
  auto* posted = static_cast<PostedWork*>(data);
  try {
    posted->work();
  } catch (const std::exception& e) {
    fatal(std::string("unexpected error on the main thread: ") + e.what());
  }
  return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data) { delete static_cast<PostedWork*>(data); }

void serveScheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* runtime = static_cast<GtkRuntime*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  SchemeResponse answer = runtime->options().callbacks.onSchemeRequest(uri ? uri : "");

  // The serving step is the one place that copies the content.
  Bytes body = answer.bodyBytes();
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);

  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  const std::string contentType(answer.contentType);
  webkit_uri_scheme_response_set_content_type(response.get(), contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  const std::string origin(answer.allowOrigin);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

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
// switch either way, the engine's own choice stands.
void preferSoftwarePaintingWithoutGpu() {
  if (!hasRenderNode()) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
}

std::string joinPath(const char* base, const std::string& leaf) {
  char* joined = g_build_filename(base, leaf.c_str(), nullptr);
  std::string out(joined);
  g_free(joined);
  return out;
}

}  // namespace

GtkRuntime::GtkRuntime(RuntimeOptions options)
    : options_(std::move(options)), mainThread_(std::this_thread::get_id()) {}

GtkRuntime::~GtkRuntime() = default;

Result<void> GtkRuntime::init() {
  preferSoftwarePaintingWithoutGpu();
  // The name the desktop and the menu know the application by, set as a
  // bundle does on macOS.
  g_set_prgname(options_.identifier.c_str());
  g_set_application_name(options_.productName.c_str());

  if (!gtk_init_check(nullptr, nullptr)) return Error{"failed to initialize GTK: cannot open display"};
  // Both halves of WM_CLASS then read the identifier, which is also the
  // desktop entry's name and its StartupWMClass. GTK's initialisation sets
  // the class to the capitalised program name, so this comes after it.
  gdk_set_program_class(options_.identifier.c_str());

  // Persistent web data under the per-user directories named after the
  // bundle identifier.
  dataManager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", joinPath(g_get_user_data_dir(), options_.identifier).c_str(), "base-cache-directory",
      joinPath(g_get_user_cache_dir(), options_.identifier).c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(dataManager_.get()));

  webkit_web_context_register_uri_scheme(context_.get(), options_.schemeName.c_str(), serveScheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, options_.schemeName.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.schemeName.c_str());
  return success();
}

bool GtkRuntime::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void GtkRuntime::post(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, new PostedWork{std::move(work)}, deletePosted);
}

int GtkRuntime::run() {
  // The first thing the loop dispatches: create the configured windows and
  // run the set-up hook before any other event is handled.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkRuntime*>(data);
        if (self->options_.callbacks.onFirstEvent) self->options_.callbacks.onFirstEvent();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  if (!quitRequested_) gtk_main();
  return status_;
}

void GtkRuntime::quit(int status) {
  status_ = status;
  quitRequested_ = true;
  if (gtk_main_level() > 0) gtk_main_quit();
}

NativeWindow* GtkRuntime::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void GtkRuntime::forget(const std::string& label) {
  // Keep the label alive past the erase: callbacks may hold a reference to it.
  const std::string copy = label;
  windows_.erase(copy);
  if (options_.callbacks.onWindowDestroyed) options_.callbacks.onWindowDestroyed(copy);
}

Result<void> GtkRuntime::installMenu(const Menu& menu) {
  menu_ = menu;
  return success();
}

std::string GtkRuntime::runningAppName() const {
  const char* name = g_get_application_name();
  return name ? name : "";
}

Result<void> GtkRuntime::setTitle(std::string_view label, std::string_view title) {
  auto* w = find(label);
  if (!w) return Error{"window not found: " + std::string(label)};
  gtk_window_set_title(w->window, std::string(title).c_str());
  return success();
}

void GtkRuntime::applyGeometryHints(NativeWindow& w) {
  GdkGeometry geometry{};
  int mask = 0;
  if (w.minSize) {
    geometry.min_width = static_cast<int>(w.minSize->width);
    geometry.min_height = static_cast<int>(w.minSize->height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (w.maxSize) {
    geometry.max_width = static_cast<int>(w.maxSize->width);
    geometry.max_height = static_cast<int>(w.maxSize->height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(w.window, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

Result<void> GtkRuntime::setMinSize(std::string_view label, std::optional<LogicalSize> size) {
  auto* w = find(label);
  if (!w) return Error{"window not found: " + std::string(label)};
  if (size && (size->width < 0 || size->height < 0)) return Error{"invalid minimum size"};
  w->minSize = size;
  applyGeometryHints(*w);
  return success();
}

Result<void> GtkRuntime::setSize(std::string_view label, LogicalSize size) {
  auto* w = find(label);
  if (!w) return Error{"window not found: " + std::string(label)};
  if (size.width < 1 || size.height < 1) return Error{"invalid window size"};
  gtk_window_resize(w->window, static_cast<int>(size.width), static_cast<int>(size.height));
  return success();
}

Result<void> GtkRuntime::closeWindow(std::string_view label) {
  auto* w = find(label);
  if (!w) return Error{"window not found: " + std::string(label)};
  gtk_window_close(w->window);
  return success();
}

}  // namespace webshell::gtk

namespace webshell {

Result<std::unique_ptr<Runtime>> createPlatformRuntime(const RuntimeOptions& options) {
  auto runtime = std::make_unique<gtk::GtkRuntime>(options);
  if (auto r = runtime->init(); !r) return r.error();
  return std::unique_ptr<Runtime>(std::move(runtime));
}

}  // namespace webshell
