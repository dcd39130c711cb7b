#include "desktop/app/shell.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <SDL2/SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image.h>

namespace merido {

namespace {

// The OpenGL 1.1 calls used here (glext.h declares no pointer types for them).
using GlGenTextures = void (*)(GLsizei, GLuint*);
using GlBindTexture = void (*)(GLenum, GLuint);
using GlTexParameteri = void (*)(GLenum, GLenum, GLint);
using GlTexImage2D = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
using GlPixelStorei = void (*)(GLenum, GLint);
using GlDeleteTextures = void (*)(GLsizei, const GLuint*);
using GlViewport = void (*)(GLint, GLint, GLsizei, GLsizei);
using GlClearColor = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
using GlClear = void (*)(GLbitfield);

template <class F>
F gl_function(const char* name) {
  return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

bool is_enter(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2; }

// Textures in the window's OpenGL context, through the functions SDL loads.
class GlTextureStore final : public TextureStore {
 public:
  GlTextureStore() {
    gen_ = gl_function<GlGenTextures>("glGenTextures");
    bind_ = gl_function<GlBindTexture>("glBindTexture");
    param_ = gl_function<GlTexParameteri>("glTexParameteri");
    image_ = gl_function<GlTexImage2D>("glTexImage2D");
    store_ = gl_function<GlPixelStorei>("glPixelStorei");
    delete_ = gl_function<GlDeleteTextures>("glDeleteTextures");
  }

  std::optional<TextureHandle> load(std::string_view, const FigureRaster& raster,
                                    const TextureOptions& options) override {
    if (!gen_ || !bind_ || !param_ || !image_ || !store_ || raster.width == 0 || raster.height == 0 ||
        raster.pixels.size() < std::size_t{raster.width} * raster.height * 4) {
      return std::nullopt;
    }
    // OpenGL blends premultiplied colours here as ImGui's backend does:
    // straight alpha, so the unmultiplied bytes go in as they are.
    GLuint id = 0;
    gen_(1, &id);
    bind_(GL_TEXTURE_2D, id);
    const GLint filter = options.linear_filter ? GL_LINEAR : GL_NEAREST;
    param_(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    param_(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const GLint wrap = options.clamp_edges ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    param_(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    param_(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    store_(GL_UNPACK_ROW_LENGTH, 0);
    store_(GL_UNPACK_ALIGNMENT, 4);
    image_(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(raster.width), static_cast<GLsizei>(raster.height), 0,
           GL_RGBA, GL_UNSIGNED_BYTE, raster.pixels.data());
    return TextureHandle{id};
  }

  void release(TextureHandle handle) override {
    if (!delete_) return;
    const GLuint id = static_cast<GLuint>(handle);
    delete_(1, &id);
  }

 private:
  GlGenTextures gen_;
  GlBindTexture bind_;
  GlTexParameteri param_;
  GlTexImage2D image_;
  GlPixelStorei store_;
  GlDeleteTextures delete_;
};

// The three calls of the frame itself, loaded like the others so that the
// program needs no OpenGL library at link time.
struct GlFrame {
  GlViewport viewport = gl_function<GlViewport>("glViewport");
  GlClearColor clear_color = gl_function<GlClearColor>("glClearColor");
  GlClear clear = gl_function<GlClear>("glClear");
};

// X11 first, then Wayland, unless the environment names a driver.
bool init_video(std::string& error) {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    error = SDL_GetError();
    return false;
  }
  for (const char* driver : {"x11", "wayland"}) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    error = SDL_GetError();
    SDL_Quit();
  }
  return false;
}

void set_icon(SDL_Window* window, std::span<const unsigned char> png) {
  if (png.empty()) return;
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels =
      stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, STBI_rgb_alpha);
  if (pixels == nullptr) return;  // the window goes without an icon
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface != nullptr) {
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
  }
  stbi_image_free(pixels);
}

// Runs its step when it goes out of scope, unless kept: what the window made
// is released in the reverse order of its making when a later step fails.
class Undo {
 public:
  explicit Undo(std::function<void()> step) : step_(std::move(step)) {}
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  ~Undo() {
    if (step_) step_();
  }
  void keep() { step_ = nullptr; }

 private:
  std::function<void()> step_;
};

// The font atlas built by `WindowOptions::install_fonts`, on a thread while
// the window comes up, or on the calling thread when no thread can start.
class FontBuild {
 public:
  explicit FontBuild(const WindowOptions& options) : install_(options.install_fonts) {
    if (!install_) return;
    atlas_ = std::make_unique<ImFontAtlas>();
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      run();
    }
  }
  FontBuild(const FontBuild&) = delete;
  FontBuild& operator=(const FontBuild&) = delete;
  ~FontBuild() { wait(); }

  bool wanted() const { return static_cast<bool>(install_); }

  // Waits for the build; its families, or the error.
  Result<FontFamilies, ErrorText> take() {
    wait();
    if (!result_) return ErrorText{"the font atlas could not be built"};
    Result<FontFamilies, ErrorText> result = std::move(*result_);
    result_.reset();
    return result;
  }

  ImFontAtlas* atlas() { return atlas_.get(); }

 private:
  void run() {
    result_ = install_(*atlas_);
    // The backend uploads the atlas as RGBA; converting it here spares the
    // first frame that work (the atlas keeps the pixels it made).
    if (result_->has_value()) {
      unsigned char* pixels = nullptr;
      int width = 0, height = 0;
      atlas_->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
  }

  void wait() {
    if (thread_.joinable()) thread_.join();
  }

  std::function<Result<FontFamilies, ErrorText>(ImFontAtlas&)> install_;
  std::unique_ptr<ImFontAtlas> atlas_;  // the ImGui context only borrows it
  std::optional<Result<FontFamilies, ErrorText>> result_;
  std::thread thread_;
};

}  // namespace

bool is_modifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT: case SDLK_RSHIFT:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
      return true;
    default:
      return false;
  }
}

