// macOS forms of the calls in posix.hpp.

// Apple's sys/random.h has needed the types of sys/types.h before it.
#include <sys/types.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix.hpp"

namespace webshell::platform {

int makeCloseOnExecPipe(int (&fds)[2]) {
  // There is no pipe2: the flag follows at once. A program spawned by
  // another thread in between could inherit the ends; ours never do, since
  // our spawns keep only the three standard streams.
  if (::pipe(fds) != 0) return errno;
  for (int fd : fds) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      int error = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      return error;
    }
  }
  return 0;
}

int closeDescriptorsAboveStdio(posix_spawnattr_t& attr, posix_spawn_file_actions_t& /*actions*/) {
  // With this flag the child keeps only the descriptors that a file action
  // names: the three standard streams.
  short flags = 0;
  if (int rc = ::posix_spawnattr_getflags(&attr, &flags)) return rc;
  return ::posix_spawnattr_setflags(&attr, static_cast<short>(flags | POSIX_SPAWN_CLOEXEC_DEFAULT));
}

void nameCurrentThread(const char* name) {
  // macOS names only the calling thread, and refuses more than 63 bytes.
  char cut[64] = {};
  std::strncpy(cut, name, sizeof cut - 1);
  ::pthread_setname_np(cut);
}

unsigned usableProcessors() {
  // No affinity to narrow it on macOS.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

// The system's allocator gives the pages of large blocks back as they are
// freed, and the rest under memory pressure.
void returnFreeMemory() {}

int fillRandom(void* buffer, std::size_t size) {
  // getentropy takes at most 256 bytes a call.
  constexpr std::size_t kMaxCall = 256;
  auto* next = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    std::size_t n = std::min(size, kMaxCall);
    if (::getentropy(next, n) != 0) return errno;
    next += n;
    size -= n;
  }
  return 0;
}

}  // namespace webshell::platform
