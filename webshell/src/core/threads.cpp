#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "core/guard.hpp"
#include "webshell/fatal.hpp"
#include "webshell/threads.hpp"

namespace webshell {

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
  // Other threads (launchers, readers) may still run; skipping static
  // destructors keeps them from touching torn-down state.
  std::_Exit(101);
}

namespace {
struct ThreadStart {
  const char* name;
  const std::function<void()>* work;
};

void* threadMain(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  // Linux limits thread names to 15 bytes.
  char name[16] = {};
  std::strncpy(name, start->name, sizeof name - 1);
  pthread_setname_np(pthread_self(), name);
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
  if (err != 0) return Error{std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"};
  pthread_join(thread, nullptr);
  return success();
}

Result<void> spawnDetached(std::function<void()> work) {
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
    return Error{std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"};
  }
  pthread_detach(thread);
  return success();
}

}  // namespace webshell
