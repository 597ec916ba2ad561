// The window backend. Each key wait shows the console's frame in the window and then
// sleeps in SDL_WaitEvent until a key comes, so an idle program uses no processor time.
// The frame is kept as a texture of the console's own size; the renderer's logical size
// scales it with the aspect kept (letterboxed when the window is resized), and the
// selection mode's 200 rows are stretched to 400 as a 4:3 monitor showed them.
//
// Keys: characters come from text input, so they carry their case and keyboard layout;
// keys without a character (ENTER, ESC, BACKSPACE, TAB, arrows, paging, F1..F10) come
// from key-down events. A character outside CP437 cannot be a key and is dropped.

#define SDL_MAIN_HANDLED
#include "platform/sdl/sdl_frontend.h"

#include <SDL.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/shared_library.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

// The SDL functions the window uses, found in the SDL2 library when the first window
// opens. The program is not linked with SDL, so a run without a window never loads it
// (nor the fifty libraries it brings), and a system without SDL runs all but the window.
#define HYSTREM_SDL_FUNCTIONS(X)                                                       \
  X(InitSubSystem) X(QuitSubSystem) X(GetError) X(SetHint) X(GetCurrentVideoDriver)    \
  X(CreateWindow) X(ShowWindow) X(DestroyWindow) X(GetWindowSize) X(SetWindowSize)     \
  X(CreateRenderer) X(DestroyRenderer) X(SetRenderDrawColor) X(RenderClear)            \
  X(RenderCopy) X(RenderPresent) X(RenderSetLogicalSize) X(CreateTexture)              \
  X(DestroyTexture) X(UpdateTexture) X(StartTextInput) X(StopTextInput) X(WaitEvent)

struct SdlFunctions {
#define HYSTREM_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
  HYSTREM_SDL_FUNCTIONS(HYSTREM_SDL_POINTER)
#undef HYSTREM_SDL_POINTER
};

// SDL2 has had this one library name on Linux since its first release.
static_assert(SDL_MAJOR_VERSION == 2);
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// Loads the library on the first call; a failure is thrown again by the next call.
const SdlFunctions& Sdl() {
  static const SdlFunctions functions = [] {
    try {
      static const SharedLibrary library(kSdlLibrary, "HYSTREM_SDL_LIBRARY",
                                         "cannot open a window");
      SdlFunctions found;
#define HYSTREM_SDL_FIND(name) library.Find("SDL_" #name, found.name);
      HYSTREM_SDL_FUNCTIONS(HYSTREM_SDL_FIND)
#undef HYSTREM_SDL_FIND
      return found;
    } catch (const HystremError& e) {
      throw HystremError("", 0, e.message() + "; only the window needs SDL2: --keys KEYS "
                                              "and --batch run without it");
    }
  }();
  return functions;
}

[[noreturn]] void ThrowSdlError(const std::string& what) {
  throw HystremError("", 0, what + ": " + Sdl().GetError());
}

std::optional<Key> KeyOfKeyDown(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Character(kKeyEnter);
    case SDLK_ESCAPE: return Key::Character(kKeyEscape);
    case SDLK_BACKSPACE: return Key::Character(8);
    case SDLK_TAB: return Key::Character(9);
    case SDLK_UP: return Key::Extended(kKeyUp);
    case SDLK_DOWN: return Key::Extended(kKeyDown);
    case SDLK_LEFT: return Key::Extended(kKeyLeft);
    case SDLK_RIGHT: return Key::Extended(kKeyRight);
    case SDLK_PAGEUP: return Key::Extended(kKeyPageUp);
    case SDLK_PAGEDOWN: return Key::Extended(kKeyPageDown);
    case SDLK_HOME: return Key::Extended(kKeyHome);
    case SDLK_END: return Key::Extended(kKeyEnd);
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    return Key::Extended(static_cast<unsigned char>(59 + (sym - SDLK_F1)));
  }
  return std::nullopt;
}

// Decodes UTF-8 text input into keys: printable CP437 characters only (the control range
// is not typed as text); malformed sequences are skipped.
void AppendTextKeys(const char* text, std::deque<Key>& keys) {
  const std::string_view input(text);
  for (std::size_t at = 0; at < input.size();) {
    const auto character = DecodeUtf8(input, at);
    if (!character) continue;
    const auto code = UnicodeToCp437(*character);
    if (code && *code >= 0x20 && *code != 0x7F) keys.push_back(Key::Character(*code));
  }
}

