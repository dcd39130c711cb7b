// One frame of the window without a backend: convex_hull open with its worked
// example answered and its figures shown, every panel laid out and the draw
// lists built (ImGui's NewFrame, the frame update, Render). Textures are
// counting handles and jobs run on the calling thread before timing starts.
// Goal: under 2 ms per frame in Release.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include <imgui.h>

#include "desktop/app/frame.hpp"
#include "desktop/ui/app.hpp"
#include "tests/support/fake_textures.hpp"

namespace merido {
namespace {

void BM_WindowFrameConvexHullAnswered(benchmark::State& state) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(1320.0f, 860.0f);
  io.DeltaTime = 1.0f / 60.0f;
  app_test::FakeTextures textures;
  std::vector<std::function<void()>> jobs;
  UiContext ui;
  ui.textures = &textures;
  ui.launch = [&jobs](std::function<void()> body) {
    jobs.push_back(std::move(body));
    return true;
  };
  ui.warm_up = false;
  auto created = create_app(std::string("geometry/convex_hull"), std::nullopt, std::nullopt, ui);
  if (created.is_error()) {
    state.SkipWithError("the fonts could not be installed");
    ImGui::DestroyContext(context);
    return;
  }
  std::unique_ptr<App> app = created.release_value();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  for (auto& job : jobs) job();
  const FrameKeys keys;
  // The answer is drained in the first frame; the next few settle the layout.
  for (int i = 0; i < 4; ++i) {
    ImGui::NewFrame();
    frame_update(*app, ui, keys);
    ImGui::Render();
  }
  const CapabilityPage* page = capability_page(*app);
  if (page == nullptr || !page->answer || !page->answer->solved || page->figures.empty()) {
    state.SkipWithError("convex_hull shows no solved answer with figures");
  } else {
    for (auto _ : state) {
      ImGui::NewFrame();
      frame_update(*app, ui, keys);
      ImGui::Render();
      benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
  }
  app.reset();
  set_kit_fonts(nullptr);
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_WindowFrameConvexHullAnswered)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
