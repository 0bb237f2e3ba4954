// The resource and image groups: what pages hold by number, and the images
// among it.

#include <string>
#include <vector>

#include "core/groups/builtin_groups.hpp"
#include "core/state/resources.hpp"

namespace webshell {
namespace {

using nlohmann::json;

// Only an unsigned JSON integer passes: 3 does, while -3, 3.0 and "3" get the same answer as an
// absent "rid".
Result<std::uint64_t> resourceId(const Call& call) {
  return requiredArgument<std::uint64_t>(call, "rid", "\"rid\" must be a resource number");
}

// Both image operations look their image up here, so they fail with the same texts. A number the
// table gives no image for is answered as "is not an image", with no separate text for a number
// that is not in the table.
Result<RgbaImage> imageOf(const ResourceParts& p, const Call& call) {
  auto id = resourceId(call);
  if (!id) return id.error();
  auto image = p.resources.image(*id);
  if (!image) return Error{"resource " + std::to_string(*id) + " is not an image"};
  return *image;
}

}  // namespace

GroupDeclaration<ResourceParts> resourceGroup() {
  return {.name = "resources",
          .operations = {{"close", Grant::ByDefault, [](const ResourceParts& p, const Call& call) -> Result<json> {
                            auto id = resourceId(call);
                            if (!id) return id.error();
                            // A false result becomes an error instead of null, so the page learns
                            // that its number closed nothing.
                            if (!p.resources.close(*id)) return Error{"resource " + std::to_string(*id) + " not found"};
                            return json(nullptr);
                          }}}};
}

GroupDeclaration<ResourceParts> imageGroup() {
  return {.name = "image",
          .operations = {{"size", Grant::ByDefault,
                          [](const ResourceParts& p, const Call& call) -> Result<json> {
                            auto image = imageOf(p, call);
                            if (!image) return image.error();
                            return json{{"width", image->width()}, {"height", image->height()}};
                          }},
                         {"rgba", Grant::ByDefault, [](const ResourceParts& p, const Call& call) -> Result<json> {
                            auto image = imageOf(p, call);
                            if (!image) return image.error();
                            // The pixels are copied into a vector of bytes, which becomes a JSON
                            // array with one number per byte, not a binary value. Sixteen bytes of
                            // pixels answer sixteen numbers, so large images make long answers.
                            auto px = image->pixels();
                            return json(std::vector<std::uint8_t>(px.begin(), px.end()));
                          }}}};
}

}  // namespace webshell
