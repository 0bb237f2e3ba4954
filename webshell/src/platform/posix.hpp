#pragma once

// The few POSIX calls whose form differs between Linux and macOS. Each has
// one definition in posix_linux.cpp and one in posix_macos.cpp; the rest of
// the core and the process library is plain POSIX and calls these instead.

#include <spawn.h>

#include <cstddef>

namespace webshell::platform {

// A pipe with both ends close-on-exec. Returns 0 or an errno value.
int makeCloseOnExecPipe(int (&fds)[2]);

// Makes the spawn close, in the child, every descriptor above standard error
// that has not been close-on-exec all along. Call it after the file actions
// that set up 0, 1 and 2 and after the attributes' other flags. Returns 0 or
// an errno value.
int closeDescriptorsAboveStdio(posix_spawnattr_t& attr, posix_spawn_file_actions_t& actions);

// Names the calling thread, cut to what the system keeps (15 bytes on Linux,
// 63 on macOS). Best effort: a name the system refuses is left out.
void nameCurrentThread(const char* name);

// How many processors this process may run on (its affinity, where the
// system has one); at least 1.
unsigned usableProcessors();

// Hands the memory that the allocator holds free back to the system. Best
// effort, and it takes a while: for after letting go of much at once.
void returnFreeMemory();

// Fills the buffer from the system's random source. Returns 0 or an errno
// value.
int fillRandom(void* buffer, std::size_t size);

}  // namespace webshell::platform
