// The application group: the application's own details, and its window
// icon as an image resource.

#include "core/groups/builtin_groups.hpp"
#include "core/state/resources.hpp"

namespace webshell {

using nlohmann::json;

// None of these operations looks at its call's arguments, and all are granted by default. The
// lambdas capture nothing: what they answer comes from the AppParts handed to them with each call.
GroupDeclaration<AppParts> appGroup() {
  return {.name = "app",
          .operations = {
              {"version", Grant::ByDefault,
               [](const AppParts& p, const Call&) -> Result<json> {
                 return json(p.context.packageInfo.version.toString());
               }},
              {"name", Grant::ByDefault,
               [](const AppParts& p, const Call&) -> Result<json> { return json(p.context.packageInfo.name); }},
              {"identifier", Grant::ByDefault,
               [](const AppParts& p, const Call&) -> Result<json> { return json(p.context.appConfig.identifier); }},
              {"default_window_icon", Grant::ByDefault, [](const AppParts& p, const Call&) -> Result<json> {
                 const auto& icon = p.context.defaultWindowIcon;
                 // Having no icon is a valid answer, null, and not an error.
                 if (!icon) return json(nullptr);
                 // The page gets an id in place of the pixels. Each call runs addImage again.
                 return json{{"rid", p.resources.addImage(*icon)}};
               }}}};
}

}  // namespace webshell
