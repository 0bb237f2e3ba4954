// Version text: any accepted text is already in its one written form, so
// printing a parsed version gives back the very text.

#include "fuzz_check.hpp"
#include "webshell/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const auto text = fuzz::text(data, size);
  auto v = webshell::SemVer::parse(text);
  if (!v) {
    FUZZ_CHECK(!v.error().message.empty());
    return 0;
  }
  FUZZ_CHECK(v->toString() == text);
  auto again = webshell::SemVer::parse(v->toString());
  FUZZ_CHECK(again.ok() && *again == *v);
  FUZZ_CHECK(v->toString().starts_with(v->shortString()));
  return 0;
}
