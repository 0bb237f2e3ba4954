// Addresses: whatever parses prints to a text that parses again to the same
// printed form, keeps scheme and host in lower case, and has an origin only
// with an authority.

#include <algorithm>

#include "fuzz_check.hpp"
#include "webshell/url.hpp"

namespace {
bool hasUpper(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto url = webshell::Url::parse(fuzz::text(data, size));
  if (!url) return 0;
  FUZZ_CHECK(!url->scheme.empty());
  FUZZ_CHECK(!hasUpper(url->scheme) && !hasUpper(url->host));
  FUZZ_CHECK(url->origin().empty() != url->hasAuthority);

  const std::string printed = url->toString();
  auto again = webshell::Url::parse(printed);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again->toString() == printed);
  FUZZ_CHECK(again->origin() == url->origin());
  FUZZ_CHECK(again->query == url->query && again->fragment == url->fragment);
  return 0;
}
