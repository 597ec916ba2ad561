#pragma once
// PNG pictures from 8-bit RGB pixels: for the Day plot, and for any other picture the
// program writes.

#include <string>
#include <vector>

namespace hystrem {

// How hard the encoder works: Small as libpng does by default (the screen pictures), or
// Fast, for large pictures of few colours such as figures: a few times quicker, a little
// larger.
enum class PngEffort { Small, Fast };

// The PNG bytes of a picture: `rgb` holds heightPx rows of widthPx pixels, top row first,
// three bytes (red, green, blue) a pixel, no padding. Encoded once, into a buffer of the
// largest size it can take. Throws HystremError (no file) when the picture cannot be
// encoded.
std::vector<unsigned char> EncodePng(const std::vector<unsigned char>& rgb, int widthPx,
                                     int heightPx, PngEffort effort = PngEffort::Small);

// Writes the picture to `path`, replacing a file of that name in one step: on any failure
// no partial picture is left and an existing file keeps its bytes. Throws HystremError
// naming the file.
void WritePngFile(const std::string& path, const std::vector<unsigned char>& rgb, int widthPx,
                  int heightPx);

}  // namespace hystrem
