#pragma once
// The console: one framebuffer of palette indices with a text grid over it, in the three
// display modes the program uses. Both backends (window and headless) show this same
// framebuffer; nothing here knows how it is shown.
//
// Text: rows and columns count from 1. Each character written replaces its whole cell:
// the glyph in the current foreground colour, the rest of the cell in colour 0. The
// console keeps a shadow of the CP437 byte last written in each cell, for `--text`.
//
// Graphics: coordinates are relative to the viewport and clipped to it. Rectangles are
// given by two opposite corners, both inclusive. World drawing maps through the current
// world window with halves to even.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/world_window.h"

namespace hystrem {

enum class DisplayMode {
  Text,       // the end of the run: nothing is shown
  Selection,  // 640 x 200, two colours, 25 rows of 8 x 8 cells
  Analysis,   // 640 x 480, sixteen colours, 30 rows of 8 x 16 cells
};

class Console {
 public:
  // Without `drawsPixels` (a run whose screens nothing shows) the console keeps only its
  // text grid: the drawing calls do nothing, and PixelAt and TakeFrame see no pixels.
  explicit Console(bool drawsPixels = true);

  // Switches the mode and clears the whole screen; the viewport becomes the whole screen,
  // the cursor (1, 1), the foreground colour the mode's white (1 or 15).
  void SetMode(DisplayMode mode);
  DisplayMode mode() const { return mode_; }
  int widthPx() const { return widthPx_; }
  int heightPx() const { return heightPx_; }
  int textRows() const { return textRows_; }
  int textColumns() const { return 80; }
  int cellHeightPx() const { return cellHeightPx_; }

  // Clears the whole screen (text shadow included) to colour 0.
  void ClearScreen();

  // Text output in the current foreground colour.
  void SetColour(int colour);
  int colour() const { return colour_; }
  void Locate(int row, int column);
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  // Writes CP437 bytes from the cursor. Past column 80 the text wraps to column 1 of the
  // next row; on the last row it stays on that row (nothing scrolls).
  void Write(std::string_view cp437);
  // Writes, then ends the line: the cursor goes to column 1 of the next row (it stays on
  // the last row).
  void WriteLine(std::string_view cp437);
  // The CP437 byte last written at a cell (a blank where nothing was written).
  unsigned char CharacterAt(int row, int column) const;
  // One row of the text grid, trailing blanks removed, still in CP437.
  std::string TextRow(int row) const;

  // The graphics viewport, in screen pixels, corners inclusive. Clearing it sets its
  // pixels (and the text cells wholly inside it) to 0.
  void SetViewport(int left, int top, int right, int bottom);
  void ClearViewport();

  // Pixel drawing in viewport coordinates, clipped to the viewport.
  void SetPixel(int x, int y, int colour);
  void Line(int x0, int y0, int x1, int y1, int colour);
  void RectangleOutline(int x0, int y0, int x1, int y1, int colour);
  void FilledRectangle(int x0, int y0, int x1, int y1, int colour);

  // World drawing under the current world window (set for the viewport's size). Points far
  // outside, infinite or NaN coordinates are clipped or skipped, never undefined.
  void SetWorldWindow(double x1, double y1, double x2, double y2);
  const WorldWindow& worldWindow() const { return window_; }
  void WorldLine(double x0, double y0, double x1, double y1, int colour);
  void WorldRectangleOutline(double x0, double y0, double x1, double y1, int colour);
  void WorldFilledRectangle(double x0, double y0, double x1, double y1, int colour);
  float PixelsToWorldWidth(float n) const { return window_.PixelsToWorldWidth(n); }
  float PixelsToWorldHeight(float n) const { return window_.PixelsToWorldHeight(n); }

  // The framebuffer: palette index of a screen pixel.
  std::uint8_t PixelAt(int x, int y) const;
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  // What a person sees: a pixel set to a non-zero colour at any time since the last frame
  // shows in that colour even if it was cleared since (the selection cursor is drawn and
  // cleared within one pass of the wait). `TakeFrame` returns that picture and starts the
  // next frame; called again before anything is drawn, it returns the same picture, so a
  // recorder and a window can both show one wait's frame. Screen pixels, row-major,
  // palette indices.
  const std::vector<std::uint8_t>& TakeFrame();

 private:
  void Put(int screenX, int screenY, int colour);  // callers clip
  int MaskColour(int colour) const;  // keeps the bits of the mode's colours
  // Drawing between whole-pixel viewport positions held in doubles (any value, NaN
  // included): the one clipping path of the integer and the world calls.
  void SetPixelMasked(int x, int y, int colour);
  void LinePx(double x0, double y0, double x1, double y1, int colour);
  void FillPx(double x0, double y0, double x1, double y1, int colour);
  void OutlinePx(double x0, double y0, double x1, double y1, int colour);

  bool drawsPixels_ = true;
  DisplayMode mode_ = DisplayMode::Text;
  int widthPx_ = 640, heightPx_ = 480, textRows_ = 30, cellHeightPx_ = 16;
  int colour_ = 15;
  int cursorRow_ = 1, cursorColumn_ = 1;
  int viewLeft_ = 0, viewTop_ = 0, viewRight_ = 639, viewBottom_ = 479;
  WorldWindow window_;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> flash_;  // last non-zero colour set per pixel since the frame
  std::vector<std::uint8_t> frame_;  // the picture TakeFrame last returned (built by it)
  bool drawnSinceFrame_ = true;
  std::vector<unsigned char> cells_;
};

// The RGB colour of a palette index in a mode: the standard sixteen-colour VGA palette, and
// black and white for the two-colour mode.
std::uint32_t PaletteRgb(DisplayMode mode, int colour);

// A picture of palette indices as 8-bit RGB through the mode's palette, three bytes a
// pixel, each row of `widthPx` pixels written `rowRepeat` times (for modes whose pixels
// were taller than wide on the monitor).
std::vector<unsigned char> PaletteToRgb(DisplayMode mode, const std::vector<std::uint8_t>& pixels,
                                        int widthPx, int rowRepeat = 1);

}  // namespace hystrem
