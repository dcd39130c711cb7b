// The engine's capability search over the geometry model, in a translation
// unit of its own: the search's word tables and the catalogue both declare a
// `TextHash`, so the two headers cannot meet in one file.
#include "desktop/app/search_seam.hpp"
#include "engine/search/search.hpp"
#include "geometry/frame/model.hpp"

namespace merido {

std::string engine_search(std::string_view text, std::size_t limit) {
  return search_capabilities(geometry_model(), text, limit);
}

}  // namespace merido