SDL_Rect opening_rect(const WindowOptions& options, const SDL_Rect& usable) {
  SDL_Rect rect;
  rect.w = std::max(std::min(options.width, usable.w), options.min_width);
  rect.h = std::max(std::min(options.height, usable.h), options.min_height);
  rect.x = usable.x + std::max((usable.w - rect.w) / 2, 0);
  rect.y = usable.y + std::max((usable.h - rect.h) / 2, 0);
  return rect;
}

KeyBatch sort_key_events(std::span<const SDL_Event> events) {
  KeyBatch batch;
  std::set<SDL_Scancode> pressed;
  bool key_taken = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const SDL_Event& event = events[i];
    if (event.type == SDL_KEYDOWN) {
      const SDL_Keysym& key = event.key.keysym;
      // One key press a frame: ImGui 1.86 sees only which keys are down, so a
      // second press would lose its order against the first (Ctrl+A, then
      // Backspace). It and everything after it wait for the next frame.
      if (!is_modifier(key.sym)) {
        if (key_taken) {
          batch.deferred.insert(batch.deferred.end(), events.begin() + static_cast<std::ptrdiff_t>(i), events.end());
          break;
        }
        key_taken = true;
      }
      const bool ctrl = (key.mod & KMOD_CTRL) != 0;
      const bool repeat = event.key.repeat != 0;
      pressed.insert(key.scancode);
      if (ctrl && key.sym == SDLK_k) {
        if (!repeat) batch.keys.ctrl_k = true;
        continue;  // consumed: no widget sees it
      }
      if (ctrl && is_enter(key.sym)) {
        if (!repeat) batch.keys.ctrl_enter = true;
        continue;
      }
      if (key.sym == SDLK_TAB && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0) {
        batch.keys.tab = (key.mod & KMOD_SHIFT) != 0 ? -1 : 1;
        continue;  // the frame moves the focus across the panels
      }
      if (is_enter(key.sym) && !repeat) batch.keys.enter += 1;
      if (key.sym == SDLK_UP) batch.keys.up += 1;
      if (key.sym == SDLK_DOWN) batch.keys.down += 1;
      if (key.sym == SDLK_ESCAPE && !repeat) batch.keys.escape = true;
      if (key.sym == SDLK_SPACE && !repeat && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0) {
        batch.keys.space += 1;
      }
      if (key.sym == SDLK_PAGEUP) batch.keys.page_up += 1;
      if (key.sym == SDLK_PAGEDOWN) batch.keys.page_down += 1;
      if (key.sym == SDLK_HOME) batch.keys.home = true;
      if (key.sym == SDLK_END) batch.keys.end = true;
    } else if (event.type == SDL_KEYUP && (key_taken || pressed.count(event.key.keysym.scancode) != 0)) {
      batch.deferred.push_back(event);
      continue;
    }
    batch.for_imgui.push_back(event);
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) batch.modifiers = event.key.keysym.mod;
  }
  return batch;
}

