// Linux forms of the calls in posix.hpp.

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix.hpp"

namespace webshell::platform {

int makeCloseOnExecPipe(int (&fds)[2]) { return ::pipe2(fds, O_CLOEXEC) == 0 ? 0 : errno; }

int closeDescriptorsAboveStdio(posix_spawnattr_t& /*attr*/, posix_spawn_file_actions_t& actions) {
  return ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
}

void nameCurrentThread(const char* name) {
  // Linux refuses a name longer than 15 bytes rather than cutting it.
  char cut[16] = {};
  std::strncpy(cut, name, sizeof cut - 1);
  ::pthread_setname_np(::pthread_self(), cut);
}

unsigned usableProcessors() {
  // What taskset and cgroups' cpusets leave us, which is what the web
  // engine's thread pools size themselves by.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

void returnFreeMemory() {
  // glibc keeps what is freed below the top of a heap, however much it is,
  // and some of the rest, for the next allocations.
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

int fillRandom(void* buffer, std::size_t size) {
  auto* next = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = ::getrandom(next, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace webshell::platform
