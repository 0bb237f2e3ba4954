#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "core/app/guard.hpp"
#include "platform/posix.hpp"
#include "webshell/fatal.hpp"
#include "webshell/threads.hpp"

namespace webshell {

namespace {
std::atomic<FatalCleanup> fatalCleanup{nullptr};
}  // namespace

void setFatalCleanup(FatalCleanup cleanup) { fatalCleanup.store(cleanup); }

void fatal(std::string_view report) {
  std::string line(report);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fflush(stdout);
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (FatalCleanup cleanup = fatalCleanup.load()) cleanup();
  // Other threads (launchers, readers) may still run; skipping static
  // destructors keeps them from touching torn-down state.
  std::_Exit(101);
}

namespace {
std::string osError(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

struct ThreadStart {
  const char* name;
  const std::function<void()>* work;
};

void* threadMain(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  platform::nameCurrentThread(start->name);
  guarded(start->name, [start] { (*start->work)(); });
  return nullptr;
}
}  // namespace

Result<void> runOnThreadAndJoin(const char* name, std::size_t stackSize, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr); err != 0) return Error{std::strerror(err)};
  int err = pthread_attr_setstacksize(&attr, stackSize);
  ThreadStart start{name, &work};
  pthread_t thread{};
  if (err == 0) err = pthread_create(&thread, &attr, threadMain, &start);
  pthread_attr_destroy(&attr);
  if (err != 0) return Error{osError(err)};
  pthread_join(thread, nullptr);
  return success();
}

namespace {
Result<void> startDetached(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  pthread_t thread{};
  int err = pthread_create(
      &thread, nullptr,
      [](void* arg) -> void* {
        std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(arg));
        guarded("a thread", [&fn] { (*fn)(); });
        return nullptr;
      },
      heap);
  if (err != 0) {
    delete heap;
    return Error{osError(err)};
  }
  pthread_detach(thread);
  return success();
}

std::mutex spawnerMutex;
ThreadSpawner& currentSpawner() {
  static ThreadSpawner spawner;
  return spawner;
}
}  // namespace

void setThreadSpawner(ThreadSpawner spawner) {
  std::lock_guard lock(spawnerMutex);
  currentSpawner() = std::move(spawner);
}

Result<void> spawnDetached(std::function<void()> work) {
  ThreadSpawner spawner;
  {
    std::lock_guard lock(spawnerMutex);
    spawner = currentSpawner();
  }
  if (spawner) return spawner(std::move(work));
  return startDetached(std::move(work));
}

}  // namespace webshell
