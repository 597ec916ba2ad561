// The sample selection screen. A page holds 480 names in 16 column groups of 30, drawn in
// the pixel font from font cell (3, 2); each name has a sign cell just left of it that
// holds the cursor arrow and the mark cross. The arrow's pixels lie between the cross's,
// so drawing and clearing the arrow never touches a mark.
//
// The arrow is drawn (twice) and cleared again before each key wait: the framebuffer then
// holds no arrow while the screen waits, and the console's frame, which shows every pixel
// lit since the last frame, shows it at the cursor. Mark crosses are drawn only by ENTER;
// a redrawn page shows the names without them, while the marks stay set in the list.

#include "display/selection_screen.h"

#include <set>
#include <string>
#include <string_view>

#include "display/pixel_font.h"

namespace hystrem {

namespace {

constexpr std::string_view kPrompt =
    "Selecione (x) as amostras usando <ENTER> e as teclas de flechas; (C) continua:";
constexpr int kPageSize = 480;
constexpr int kColumnHeight = 30;
constexpr int kColumnPitchCells = 10;
constexpr int kFirstNameRow = 3;
constexpr int kForeground = 1;
constexpr int kBackground = 0;

struct PixelOffset {
  int dxPx, dyPx;
};
constexpr PixelOffset kArrow[] = {{0, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
constexpr PixelOffset kCross[] = {{0, 1}, {2, 1}, {1, 2}, {0, 3}, {2, 3}};

template <std::size_t N>
void DrawSign(Console& console, const PixelOffset (&sign)[N], int xPx, int yPx, int colour) {
  for (const PixelOffset& p : sign) console.SetPixel(xPx + p.dxPx, yPx + p.dyPx, colour);
}

void DrawPage(Console& console, const SampleList& list, int pageFirst, std::string_view notice) {
  console.ClearScreen();
  console.Locate(1, 1);
  console.WriteLine(kPrompt);
  if (!notice.empty()) {
    // The last text row lies below the 30 rows of names.
    console.Locate(console.textRows(), 1);
    console.Write(notice.substr(0, 80));
  }
  PixelFontPosition position;
  position.fontRow = kFirstNameRow;
  position.fontColumn = 2;
  for (int i = pageFirst; i < pageFirst + kPageSize; ++i) {
    // Rows follow fontRow rather than the slot, so a name that wraps in the last column
    // group pushes the names below it down one row.
    if (position.fontRow >= kFirstNameRow + kColumnHeight) {
      position.fontRow = kFirstNameRow;
      position.fontColumn += kColumnPitchCells;
    }
    if (i <= list.count()) DrawPixelText(console, position, list.entries[i - 1].name, kForeground);
  }
}

}  // namespace

void RunSelectionScreen(Console& console, Frontend& frontend, SampleList& list,
                        std::string_view notice) {
  console.SetMode(DisplayMode::Selection);
  const int n = list.count();
  int pageFirst = 1;
  int cursorIndex = 1;
  // ENTER on an empty slot past the count toggles a mark that belongs to no sample: it is
  // kept here only so that its cross appears and disappears as on any other slot.
  std::set<int> toggledPastCount;

  DrawPage(console, list, pageFirst, notice);
  for (;;) {
    const int slot = cursorIndex - pageFirst;
    const int row = slot % kColumnHeight + kFirstNameRow;
    const int column = slot / kColumnHeight * kColumnPitchCells + 1;
    const int xPx = (column - 1) * 4;
    const int yPx = (row - 1) * 6;
    DrawSign(console, kArrow, xPx, yPx, kForeground);
    DrawSign(console, kArrow, xPx, yPx, kForeground);
    DrawSign(console, kArrow, xPx, yPx, kBackground);

    const Key key = frontend.WaitKey(console);
    const bool roomBelow = cursorIndex + 1 < pageFirst + kPageSize && cursorIndex < n;
    if (key.extended) {
      switch (key.code) {
        case kKeyPageUp:
          if (pageFirst + kPageSize <= n) {
            pageFirst += kPageSize;
            cursorIndex += kPageSize;
            DrawPage(console, list, pageFirst, notice);
          }
          break;
        case kKeyPageDown:
          if (pageFirst > 1) {
            pageFirst -= kPageSize;
            cursorIndex -= kPageSize;
            DrawPage(console, list, pageFirst, notice);
          }
          break;
        case kKeyLeft:
          if (cursorIndex - kColumnHeight >= pageFirst) cursorIndex -= kColumnHeight;
          break;
        case kKeyRight:
          if (cursorIndex + kColumnHeight < pageFirst + kPageSize &&
              cursorIndex + kColumnHeight <= n) {
            cursorIndex += kColumnHeight;
          }
          break;
        case kKeyUp:
          if (cursorIndex - 1 >= pageFirst) --cursorIndex;
          break;
        case kKeyDown:
          if (roomBelow) ++cursorIndex;
          break;
        default:
          break;
      }
    } else if (key.code == kKeyEnter) {
      bool marked;
      if (cursorIndex <= n) {
        SampleEntry& entry = list.entries[cursorIndex - 1];
        entry.marked = !entry.marked;
        marked = entry.marked;
      } else {
        marked = toggledPastCount.insert(cursorIndex).second;
        if (!marked) toggledPastCount.erase(cursorIndex);
      }
      DrawSign(console, kCross, xPx, yPx, marked ? kForeground : kBackground);
      if (roomBelow) ++cursorIndex;
    } else if (key.code == 'C' || key.code == 'c') {
      return;
    }
  }
}

std::string UnreadTailNotice(long line) {
  return "Aviso: Ctrl-Z na linha " + std::to_string(line) +
         "; as amostras depois dele nao sao lidas";
}

}  // namespace hystrem
