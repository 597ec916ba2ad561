// PNG encoding through libpng's simplified API: the picture is encoded in memory first,
// then written through an atomic replacement. libpng is opened when the first picture is
// encoded; a run that writes none never loads it.

#include "platform/png_image.h"

#include <png.h>

#include <cstring>
#include <string_view>

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/shared_library.h"

namespace hystrem {

namespace {

// The library of the header's version: its name is made of the numbers png.h gives.
static_assert(PNG_LIBPNG_VER_SONUM == 16 && PNG_LIBPNG_VER_DLLNUM == 16);
constexpr const char* kPngLibrary = "libpng16.so.16";

// Loads the library on the first call; a failure is thrown again by the next call.
decltype(&::png_image_write_to_memory) WriteToMemory() {
  static const auto function = [] {
    static const SharedLibrary library(kPngLibrary, "HYSTREM_PNG_LIBRARY",
                                       "cannot write a PNG picture");
    decltype(&::png_image_write_to_memory) found = nullptr;
    library.Find("png_image_write_to_memory", found);
    return found;
  }();
  return function;
}

}  // namespace

std::vector<unsigned char> EncodePng(const std::vector<unsigned char>& rgb, int widthPx,
                                     int heightPx, PngEffort effort) {
  if (widthPx <= 0 || heightPx <= 0 ||
      rgb.size() != static_cast<std::size_t>(widthPx) * static_cast<std::size_t>(heightPx) * 3) {
    throw HystremError("", 0, "cannot encode the picture: wrong size");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(widthPx);
  image.height = static_cast<png_uint_32>(heightPx);
  image.format = PNG_FORMAT_RGB;
  if (effort == PngEffort::Fast) image.flags |= PNG_IMAGE_FLAG_FAST;
  const auto writeToMemory = WriteToMemory();
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<unsigned char> bytes(size);
  if (writeToMemory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
    throw HystremError("", 0, std::string("cannot encode the picture: ") + image.message);
  }
  bytes.resize(size);
  return bytes;
}

void WritePngFile(const std::string& path, const std::vector<unsigned char>& rgb, int widthPx,
                  int heightPx) {
  std::vector<unsigned char> bytes;
  try {
    bytes = EncodePng(rgb, widthPx, heightPx);
  } catch (const HystremError& e) {
    throw HystremError(path, 0, e.message());
  }
  WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace hystrem
