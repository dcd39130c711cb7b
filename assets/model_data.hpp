#pragma once
#include <string_view>
namespace merido {
// The model data assembled from assets/ at build time.
std::string_view geometry_pack_text();
std::string_view geometry_descriptor_text();
std::string_view model_index_text();
}  // namespace merido