std::optional<std::string> run_shell(const WindowOptions& options, const Creator& creator) {
  // Nothing written: no shader cache; the window class names the program.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  setenv("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str(), 1);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.app_id.c_str(), 1);
  // The fonts need no display: their thread starts before the video driver.
  FontBuild font_build(options);
  std::string error;
  if (!init_video(error)) return error;
  Undo quit_video([] { SDL_Quit(); });
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The first display's usable area decides the size and place; without it
  // the window opens at its own size, centred.
  SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), options.width,
                 options.height};
  if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    place = opening_rect(options, usable);
  }
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), place.x, place.y, place.w, place.h,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (window == nullptr) return std::string(SDL_GetError());
  Undo destroy_window([window] { SDL_DestroyWindow(window); });
  SDL_SetWindowMinimumSize(window, options.min_width, options.min_height);
  set_icon(window, options.icon_png);
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (gl == nullptr) return std::string(SDL_GetError());
  Undo delete_gl([gl] { SDL_GL_DeleteContext(gl); });
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(1);

  std::optional<Result<FontFamilies, ErrorText>> fonts;
  if (font_build.wanted()) fonts = font_build.take();
  if (fonts && fonts->is_error()) return fonts->release_error().text;

  IMGUI_CHECKVERSION();
  ImGui::CreateContext(fonts ? font_build.atlas() : nullptr);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 130");
  Undo shut_imgui([] {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
  });

  const Uint32 repaint_event = SDL_RegisterEvents(1);
  GlTextureStore textures;
  const GlFrame gl_frame;
  UiContext ui;
  if (fonts) {
    ui.fonts = fonts->release_value();
    ui.fonts_installed = true;
  }
  ui.textures = &textures;
  ui.repaint = [repaint_event] {
    SDL_Event event{};
    event.type = repaint_event;
    SDL_PushEvent(&event);
  };
  Result<FrameFn, ErrorText> created = creator(ui);
  if (created.is_error()) return created.release_error().text;
  FrameFn frame = created.release_value();

  std::vector<SDL_Event> deferred;
  int frames_left = 3;  // a few frames after every event settle the layout
  bool animating = false;
  bool running = true;
  bool shown = false;
  while (running) {
    std::vector<SDL_Event> events = std::move(deferred);
    deferred.clear();
    SDL_Event event;
    if (events.empty() && frames_left <= 0 && !animating) {
      if (SDL_WaitEventTimeout(&event, 500) != 0) events.push_back(event);
    }
    while (SDL_PollEvent(&event) != 0) events.push_back(event);
    if (!events.empty()) frames_left = 3;
    KeyBatch batch = sort_key_events(events);
    deferred = std::move(batch.deferred);
    for (const SDL_Event& e : batch.for_imgui) {
      if (e.type == SDL_QUIT ||
          (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
           e.window.windowID == SDL_GetWindowID(window))) {
        running = false;
      }
      if (e.type != repaint_event) ImGui_ImplSDL2_ProcessEvent(&e);
    }
    if (!running) break;
    if (frames_left <= 0 && !animating && events.empty()) continue;
    frames_left -= 1;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The backend reads the modifiers as SDL holds them once the whole batch
    // is pumped (a chord may be over by then); the batch's own are the ones
    // its keys were pressed with.
    if (const std::optional<Uint16> mod = batch.modifiers) {
      io.KeyCtrl = (*mod & KMOD_CTRL) != 0;
      io.KeyShift = (*mod & KMOD_SHIFT) != 0;
      io.KeyAlt = (*mod & KMOD_ALT) != 0;
      io.KeySuper = (*mod & KMOD_GUI) != 0;
    }
    ImGui::NewFrame();
    animating = frame(batch.keys);
    ImGui::Render();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (gl_frame.viewport && gl_frame.clear_color && gl_frame.clear) {
      gl_frame.viewport(0, 0, w, h);
      gl_frame.clear_color(0.0f, 0.0f, 0.0f, 1.0f);
      gl_frame.clear(GL_COLOR_BUFFER_BIT);
    }
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
    if (!shown) {
      // The first frame did the one-time work (the atlas upload, the shaders'
      // compilation); the next ones (two are still due, and showing brings
      // events that ask for more) are drawn into the shown window at once.
      SDL_ShowWindow(window);
      shown = true;
    }
  }
  // On return the frame function, and with it the App, is destroyed: the App's
  // textures are freed through the store, declared before it, while the GL
  // context is still current. The window, its contexts and the video are left
  // as they are, since the caller exits without running static destructors
  // while detached jobs may still be running; such a job holds nothing of the
  // App (a result it sends now is dropped, and its repaint event goes to the
  // video that is still up).
  shut_imgui.keep();
  delete_gl.keep();
  destroy_window.keep();
  quit_video.keep();
  return std::nullopt;
}

}  // namespace merido
