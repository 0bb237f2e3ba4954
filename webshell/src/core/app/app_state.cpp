#include "core/app/app_state.hpp"

#include <cstdio>

#include "core/window/window_params.hpp"
#include "webshell/fatal.hpp"

namespace webshell {

AppState::AppState(AppContext context, std::string schemeName)
    : context_(std::move(context)),
      schemeName_(std::move(schemeName)),
      origin_(schemeName_ + "://localhost"),
      root_(SchemeRoot{.scheme = schemeName_, .host = "localhost", .origin = origin_}) {}

Result<void> AppState::createWindow(const WindowSpec& windowSpec, const std::vector<std::string>& scripts) {
  if (auto r = windows_.checkFree(windowSpec.label); !r) return r;
  auto geometry = windowGeometry(windowSpec);
  if (!geometry) return geometry.error();
  const NativeWindowParams params{
      .label = windowSpec.label,
      .title = windowSpec.title,
      .geometry = geometry.value(),
      .switches = windowSwitches(windowSpec),
      .webview = webviewSettings(windowSpec),
      .startUrl = startUrlFor(windowSpec, context_.appConfig.content, origin_),
      .icon = context_.defaultWindowIcon,
      .initScripts = scripts,
  };
  if (auto r = runtime_->createWindow(params); !r) return r;
  return windows_.add(windowSpec.label);
}

void AppState::start() {
  const std::vector<std::string> scripts = bridge_->initScripts();
  for (const auto& windowSpec : context_.appConfig.windows) {
    if (!windowSpec.create) continue;
    if (auto r = createWindow(windowSpec, scripts); !r) fatal("Failed to setup app: " + r.error().message);
  }
  context_.webAssets.setup();
  if (setup_) {
    App app(shared_from_this());
    if (auto r = setup_(app); !r) fatal("Failed to setup app: " + r.error().message);
  }
}

void AppState::windowDestroyed(const std::string& label) {
  webProcesses_.erase(label);
  committed_.erase(label);
  // The window's web view goes with it, and so do its listeners and channels.
  events_.dropOwner(label);
  channels_->dropOwner(label);
  pageGone(label);
  if (windows_.remove(label)) requestExit(0);
}

void AppState::pageCommitted(const std::string& label) {
  if (!windows_.contains(label)) return;
  if (committed_.insert(label).second) return;
  events_.dropOwner(label);
  channels_->discardAll(label);
  pageGone(label);
}

void AppState::pageGone(const std::string& label) {
  auto h = handle();
  for (auto& f : facilities_) f->onPageGone(h, label);
}

void AppState::webProcessEnded(const std::string& label, WebProcessEnd reason) {
  if (exiting_) return;
  auto window = windowGate().live(label);
  if (!window) return;
  WebProcessWatch& watch = webProcesses_[label];
  const auto action = watch.ended(reason, WebProcessWatch::Clock::now());
  if (action == WebProcessWatch::Action::Ignore) return;
  std::string line = webProcessReport(label, reason, action, watch.endsInARow());
  if (action == WebProcessWatch::Action::Reload) {
    if (auto r = windowGate().reload(*window); !r) {
      line = "webshell: the web process of window \"" + label +
             "\" ended and the page could not be reloaded: " + r.error().message;
    }
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void AppState::requestExit(int status) {
  if (exiting_.exchange(true)) return;
  auto h = handle();
  for (auto& f : facilities_) f->onExit(h);
  runtime_->quit(status);
}

}  // namespace webshell
