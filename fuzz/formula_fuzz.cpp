// Any text as a formula tree: the tree check gives success or a message, and a
// tree that passes is laid out with the built-in fonts as the page and the
// self-test lay it out, never a crash, a hang or a sanitizer report. Layout
// relies on the check, so a tree that passes and still lays out to nothing
// finite is a finding.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/math/formula_fonts.hpp"
#include "desktop/math/formula_tree.hpp"
#include "desktop/math/formula_view.hpp"
#include "engine/base/json.hpp"

namespace {

// The fonts of a window-less context, built once for the whole run.
const merido::FontFamilies* fonts = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  auto installed = merido::install_fonts(*io.Fonts, {});
  if (installed.is_error()) {
    std::fprintf(stderr, "the built-in fonts do not install: %s\n", installed.error().text.c_str());
    std::abort();
  }
  fonts = new merido::FontFamilies(installed.release_value());
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = merido::json_parse(text);
  if (parsed.is_error()) return 0;
  const merido::JsonValue& tree = parsed.value();
  const bool passes = !merido::check_formula(tree).is_error();
  for (const float em : {20.0f, 13.0f}) {
    auto laid_out = merido::typeset_check(*fonts, tree, em);
    // The typeset check repeats the tree check first, so the two agree on
    // every tree; past the check only a degenerate extent may fail.
    if (passes == laid_out.is_error() && !(passes && laid_out.error().text.starts_with("empty or not finite"))) {
      std::fprintf(stderr, "the tree check and the typeset check disagree on %.*s\n", static_cast<int>(size),
                   text.data());
      std::abort();
    }
  }
  return 0;
}