class WindowFrontend : public Frontend {
 public:
  WindowFrontend(const std::string& title, int scale)
      : sdl_(Sdl()), scale_(scale < 1 ? 1 : scale) {
    sdl_.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // sharp pixels when scaled
    sdl_.SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Without a display SDL would fall back to drawing off screen: an invisible window
    // waiting for keys that can never come. Only a driver asked for by name may be one.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool driverAsked = asked != nullptr && *asked != '\0';
    const auto set = [](const char* name) {
      const char* value = std::getenv(name);
      return value != nullptr && *value != '\0';
    };
    if (!driverAsked && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
      throw HystremError("", 0,
                         "cannot open a window: there is no display (neither DISPLAY nor "
                         "WAYLAND_DISPLAY is set); run with --keys KEYS, or --batch");
    }
    if (sdl_.InitSubSystem(SDL_INIT_VIDEO) != 0) ThrowSdlError("cannot open a window");
    videoStarted_ = true;
    const std::string driver = sdl_.GetCurrentVideoDriver() ? sdl_.GetCurrentVideoDriver() : "";
    if (!driverAsked && (driver == "offscreen" || driver == "dummy" || driver.empty())) {
      Close();
      throw HystremError("", 0,
                         "cannot open a window: no display server answered; run with --keys "
                         "KEYS, or --batch");
    }
    try {
      // Hidden until the renderer is made: an accelerated renderer may replace the window
      // with one of its own kind, and the first one must never be seen.
      window_ = sdl_.CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                  SDL_WINDOWPOS_UNDEFINED, 640 * scale_, 480 * scale_,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                      SDL_WINDOW_HIDDEN);
      if (window_ == nullptr) ThrowSdlError("cannot open a window");
      renderer_ = sdl_.CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
      // Without a graphics accelerator (a virtual display) the software renderer serves.
      if (renderer_ == nullptr) renderer_ = sdl_.CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (renderer_ == nullptr) ThrowSdlError("cannot draw in the window");
      sdl_.ShowWindow(window_);
      sdl_.StartTextInput();
    } catch (...) {
      Close();
      throw;
    }
  }

  ~WindowFrontend() override { Close(); }

  Key WaitKey(Console& console) override {
    if (window_ == nullptr) throw RunInterrupted("window closed");
    ShowFrame(console);
    while (pending_.empty()) {
      SDL_Event event;
      if (sdl_.WaitEvent(&event) == 0) ThrowSdlError("waiting for a key");
      switch (event.type) {
        case SDL_QUIT: throw RunInterrupted("window closed");
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw RunInterrupted("window closed");
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
              event.window.event == SDL_WINDOWEVENT_RESTORED) {
            Present();
          }
          break;
        case SDL_TEXTINPUT: AppendTextKeys(event.text.text, pending_); break;
        case SDL_KEYDOWN:
          if (const auto key = KeyOfKeyDown(event.key.keysym.sym)) pending_.push_back(*key);
          break;
        default: break;
      }
    }
    const Key key = pending_.front();
    pending_.pop_front();
    return key;
  }

  void Close() override {
    if (texture_ != nullptr) sdl_.DestroyTexture(texture_), texture_ = nullptr;
    if (renderer_ != nullptr) sdl_.DestroyRenderer(renderer_), renderer_ = nullptr;
    if (window_ != nullptr) {
      sdl_.StopTextInput();
      sdl_.DestroyWindow(window_), window_ = nullptr;
    }
    if (videoStarted_) sdl_.QuitSubSystem(SDL_INIT_VIDEO), videoStarted_ = false;
  }

 private:
  void ShowFrame(Console& console) {
    const std::vector<std::uint8_t>& frame = console.TakeFrame();
    const int width = console.widthPx(), height = console.heightPx();
    // The selection mode's rows were twice as tall as wide on the monitor.
    const int shownHeight = console.mode() == DisplayMode::Selection ? 2 * height : height;
    if (texture_ == nullptr || width != textureWidth_ || height != textureHeight_) {
      if (texture_ != nullptr) sdl_.DestroyTexture(texture_);
      texture_ = sdl_.CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24,
                                    SDL_TEXTUREACCESS_STREAMING, width, height);
      if (texture_ == nullptr) ThrowSdlError("cannot draw in the window");
      textureWidth_ = width, textureHeight_ = height;
    }
    if (shownHeight != shownHeight_) {
      // A new mode gets the window size of its own picture at the chosen scale, unless the
      // user has given the window a size of their own: that size stays, and the picture is
      // letterboxed in it.
      sdl_.RenderSetLogicalSize(renderer_, width, shownHeight);
      int windowWidth = 0, windowHeight = 0;
      sdl_.GetWindowSize(window_, &windowWidth, &windowHeight);
      const bool userSized = shownHeight_ != 0 &&
                             (windowWidth != sizeSetWidth_ || windowHeight != sizeSetHeight_);
      if (!userSized) {
        sizeSetWidth_ = width * scale_, sizeSetHeight_ = shownHeight * scale_;
        sdl_.SetWindowSize(window_, sizeSetWidth_, sizeSetHeight_);
      }
      shownHeight_ = shownHeight;
    }
    rgb_ = PaletteToRgb(console.mode(), frame, width);
    if (sdl_.UpdateTexture(texture_, nullptr, rgb_.data(), width * 3) != 0) {
      ThrowSdlError("cannot draw in the window");
    }
    Present();
  }

  void Present() {
    if (texture_ == nullptr) return;
    sdl_.SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_.RenderClear(renderer_);
    sdl_.RenderCopy(renderer_, texture_, nullptr, nullptr);
    sdl_.RenderPresent(renderer_);
  }

  const SdlFunctions& sdl_;
  int scale_;
  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0, shownHeight_ = 0;
  int sizeSetWidth_ = 0, sizeSetHeight_ = 0;  // the window size the program last set
  std::vector<unsigned char> rgb_;
  std::deque<Key> pending_;
};

}  // namespace

std::unique_ptr<Frontend> MakeWindowFrontend(const std::string& title, int scale) {
  return std::make_unique<WindowFrontend>(title, scale);
}

}  // namespace hystrem
