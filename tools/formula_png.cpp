// Renders capability formulas the way the page shows them into a PNG, for
// looking at: a window-less ImGui frame with the built-in fonts, its draw
// lists rasterised on the CPU (bilinear texture sampling, as the GPU does
// without mipmaps).
//
//   formula-png OUT.png WIDTH [SCALE] ITEM...
//
// Each ITEM is a capability key (its formula and its condition lines) or a
// formula tree as JSON text. WIDTH is the column width in points, SCALE the
// pixels per point (default 2).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <imgui.h>
#include <stb_image_write.h>

#include "assets/model_data.hpp"
#include "desktop/data/catalogue.hpp"
#include "desktop/math/formula_fonts.hpp"
#include "desktop/math/formula_tree.hpp"
#include "desktop/math/formula_view.hpp"

namespace {

using namespace merido;

// Pixels are stored row by row with three floats per pixel; main starts every value at 1.0 (white)
// and each triangle is blended over what is already there.
struct Image {
  int width, height;
  std::vector<float> rgb;  // linear in the sense of plain blending, 0..1
};

// The font atlas as one alpha byte per texel, as GetTexDataAsAlpha8 gives it.
struct Texture {
  const unsigned char* alpha;
  int width, height;
  float sample(float u, float v) const {
    // The 0.5 shift puts texel centres at half-integers, so sampling at a centre returns that
    // texel alone. With width 4 and u = 0.5: x = 1.5, x0 = 1, fx = 0.5, and texels 1 and 2 are
    // mixed equally.
    const float x = u * static_cast<float>(width) - 0.5f, y = v * static_cast<float>(height) - 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // Neighbours past the border are clamped to the edge texel rather than wrapped.
    const auto at = [&](int xi, int yi) {
      xi = std::clamp(xi, 0, width - 1);
      yi = std::clamp(yi, 0, height - 1);
      return static_cast<float>(alpha[yi * width + xi]) / 255.0f;
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
  }
};

// Fills one triangle, pixel centres inside it (either winding), clipped.
void fill_triangle(Image& image, const Texture& tex, const ImDrawVert* v[3], const ImVec4& clip, float scale) {
  // Vertex positions are in points; scaling turns them into image pixels.
  float px[3], py[3];
  for (int i = 0; i < 3; ++i) {
    px[i] = v[i]->pos.x * scale;
    py[i] = v[i]->pos.y * scale;
  }
  // Twice the signed area. Its sign follows the winding, and dividing the edge functions by it
  // makes all three weights non-negative inside for either winding. Degenerate triangles would
  // divide by zero, so they are dropped.
  const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
  if (area == 0.0f) return;
  // The pixel box is the triangle's bounds intersected with the image and the command's clip
  // rectangle (x, y = top-left, z, w = bottom-right, in points). The -1 on the maxima makes the
  // clip's far edges exclusive.
  const int x_min = std::max({0, static_cast<int>(std::floor(std::min({px[0], px[1], px[2]}))),
                              static_cast<int>(std::floor(clip.x * scale))});
  const int x_max = std::min({image.width - 1, static_cast<int>(std::ceil(std::max({px[0], px[1], px[2]}))),
                              static_cast<int>(std::ceil(clip.z * scale)) - 1});
  const int y_min = std::max({0, static_cast<int>(std::floor(std::min({py[0], py[1], py[2]}))),
                              static_cast<int>(std::floor(clip.y * scale))});
  const int y_max = std::min({image.height - 1, static_cast<int>(std::ceil(std::max({py[0], py[1], py[2]}))),
                              static_cast<int>(std::ceil(clip.w * scale)) - 1});
  for (int y = y_min; y <= y_max; ++y) {
    for (int x = x_min; x <= x_max; ++x) {
      const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
      float w[3];
      for (int i = 0; i < 3; ++i) {
        const int a = (i + 1) % 3, b = (i + 2) % 3;
        // The weight of vertex i is the edge function of the opposite edge (a, b) over the area,
        // so the three weights sum to 1 and interpolate colour and uv.
        w[i] = ((px[b] - px[a]) * (cy - py[a]) - (cx - px[a]) * (py[b] - py[a])) / area;
      }
      // A weight of exactly zero still counts as inside, so pixels on an edge shared by two
      // triangles are blended by both.
      if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
      float r = 0, g = 0, bl = 0, al = 0, u = 0, tv = 0;
      for (int i = 0; i < 3; ++i) {
        const ImU32 c = v[i]->col;
        r += w[i] * static_cast<float>((c >> IM_COL32_R_SHIFT) & 0xff) / 255.0f;
        g += w[i] * static_cast<float>((c >> IM_COL32_G_SHIFT) & 0xff) / 255.0f;
        bl += w[i] * static_cast<float>((c >> IM_COL32_B_SHIFT) & 0xff) / 255.0f;
        al += w[i] * static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xff) / 255.0f;
        u += w[i] * v[i]->uv.x;
        tv += w[i] * v[i]->uv.y;
      }
      // Coverage is the interpolated vertex alpha times the atlas alpha at the interpolated uv.
      const float a = al * tex.sample(u, tv);
      float* dst = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      // Source-over blending onto the opaque background; no destination alpha is kept.
      dst[0] = dst[0] * (1 - a) + r * a;
      dst[1] = dst[1] * (1 - a) + g * a;
      dst[2] = dst[2] * (1 - a) + bl * a;
    }
  }
}

// Each command draws ElemCount indices from IdxOffset as triangles, the indices counted from
// VtxOffset. The command's texture id is not read, so every triangle samples the one font atlas.
void rasterise(Image& image, const ImDrawData& data, const Texture& tex, float scale) {
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // The e + 2 bound skips a trailing group of fewer than three indices.
      for (unsigned int e = 0; e + 2 < cmd.ElemCount; e += 3) {
        const ImDrawVert* v[3];
        for (int k = 0; k < 3; ++k) v[k] = &list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + e) + k])];
        fill_triangle(image, tex, v, cmd.ClipRect, scale);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: formula-png OUT.png WIDTH [SCALE] ITEM...\n");
    return 2;
  }
  const char* out = argv[1];
  const float width = std::strtof(argv[2], nullptr);
  int first = 3;
  float scale = 2.0f;
  // The third argument is a scale only if another argument follows it, it parses to a positive
  // number, and it is not a JSON tree. For "out.png 400 3 sin", the scale is 3 and items start at
  // argv[4]; a key like "sin" parses to 0 and stays an item.
  if (argc > 4 && std::strtof(argv[3], nullptr) > 0.0f && argv[3][0] != '[') {
    scale = std::strtof(argv[3], nullptr);
    first = 4;
  }

  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  const TextSize sizes[] = {{FontFamily::Proportional, 14.5f}, {FontFamily::Bold, 15.0f}};
  Result<FontFamilies, ErrorText> installed = install_fonts(*io.Fonts, sizes, scale);
  if (installed.is_error()) {
    std::fprintf(stderr, "%s\n", installed.error().text.c_str());
    return 1;
  }
  const FontFamilies& fonts = installed.value();
  unsigned char* alpha = nullptr;
  int tw = 0, th = 0;
  // Read after install_fonts so the atlas holds the installed fonts. The pixels belong to ImGui's
  // atlas and stay valid until DestroyContext.
  io.Fonts->GetTexDataAsAlpha8(&alpha, &tw, &th);
  const Texture tex{alpha, tw, th};

  const ModelDescriptor descriptor = descriptor_or_empty(geometry_descriptor_text());
  const ImU32 text = IM_COL32(0x1f, 0x1d, 0x24, 0xff), accent = IM_COL32(0xe0, 0x30, 0x6f, 0xff);
  // All trees are parsed before any drawing, so a malformed one exits with status 2. The drawing
  // loop consumes them in the same argument order through next_tree.
  std::vector<JsonValue> trees;
  for (int i = first; i < argc; ++i) {
    if (argv[i][0] != '[') continue;
    Result<JsonValue, ErrorText> parsed = json_parse(argv[i]);
    if (parsed.is_error()) {
      std::fprintf(stderr, "%s: %s\n", argv[i], parsed.error().text.c_str());
      return 2;
    }
    trees.push_back(parsed.release_value());
  }

  float content_height = 0.0f;
  // The first pass lays everything out in a 4000-point-tall display only to measure the content
  // height. The second pass sizes the display to fit, and only its draw data, the last Render, is
  // rasterised.
  for (int pass = 0; pass < 2; ++pass) {
    // The extra 24 points are the 12-point window padding on both sides.
    io.DisplaySize = ImVec2(width + 24.0f, pass == 0 ? 4000.0f : content_height + 24.0f);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0xf7, 0xf6, 0xf3, 0xff));
    ImGui::PushStyleColor(ImGuiCol_Text, text);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 12));
    ImGui::Begin("formulas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushFont(fonts.font(FontFamily::Proportional, 14.5f));
    std::size_t next_tree = 0;
    for (int i = first; i < argc; ++i) {
      if (argv[i][0] == '[') {
        CapData page;
        page.math = trees[next_tree++];
        formula_widget(fonts, page, text);
        ImGui::Separator();
        continue;
      }
      const CapData* cap = find_cap(descriptor, argv[i]);
      // Keys not found in the descriptor are skipped without a message.
      if (cap == nullptr) continue;
      ImGui::PushFont(fonts.font(FontFamily::Bold, 15.0f));
      ImGui::TextUnformatted(argv[i]);
      ImGui::PopFont();
      formula_widget(fonts, *cap, text);
      for (std::size_t c = 0; c < cap->conditions.size(); ++c) {
        const JsonValue* tree = nullptr;
        // A condition gets its tree only when one exists at the same index and check_formula
        // accepts it. Otherwise null is passed along with the condition's text.
        if (c < cap->cond_math.size() && cap->cond_math[c] && !check_formula(*cap->cond_math[c]).is_error()) {
          tree = &*cap->cond_math[c];
        }
        formula_frame(fonts, text, accent, tree, cap->conditions[c]);
      }
      ImGui::Separator();
    }
    // The cursor position after the last item, in points, measured from the window top and so
    // including the top padding.
    content_height = ImGui::GetCursorPosY();
    ImGui::PopFont();
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    ImGui::Render();
  }

  // Pixel size is the display size in points times the scale, rounded up.
  Image image{static_cast<int>(std::ceil(io.DisplaySize.x * scale)), static_cast<int>(std::ceil(io.DisplaySize.y * scale)), {}};
  image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 1.0f);
  rasterise(image, *ImGui::GetDrawData(), tex, scale);
  std::vector<unsigned char> bytes(image.rgb.size());
  // Blended values are clamped to 0..1 and rounded to bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(std::lround(std::clamp(image.rgb[i], 0.0f, 1.0f) * 255.0f));
  const int ok = stbi_write_png(out, image.width, image.height, 3, bytes.data(), image.width * 3);
  ImGui::DestroyContext(context);
  // Exit status 1 when the PNG could not be written.
  return ok ? 0 : 1;
}
