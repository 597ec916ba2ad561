#pragma once
// PNG pictures from 8-bit RGB pixels: for the Day plot, and for any other picture the
// program writes.

#include <string>
#include <vector>

namespace hystrem {

// The PNG bytes of a picture: `rgb` holds heightPx rows of widthPx pixels, top row first,
// three bytes (red, green, blue) a pixel, no padding. Throws HystremError (no file) when
// the picture cannot be encoded.
std::vector<unsigned char> EncodePng(const std::vector<unsigned char>& rgb, int widthPx,
                                     int heightPx);

// Writes the picture to `path`, replacing a file of that name in one step: on any failure
// no partial picture is left and an existing file keeps its bytes. Throws HystremError
// naming the file.
void WritePngFile(const std::string& path, const std::vector<unsigned char>& rgb, int widthPx,
                  int heightPx);

}  // namespace hystrem
