// The platform layer, through the same calls on either system: on a Mac
// these run against posix_macos.cpp.

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix.hpp"
#include "webshell/threads.hpp"

namespace {

namespace platform = webshell::platform;

TEST(Platform, APipeIsCloseOnExecAtBothEndsAndCarriesBytes) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(platform::makeCloseOnExecPipe(fds), 0);
  for (int fd : fds) EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
  ASSERT_EQ(::write(fds[1], "ok", 2), 2);
  char got[2] = {};
  ASSERT_EQ(::read(fds[0], got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "ok");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Platform, ALongThreadNameIsCutNotDropped) {
  // Linux keeps 15 bytes, macOS 63; either way the start survives.
  const std::string name = "a-thread-name-longer-than-any-system-keeps-it-so-it-must-be-cut-somewhere";
  std::string seen;
  auto ran = webshell::runOnThreadAndJoin(name.c_str(), 1 << 20, [&] {
    std::array<char, 64> buffer{};
    if (pthread_getname_np(pthread_self(), buffer.data(), buffer.size()) == 0) seen = buffer.data();
  });
  ASSERT_TRUE(ran.ok()) << ran.error().message;
  EXPECT_GE(seen.size(), 15U);
  EXPECT_TRUE(name.starts_with(seen)) << seen;
}

TEST(Platform, RandomBytesFillAWholeBufferLargerThanOneCallTakes) {
  std::array<unsigned char, 1000> first{};
  std::array<unsigned char, 1000> second{};
  ASSERT_EQ(platform::fillRandom(first.data(), first.size()), 0);
  ASSERT_EQ(platform::fillRandom(second.data(), second.size()), 0);
  EXPECT_NE(first, second);
  // macOS hands out at most 256 bytes a call: the end is filled too.
  EXPECT_FALSE(std::all_of(first.end() - 256, first.end(), [](unsigned char b) { return b == 0; }));
}

}  // namespace
