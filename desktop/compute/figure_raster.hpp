// Figure rasterisation: one figure's SVG document into an RGBA raster, and
// rasters into toolkit textures.
//
// `svg_to_image` first defuses the document for the rasteriser: the numbers of
// geometric attributes are clamped to ±100000 (infinite ones become 0) and
// polylines reaching beyond ±3000 are clipped to a window 4000 units around the
// 520 × 340 view box. For the dark theme it swaps three greys of the style
// sheet and the text colours of values inside bars and on grid cells. Runs of
// underscores in text are stroked in the text's colour, so that they stand
// 1.5 units high (the faces draw them far thinner than their other strokes).
// It then renders with librsvg and cairo at the scale asked, into at
// most 4096 × 4096 pixels, and returns unmultiplied RGBA bytes. Every failure
// is silent and gives no raster.
//
// Text is drawn from the three built-in faces only (DejaVu Sans, Sans Bold,
// Sans Mono): `figure_font_db` builds, once per process and before any text is
// shaped on any thread, a private fontconfig configuration that holds exactly
// those faces and maps the generic families onto them. No system font,
// configuration or cache is read or written. Any thread may render; each call
// has its own document handle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>

namespace merido {

struct FigureRaster {
  std::vector<std::uint8_t> pixels;  // R, G, B, A per pixel, not premultiplied, rows from the top
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct FigureImage {
  std::string slug;
  std::string title;
  std::string caption;
  std::string svg;  // kept for drawing again in the other theme
  std::shared_ptr<const FigureRaster> image;  // none when the SVG does not render
};

// The raster of `svg` at `scale` for the light or the dark theme; none for an
// empty text, a document the reader rejects or one that does not render.
std::optional<FigureRaster> svg_to_image(std::string_view svg, bool dark, float scale);

// The steps before parsing: the attribute rewrite, when `dark` the swaps of
// the colours, and the stroke of the underscores.
std::string prepare_figure_svg(std::string_view svg, bool dark);

// The numbers of an attribute value clamped to ±100000 and written by
// `svg_number_text`; infinite ones "0"; a token that is not a number, or of
// magnitude at most 100000, as it is.
std::string clean_svg_number(std::string_view value);

// `x` with two decimals, then trailing zeros and a trailing point removed:
// 100000, 12.5, 0, -0 (for -0.001).
std::string svg_number_text(double x);

// Path data: absolute M/L data with a coordinate beyond ±3000 clipped to the
// window x −4000…4520, y −4000…4340 ("M0,0" when nothing is left); other
// well-formed M/L data as it is; anything else cleaned number by number.
std::string clip_path_data(std::string_view value);

// Pixel width and height of a document of `width` × `height` at `scale`:
// rounded up, at least 1, at most 4096.
std::pair<std::uint32_t, std::uint32_t> raster_size(double width, double height, float scale);

// Cairo's premultiplied ARGB32 words (native byte order, `stride` bytes a
// row) as unmultiplied R, G, B, A bytes: a pixel of alpha 255 as it is, alpha
// 0 as 0, 0, 0, 0, else each colour c as min(255, c / (a / 255) + 0.5).
std::vector<std::uint8_t> unpremultiplied_rgba(const unsigned char* data, int stride, std::uint32_t width,
                                               std::uint32_t height);

// The font configuration of the figures, built on first use.
struct FigureFontDb {
  FcConfig* config = nullptr;  // null when it could not be built: no figure renders then
};
const FigureFontDb& figure_font_db();

// The family name of every font the figure configuration holds.
std::vector<std::string> figure_font_families();
// The family and style that the figure configuration chooses for a family
// name, "DejaVu Sans Mono/Book" say.
std::string figure_font_match(std::string_view family);

// ---------------------------------------------------------------------------
// Textures.

using TextureHandle = std::uint64_t;

struct TextureOptions {
  bool linear_filter = true;  // for magnification and minification
  bool clamp_edges = true;
  bool mipmaps = false;
};

// What makes textures: OpenGL in the window, a recorder in tests.
class TextureMaker {
 public:
  virtual ~TextureMaker() = default;
  // Loads the unmultiplied RGBA raster as a texture named `name`; none when it
  // cannot.
  virtual std::optional<TextureHandle> load(std::string_view name, const FigureRaster& raster,
                                            const TextureOptions& options) = 0;
};

struct FigureTexture {
  std::optional<TextureHandle> texture;
  FigureImage image;
};

// One texture per image with a raster, named "fig-{slug}", linear, clamped,
// without mipmaps; an image without raster gets none. Same order as given.
std::vector<FigureTexture> figure_textures(TextureMaker& maker, std::vector<FigureImage> images);

}  // namespace merido
