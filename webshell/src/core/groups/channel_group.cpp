// The channel group. The bridge collects channels before any group is asked
// (bridge.hpp), so this is only reached by a caller that invokes the group
// itself.

#include "core/groups/builtin_groups.hpp"
#include "core/state/channels.hpp"

namespace webshell {

using nlohmann::json;

GroupDeclaration<ChannelParts> channelGroup() {
  return {.name = "channel",
          .operations = {{"fetch", Grant::ByDefault, [](const ChannelParts& p, const Call& call) -> Result<json> {
                            auto id = requiredArgument<std::uint64_t>(call, "id", "\"id\" must be a channel number");
                            if (!id) return id.error();
                            Result<json> out = json(nullptr);
                            // Without waiting, the answer comes before fetch returns.
                            p.channels.fetch(*id, call.invocation.webviewLabel, false,
                                             [&out](Result<json> r) { out = std::move(r); });
                            return out;
                          }}}};
}

}  // namespace webshell
