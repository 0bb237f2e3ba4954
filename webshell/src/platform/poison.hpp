#pragma once

// Force-included into every portable source of the core and the process
// library: a call that exists only on Linux fails the build here instead of
// on a Mac. The platform layer (posix.hpp) offers the portable form.
//
// The system headers come first, so that their own declarations of these
// names are seen before the names are poisoned.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#if __has_include(<sys/random.h>)
#include <sys/random.h>
#endif
#if __has_include(<sys/epoll.h>)
#include <sys/epoll.h>
#endif
#if __has_include(<sys/eventfd.h>)
#include <sys/eventfd.h>
#endif
#if __has_include(<sys/signalfd.h>)
#include <sys/signalfd.h>
#endif
#if __has_include(<sys/prctl.h>)
#include <sys/prctl.h>
#endif

// pthread_setname_np takes two arguments on Linux and one on macOS.
#pragma GCC poison pipe2 getrandom posix_spawn_file_actions_addclosefrom_np pthread_setname_np
#pragma GCC poison accept4 dup3 epoll_create1 eventfd signalfd memfd_create prctl
