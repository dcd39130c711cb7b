// A texture store without a GPU: it hands out counting handles and records
// the names it was given and how many textures are alive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/ui/ui_kit.hpp"

namespace merido::app_test {

class FakeTextures final : public TextureStore {
 public:
  std::optional<TextureHandle> load(std::string_view name, const FigureRaster&, const TextureOptions&) override {
    names.emplace_back(name);
    live += 1;
    return next++;
  }
  void release(TextureHandle) override { live -= 1; }

  std::vector<std::string> names;
  int live = 0;
  TextureHandle next = 1;
};

}  // namespace merido::app_test
