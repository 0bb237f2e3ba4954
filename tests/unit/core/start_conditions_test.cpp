// What a program checks and mends before anything else: its standard streams
// and the resource limits its web engine needs.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "webshell/resource_limits.hpp"
#include "webshell/standard_streams.hpp"

namespace webshell {
namespace {

bool isDevNull(int fd) {
  struct stat got = {};
  struct stat null = {};
  return fstat(fd, &got) == 0 && stat("/dev/null", &null) == 0 && got.st_rdev == null.st_rdev && S_ISCHR(got.st_mode);
}

// Runs in a child with the given descriptors closed; the child's status is
// 0 when each closed one is /dev/null afterwards, the open ones are what they
// were, and the next descriptor opened lands above 2.
int closedThenMended(const std::vector<int>& closed) {
  int keep[2];
  if (pipe(keep) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // A pipe on every stream first, so "left alone" can be told apart.
    for (int fd = 0; fd <= 2; ++fd) dup2(fd == 0 ? keep[0] : keep[1], fd);
    for (int fd : closed) close(fd);
    ensureStandardStreams();
    for (int fd = 0; fd <= 2; ++fd) {
      const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
      if (wasClosed != isDevNull(fd) || fcntl(fd, F_GETFD) == -1) _exit(10 + fd);
    }
    const int next = open("/dev/null", O_RDONLY);
    _exit(next > 2 ? 0 : 20);
  }
  close(keep[0]);
  close(keep[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreams, OnlyTheClosedOnesArePutOnDevNull) {
  const std::vector<std::vector<int>> cases = {{}, {0}, {1}, {2}, {0, 2}, {0, 1, 2}};
  for (const auto& closed : cases) {
    EXPECT_EQ(closedThenMended(closed), 0) << "closed: " << ::testing::PrintToString(closed);
  }
}

TEST(ResourceFloors, TheFirstLimitBelowItsFloorIsNamedWithTheValueFound) {
  const ResourceFloor floors[] = {
      {.resource = RLIMIT_NOFILE, .name = "open files (ulimit -n)", .minimum = 21},
      {.resource = RLIMIT_AS,
       .name = "address space (ulimit -v)",
       .minimum = 4096,
       .shownPer = 1024,
       .shownUnit = " KiB"},
  };
  struct Case {
    const char* name;
    std::map<int, std::uint64_t> limits;  // absent: no limit
    const char* error;                    // nullptr: accepted
  };
  const Case cases[] = {
      {"no limits", {}, nullptr},
      {"both at their floors", {{RLIMIT_NOFILE, 21}, {RLIMIT_AS, 4096}}, nullptr},
      {"one below",
       {{RLIMIT_NOFILE, 20}},
       "the limit on open files (ulimit -n) is 20, below the 21 that the web engine needs to start"},
      {"shown in its unit",
       {{RLIMIT_AS, 3072}},
       "the limit on address space (ulimit -v) is 3 KiB, below the 4 KiB that the web engine needs to start"},
      {"both below: the first is named",
       {{RLIMIT_NOFILE, 0}, {RLIMIT_AS, 0}},
       "the limit on open files (ulimit -n) is 0, below the 21 that the web engine needs to start"},
  };
  for (const auto& c : cases) {
    auto r = checkResourceFloors(floors, [&](int resource) -> std::optional<std::uint64_t> {
      auto it = c.limits.find(resource);
      return it == c.limits.end() ? std::nullopt : std::optional(it->second);
    });
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().message, c.error) << c.name;
    }
  }
}

TEST(ResourceFloors, AFloorThatGrowsWithTheProcessorsIsCheckedForTheirCount) {
  const ResourceFloor floors[] = {
      {.resource = RLIMIT_NPROC,
       .name = "processes (ulimit -u)",
       .minimum = 30,
       .manyMinimum = 60,
       .manyProcessors = 16},
  };
  struct Case {
    unsigned processors;
    std::uint64_t limit;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {1, 30, nullptr},
      {1, 29,
       "the limit on processes (ulimit -u) is 29, below the 30 that the web engine needs to start on 1 processor"},
      {16, 60, nullptr},
      {16, 59,
       "the limit on processes (ulimit -u) is 59, below the 60 that the web engine needs to start on 16 processors"},
      // Between and past the two measurements, the line through them, up.
      {8, 44, nullptr},
      {8, 43,
       "the limit on processes (ulimit -u) is 43, below the 44 that the web engine needs to start on 8 processors"},
      {32, 92, nullptr},
      {32, 91,
       "the limit on processes (ulimit -u) is 91, below the 92 that the web engine needs to start on 32 processors"},
      {0, 30, nullptr},  // a count that could not be read is taken as one
  };
  for (const auto& c : cases) {
    auto limit = [&](int) -> std::optional<std::uint64_t> { return c.limit; };
    auto r = checkResourceFloors(floors, limit, c.processors);
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << c.processors << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r.ok()) << c.processors;
      EXPECT_EQ(r.error().message, c.error);
    }
  }
  EXPECT_GE(usableProcessors(), 1u);
}

TEST(ResourceFloors, TheProcessesOwnSoftLimitIsRead) {
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_cur == RLIM_INFINITY) {
    EXPECT_EQ(softLimit(RLIMIT_NOFILE), std::nullopt);
  } else {
    EXPECT_EQ(softLimit(RLIMIT_NOFILE), files.rlim_cur);
  }
  // Root is not held to the process limit, so it is not one.
  if (getuid() == 0) {
    EXPECT_EQ(softLimit(RLIMIT_NPROC), std::nullopt);
  }
}

}  // namespace
}  // namespace webshell
