// Time per private-scheme request: the core resolver over the program's own
// compiled-in table, for the addresses a page asks for and for the misses
// that fall back to the page. Allocations per request are counted too (a
// counting operator new); they should be zero.
//
//   build-release/bench/resolve [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "context/app_context.hpp"
#include "webshell/assets.hpp"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Out of line, so that the compiler cannot see malloc() and free() through
// them and take the pairs for mismatched.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The root the application serves its content under.
const webshell::SchemeRoot kRoot{.scheme = "webshell", .host = "localhost", .origin = "webshell://localhost"};

void resolve(benchmark::State& state, const char* address) {
  const auto& table = ferroglen::webAssetTable();
  const long before = allocations.load();
  for (auto _ : state) {
    auto response = webshell::resolveAssetRequest(table, kRoot, address);
    benchmark::DoNotOptimize(response);
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(resolve, root, "webshell://localhost");
BENCHMARK_CAPTURE(resolve, page, "webshell://localhost/index.html");
BENCHMARK_CAPTURE(resolve, page_without_suffix, "webshell://localhost/index");
BENCHMARK_CAPTURE(resolve, escaped_with_query, "webshell://localhost/index%2Ehtml/?v=1#top");
BENCHMARK_CAPTURE(resolve, miss_falls_back, "webshell://localhost/assets/js/app.bundle.js");

}  // namespace

BENCHMARK_MAIN();
