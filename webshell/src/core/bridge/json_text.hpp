#pragma once

// JSON text of the bridge's messages and answers, read and written in one
// pass each. nlohmann's own parser and serializer go character by character
// and keep a copy of every token for their error messages, which makes large
// messages cost several times what carrying them does. The results here are
// exactly nlohmann's: what the reader does not take is left to nlohmann's
// parse, for its verdict and its error, and the writer hands nlohmann the
// few values whose form it does not write itself.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webshell {

// The document, as nlohmann::json::parse would give it; nullopt for text
// that is not JSON, for JSON nested deeper than maxDepth arrays and objects,
// and for the rare JSON that only nlohmann reads (a number beyond a double's
// range, a byte-order mark). Text it takes is well-formed UTF-8 throughout.
std::optional<nlohmann::json> readJson(std::string_view text, int maxDepth = 512);

// value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).
std::string writeJson(const nlohmann::json& value);

}  // namespace webshell
