// Compiled, not run: a group declaration builds only when every operation it
// lists has a handler.

#include "webshell/groups.hpp"

namespace webshell {

struct ProbeParts {};

GroupDeclaration<ProbeParts> probeGroup() {
  return {.name = "probe",
          .operations = {
              {"served", Grant::ByDefault,
               [](const ProbeParts&, const Call&) -> Result<nlohmann::json> { return nlohmann::json(nullptr); }},
#if defined(WEBSHELL_PROBE_NO_HANDLER)
              {"unserved", Grant::ByDefault},
#endif
          }};
}

}  // namespace webshell
