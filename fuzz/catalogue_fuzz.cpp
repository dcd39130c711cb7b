// Any text as the index of models or as the model descriptor, whole and in
// every position of a record: the readers give a value or a message of the
// form "{} at line {} column {}", never a crash or a sanitizer report; a
// descriptor that reads is turned into the capability forms of the geometry
// model, as a page builds them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/data/catalogue.hpp"
#include "desktop/data/forms.hpp"
#include "geometry/model/model.hpp"
#include "fuzz/template_fill.hpp"

namespace {

// Texts with one hole ('@') where the fuzzed text goes. The first half are
// indexes, the second half descriptors.
constexpr std::string_view kIndexTemplates[] = {
    R"(@)",
    R"([@])",
    R"([{"id": "geometry", "display": @, "field": "f", "summary": "s", "version": "1", "topics": []}])",
    R"([{"id": "geometry", "display": "G", "field": "f", "summary": "s", "version": "1", "topics": @}])",
    R"([{"id": "geometry", "display": "G", "field": "f", "summary": "s", "version": "1", "topics": [@]}])",
    R"([{"id": "geometry", "display": "G", "field": "f", "summary": "s", "version": "1",
        "topics": [{"name": "t", "caps": [@]}]}])",
    R"([["geometry", "G", "f", "s", "1", [["t", [@]]]]])",
};
constexpr std::string_view kDescriptorTemplates[] = {
    R"(@)",
    R"({"id": "geometry", "dist": "d", "display": "G", "version": "1", "caps": @, "explain": {}})",
    R"({"id": "geometry", "dist": "d", "display": "G", "version": "1", "caps": {"circle_measures": @},
        "explain": {}})",
    R"({"id": "geometry", "dist": "d", "display": "G", "version": "1", "caps": {"convex_hull": {"name": "n",
        "kind": "procedure", "purpose": "p", "eq": @, "conditions": @, "outputs": @, "question": "q",
        "math": @, "example": @}}, "explain": {}})",
    R"({"id": "geometry", "dist": "d", "display": "G", "version": "1", "caps": {"circle_measures": {"name": "n",
        "kind": "procedure", "purpose": "p", "eq": [], "conditions": [], "outputs": [], "question": "q",
        "example": {"radius": @}, "target": @}}, "explain": {}})",
    R"({"id": "geometry", "dist": "d", "display": "G", "version": "1", "caps": {}, "explain": @})",
    R"({"id": "geometry", "dist": "d", "display": "G", "version": "1", "caps": {},
        "explain": {"circle_measures": @}})",
};

using merido::fuzz::fill;

void require_position_message(const std::string& message, const std::string& text) {
  if (message.find(" at line ") == std::string::npos || message.find(" column ") == std::string::npos) {
    std::fprintf(stderr, "the message \"%s\" names no position, for %s\n", message.c_str(), text.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::size_t kIndexCount = std::size(kIndexTemplates);
  const std::size_t pick = data[0] % (kIndexCount + std::size(kDescriptorTemplates));
  const std::string_view hole(reinterpret_cast<const char*>(data + 1), size - 1);
  if (pick < kIndexCount) {
    const std::string text = fill(kIndexTemplates[pick], hole);
    auto index = merido::read_index(text);
    if (index.is_error()) {
      require_position_message(index.error().text, text);
    } else {
      for (const merido::IndexModel& model : index.value()) {
        for (const merido::IndexTopic& topic : model.topics) {
          for (const merido::CapEntry& cap : topic.caps) (void)merido::find_index_capability(model, cap.key);
        }
      }
    }
    return 0;
  }
  const std::string text = fill(kDescriptorTemplates[pick - kIndexCount], hole);
  auto descriptor = merido::read_model_descriptor(text);
  if (descriptor.is_error()) {
    require_position_message(descriptor.error().text, text);
    return 0;
  }
  const merido::EngineModel& model = merido::geometry_model();
  for (const auto& [key, cap] : descriptor.value().caps) {
    (void)cap;
    (void)merido::capability_form(model, descriptor.value(), "geometry", key);
  }
  return 0;
}
