// Writes the seed inputs that come from the built-in data rather than from the
// end-to-end tables: every formula tree of the descriptor (main formulas and
// condition formulas) for the formula target, and the index and the
// descriptor's records in the positions the catalogue target fills.
//
//   fuzz-seeds DIR     (writes DIR/formula_fuzz/* and DIR/catalogue_fuzz/*)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "assets/model_data.hpp"
#include "engine/base/json.hpp"

namespace {

namespace fs = std::filesystem;

void write_seed(const fs::path& dir, std::size_t& count, std::string_view text) {
  std::ofstream out(dir / ("seed-" + std::to_string(count++)), std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A catalogue seed: the byte that picks the template, then the hole's text.
std::string picked(unsigned char pick, std::string_view hole) {
  std::string seed(1, static_cast<char>(pick));
  seed += hole;
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace merido;
  if (argc != 2) {
    std::fputs("usage: fuzz-seeds DIR\n", stderr);
    return 2;
  }
  const fs::path formula_dir = fs::path(argv[1]) / "formula_fuzz";
  const fs::path catalogue_dir = fs::path(argv[1]) / "catalogue_fuzz";
  fs::create_directories(formula_dir);
  fs::create_directories(catalogue_dir);

  auto descriptor = json_parse(geometry_descriptor_text());
  auto index = json_parse(model_index_text());
  if (descriptor.is_error() || index.is_error()) {
    std::fputs("fuzz-seeds: the built-in data does not read\n", stderr);
    return 1;
  }
  std::size_t formulas = 0, records = 0;
  // The pick bytes follow the order of the catalogue target's templates: 0-6
  // indexes (0 whole, 1 one model in a list, 5 one cap entry), 7-13
  // descriptors (9 one cap record, 13 one explanation).
  write_seed(catalogue_dir, records, picked(0, model_index_text()));
  for (const JsonValue& model : index.value().as_array()) write_seed(catalogue_dir, records, picked(1, json_write(model)));
  if (const JsonValue* caps = descriptor.value().get("caps"); caps != nullptr && caps->is_object()) {
    for (const auto& [key, cap] : caps->as_object()) {
      write_seed(catalogue_dir, records, picked(9, json_write(cap)));
      if (const JsonValue* math = cap.get("math")) write_seed(formula_dir, formulas, json_write(*math));
      if (const JsonValue* conditions = cap.get("cond_math"); conditions != nullptr && conditions->is_array()) {
        for (const JsonValue& tree : conditions->as_array()) {
          if (!tree.is_null()) write_seed(formula_dir, formulas, json_write(tree));
        }
      }
      (void)key;
    }
  }
  if (const JsonValue* explain = descriptor.value().get("explain"); explain != nullptr && explain->is_object()) {
    for (const auto& [key, entry] : explain->as_object()) {
      (void)key;
      write_seed(catalogue_dir, records, picked(13, json_write(entry)));
    }
  }
  std::printf("fuzz-seeds: %zu formula trees, %zu catalogue records\n", formulas, records);
  return 0;
}
