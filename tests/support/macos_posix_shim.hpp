#pragma once

// Test-only stand-ins for the two macOS declarations that Linux's headers
// lack, so that the macOS file of the platform layer can be syntax-checked
// here. The flag's value is arbitrary; only its presence matters.

#include <pthread.h>
#include <spawn.h>

#define POSIX_SPAWN_CLOEXEC_DEFAULT 0x4000

// macOS names the calling thread with one argument; glibc's takes two.
extern "C" int webshellShimSetThreadName(const char* name);
#define pthread_setname_np webshellShimSetThreadName
