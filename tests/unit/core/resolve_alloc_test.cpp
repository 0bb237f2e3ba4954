// Resolving a private-scheme request allocates nothing on the heap. This
// executable replaces the global operator new to count every allocation, so
// it holds no other test.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "webshell/assets.hpp"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Out of line, so that the compiler cannot see malloc() and free() through
// them and take the pairs for mismatched.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace webshell {
namespace {

constexpr std::string_view kPage = "<!DOCTYPE html><html><body><h1>T</h1></body></html>\n";
constexpr std::string_view kScript = "console.log(1)";

Bytes bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

TEST(ResolutionAllocations, NoRequestThatEndsInAFileTouchesTheHeap) {
  const std::array<AssetEntry, 3> entries{{
      {"/index.html", bytes(kPage)},
      {"/assets/app.js", bytes(kScript)},
      {"/docs/index.html", bytes(kPage)},
  }};
  const WebAssetTable table(entries, {}, {});
  const SchemeRoot root{.scheme = "webshell", .host = "localhost", .origin = "webshell://localhost"};

  // Built before counting starts.
  const std::string longPath = "webshell://localhost/" + std::string(900, 'a') + "%2E" + std::string(60, 'b');
  const std::string_view addresses[] = {
      "webshell://localhost",
      "webshell://localhost/",
      "webshell://localhost/index.html",
      "webshell://localhost/index",
      "webshell://localhost/index%2Ehtml/",
      "webshell://localhost/assets/app.js?v=3#top",
      "webshell://localhost/docs",
      "webshell://localhost/no/such/file.css",
      "webshell://localhost/%C3%A9t%C3%A9%FF%",
      "http://localhost:3000/",
      longPath,
  };
  for (auto address : addresses) {
    const long before = allocations.load();
    const SchemeResponse r = resolveAssetRequest(table, root, address);
    const long used = allocations.load() - before;
    EXPECT_EQ(r.status, 200) << address.substr(0, 60);
    EXPECT_EQ(used, 0) << address.substr(0, 60);
  }
}

TEST(ResolutionAllocations, TheCounterSeesAnAllocation) {
  const long before = allocations.load();
  void* p = ::operator new(64);  // a call, which no compiler may leave out
  EXPECT_EQ(allocations.load() - before, 1);
  ::operator delete(p);
}

}  // namespace
}  // namespace webshell
