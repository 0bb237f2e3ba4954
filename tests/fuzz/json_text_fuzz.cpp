// The bridge's one-pass JSON reader and writer against nlohmann's own: the
// reader takes only what nlohmann takes and gives the same value, and the
// writer's text is nlohmann's dump.

#include "core/bridge/json_text.hpp"
#include "fuzz_check.hpp"
#include "json_same.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = fuzz::text(data, size);
  auto ours = webshell::readJson(text);
  nlohmann::json theirs = nlohmann::json::parse(text, nullptr, false);
  if (ours) {
    FUZZ_CHECK(!theirs.is_discarded());
    FUZZ_CHECK(testing_json::same(*ours, theirs));
  }
  if (!theirs.is_discarded()) {
    FUZZ_CHECK(webshell::writeJson(theirs) == theirs.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  // Text as a string value: every byte sequence, UTF-8 or not.
  const nlohmann::json raw = std::string(text);
  FUZZ_CHECK(webshell::writeJson(raw) == raw.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return 0;
}
