#pragma once

// Whether two JSON values are the same value of the same types throughout:
// nlohmann's == takes 1 and 1.0, or an unsigned and a signed 5, for equal.

#include <nlohmann/json.hpp>

namespace testing_json {

inline bool same(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !same(*x, *y)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_number_float()) {
    // The same bits: NaN cannot come out of JSON text, and -0.0 must stay itself.
    return a.dump() == b.dump();
  }
  return a == b;
}

}  // namespace testing_json
