// The selection screen driven by a fake frontend that hands out keys from a list and keeps
// every shown frame and framebuffer, so the cursor, the marks and the pages can be checked
// pixel by pixel at each wait.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/pixel_font.h"
#include "display/selection_screen.h"
#include "platform/error.h"
#include "support/gcc_false_warnings.h"

namespace hystrem {
namespace {

constexpr std::string_view kPrompt =
    "Selecione (x) as amostras usando <ENTER> e as teclas de flechas; (C) continua:";

const Key kPgUp = Key::Extended(kKeyPageUp), kPgDn = Key::Extended(kKeyPageDown);
const Key kUp = Key::Extended(kKeyUp), kDown = Key::Extended(kKeyDown);
const Key kLeft = Key::Extended(kKeyLeft), kRight = Key::Extended(kKeyRight);
const Key kEnter = Key::Character(kKeyEnter), kContinue = Key::Character('C');

class FakeFrontend : public Frontend {
 public:
  explicit FakeFrontend(std::vector<Key> keys) : keys_(std::move(keys)) {}

  Key WaitKey(Console& console) override {
    shown.push_back(console.TakeFrame());
    framebuffers.push_back(console.pixels());
    if (next_ == keys_.size()) throw RunInterrupted("no more keys");
    return keys_[next_++];
  }

  // Index k: the picture while waiting for key k (0 = before the first key).
  std::vector<std::vector<std::uint8_t>> shown;
  std::vector<std::vector<std::uint8_t>> framebuffers;

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

HYSTREM_GCC_FALSE_WARNING_BEGIN("-Wrestrict")
SampleList MakeList(int count) {
  SampleList list;
  for (int i = 1; i <= count; ++i) list.entries.push_back({i, "S" + std::to_string(i), false});
  return list;
}
HYSTREM_GCC_FALSE_WARNING_END()

std::vector<Key> Repeat(Key key, int times) { return std::vector<Key>(times, key); }

std::vector<Key> Concat(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

struct ScreenRun {
  Console console;
  SampleList list;
  FakeFrontend frontend;

  ScreenRun(SampleList samples, std::vector<Key> keys)
      : list(std::move(samples)), frontend(std::move(keys)) {
    RunSelectionScreen(console, frontend, list);
  }
};

std::uint8_t At(const std::vector<std::uint8_t>& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
}

// The top-left pixel of a slot's sign cell.
int SignX(int slot) { return 40 * (slot / 30); }
int SignY(int slot) { return 6 * (slot % 30) + 12; }

bool HasPattern(const std::vector<std::uint8_t>& pixels, int slot,
                std::initializer_list<std::pair<int, int>> offsets, bool lit) {
  for (const auto& [dx, dy] : offsets)
    if ((At(pixels, SignX(slot) + dx, SignY(slot) + dy) != 0) != lit) return false;
  return true;
}

bool HasArrow(const std::vector<std::uint8_t>& pixels, int slot) {
  return HasPattern(pixels, slot, {{0, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}}, true);
}
bool HasCross(const std::vector<std::uint8_t>& pixels, int slot) {
  return HasPattern(pixels, slot, {{0, 1}, {2, 1}, {1, 2}, {0, 3}, {2, 3}}, true);
}
bool CrossCleared(const std::vector<std::uint8_t>& pixels, int slot) {
  return HasPattern(pixels, slot, {{0, 1}, {2, 1}, {1, 2}, {0, 3}, {2, 3}}, false);
}

// The slot of the one arrow in a picture, or -1 when there is none or more than one.
int ArrowSlot(const std::vector<std::uint8_t>& pixels) {
  int found = -1;
  for (int slot = 0; slot < 480; ++slot) {
    if (!HasArrow(pixels, slot)) continue;
    if (found != -1) return -1;
    found = slot;
  }
  return found;
}

// The page as it must look, built from the slot formula: each name of the page at font
// cell (q + 3, 10 k + 2), the prompt on text row 1, no signs.
std::vector<std::uint8_t> ReferencePage(const SampleList& list, int pageFirst) {
  Console reference;
  reference.SetMode(DisplayMode::Selection);
  reference.WriteLine(kPrompt);
  for (int i = pageFirst; i < pageFirst + 480 && i <= list.count(); ++i) {
    const int slot = i - pageFirst;
    PixelFontPosition position;
    position.fontRow = slot % 30 + 3;
    position.fontColumn = slot / 30 * 10 + 2;
    DrawPixelText(reference, position, list.entries[i - 1].name, 1);
  }
  return reference.pixels();
}

TEST(SelectionScreen, PageShowsPromptAndNamesInTheirSlotsAndTheArrowInTheShownFrame) {
  ScreenRun run(MakeList(600), {kContinue});
  EXPECT_EQ(run.console.mode(), DisplayMode::Selection);
  EXPECT_EQ(run.console.widthPx(), 640);
  EXPECT_EQ(run.console.heightPx(), 200);
  EXPECT_EQ(run.console.TextRow(1), kPrompt);
  ASSERT_EQ(run.frontend.framebuffers.size(), 1u);
  // The framebuffer holds the page without the arrow; the shown frame has it on slot 0.
  EXPECT_TRUE(run.frontend.framebuffers[0] == ReferencePage(run.list, 1));
  EXPECT_TRUE(HasPattern(run.frontend.framebuffers[0], 0,
                         {{0, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}}, false));
  EXPECT_EQ(ArrowSlot(run.frontend.shown[0]), 0);
  for (const auto& entry : run.list.entries) EXPECT_FALSE(entry.marked);
}

TEST(SelectionScreen, EmptyListShowsOnlyThePromptAndTheCursorStays) {
  ScreenRun run(MakeList(0), {kDown, kRight, kLeft, kUp, kPgUp, kPgDn, kEnter, kDown, kContinue});
  EXPECT_EQ(run.list.count(), 0);
  ASSERT_EQ(run.frontend.shown.size(), 9u);
  for (std::size_t k = 0; k < run.frontend.shown.size(); ++k)
    EXPECT_EQ(ArrowSlot(run.frontend.shown[k]), 0) << "before key " << k;
  // Nothing but the prompt; the ENTER on the empty slot drew a cross that no sample owns.
  std::vector<std::uint8_t> page = ReferencePage(run.list, 1);
  EXPECT_TRUE(run.frontend.framebuffers[6] == page);
  EXPECT_TRUE(HasCross(run.frontend.framebuffers[7], 0));
}

TEST(SelectionScreen, CursorMovesWithinThePageAndTheList) {
  struct Step {
    Key key;
    int slot;  // cursor slot after the key
  };
  const Step steps[] = {
      {kUp, 0},     {kLeft, 0},   {kDown, 1},   {kRight, 31}, {kRight, 61}, {kRight, 91},
      {kRight, 91},  // index 122 is past the 100 samples
      {kLeft, 61},  {kUp, 60},    {kUp, 59},    {kDown, 60},  {kRight, 90}, {kDown, 91},
      {kDown, 92},  {kDown, 93},  {kDown, 94},  {kDown, 95},  {kDown, 96},  {kDown, 97},
      {kDown, 98},  {kDown, 99},  {kDown, 99},  // the last sample
      {kRight, 99}, {kLeft, 69},  {kLeft, 39},  {kLeft, 9},   {kLeft, 9},
  };
  std::vector<Key> keys;
  for (const Step& step : steps) keys.push_back(step.key);
  keys.push_back(kContinue);
  ScreenRun run(MakeList(100), keys);
  ASSERT_EQ(run.frontend.shown.size(), std::size(steps) + 1);
  for (std::size_t k = 0; k < std::size(steps); ++k)
    EXPECT_EQ(ArrowSlot(run.frontend.shown[k + 1]), steps[k].slot) << "after key " << k;
}

TEST(SelectionScreen, EnterTogglesTheMarkDrawsItsSignAndMovesDown) {
  ScreenRun run(MakeList(5), {kEnter, kEnter, kUp, kUp, kEnter, kContinue});
  const auto& frames = run.frontend.shown;
  EXPECT_EQ(ArrowSlot(frames[1]), 1);
  EXPECT_EQ(ArrowSlot(frames[2]), 2);
  EXPECT_EQ(ArrowSlot(frames[5]), 1);
  EXPECT_FALSE(run.list.entries[0].marked);  // marked, then unmarked
  EXPECT_TRUE(run.list.entries[1].marked);
  for (int i = 2; i < 5; ++i) EXPECT_FALSE(run.list.entries[i].marked);
  EXPECT_TRUE(HasCross(run.frontend.framebuffers[2], 0));
  EXPECT_TRUE(HasCross(run.frontend.framebuffers[2], 1));
  EXPECT_TRUE(CrossCleared(run.console.pixels(), 0));
  EXPECT_TRUE(HasCross(run.console.pixels(), 1));
}

TEST(SelectionScreen, EnterOnTheLastSampleOrTheLastSlotKeepsTheCursor) {
  ScreenRun last(MakeList(3), {kDown, kDown, kEnter, kEnter, kContinue});
  EXPECT_EQ(ArrowSlot(last.frontend.shown[3]), 2);
  EXPECT_TRUE(HasCross(last.frontend.framebuffers[3], 2));
  EXPECT_EQ(ArrowSlot(last.frontend.shown[4]), 2);
  EXPECT_TRUE(CrossCleared(last.console.pixels(), 2));
  EXPECT_FALSE(last.list.entries[2].marked);

  ScreenRun slot(MakeList(600), Concat({Repeat(kRight, 15), Repeat(kDown, 29), {kEnter, kDown},
                                  {kContinue}}));
  const std::size_t afterMoves = 44;
  EXPECT_EQ(ArrowSlot(slot.frontend.shown[afterMoves]), 479);
  EXPECT_EQ(ArrowSlot(slot.frontend.shown[afterMoves + 1]), 479);  // after ENTER
  EXPECT_EQ(ArrowSlot(slot.frontend.shown[afterMoves + 2]), 479);  // Down stays on the page
  EXPECT_TRUE(slot.list.entries[479].marked);
  EXPECT_FALSE(slot.list.entries[480].marked);
}

TEST(SelectionScreen, PageChangeKeepsTheSlotAndEmptySlotsOwnNoSample) {
  // Cursor on 200, PgUp to 680 (an empty slot of page 2), ENTER twice there, back, ENTER.
  ScreenRun run(MakeList(600), Concat({Repeat(kRight, 6), Repeat(kDown, 19),
                                 {kPgUp, kEnter, kEnter, kPgDn, kEnter, kContinue}}));
  const auto& frames = run.frontend.shown;
  const auto& buffers = run.frontend.framebuffers;
  const std::size_t onPage2 = 26;
  EXPECT_EQ(ArrowSlot(frames[onPage2 - 1]), 199);
  EXPECT_TRUE(buffers[onPage2] == ReferencePage(run.list, 481));  // names 481 to 600
  EXPECT_EQ(ArrowSlot(frames[onPage2]), 199);
  EXPECT_TRUE(HasCross(buffers[onPage2 + 1], 199));     // ENTER on entry 680
  EXPECT_EQ(ArrowSlot(frames[onPage2 + 1]), 199);       // past the count: no move
  EXPECT_TRUE(CrossCleared(buffers[onPage2 + 2], 199));  // and again: the cross goes
  EXPECT_TRUE(buffers[onPage2 + 3] == ReferencePage(run.list, 1));
  EXPECT_EQ(ArrowSlot(frames[onPage2 + 3]), 199);        // back on 200
  EXPECT_EQ(ArrowSlot(frames[onPage2 + 4]), 200);
  EXPECT_EQ(run.list.count(), 600);
  for (int i = 1; i <= 600; ++i) EXPECT_EQ(run.list.IsMarked(i), i == 200) << i;
}

TEST(SelectionScreen, SecondPageOnlyWhenASampleFollows) {
  ScreenRun run(MakeList(481), {kPgUp, kPgUp, kDown, kRight, kPgDn, kPgDn, kContinue});
  const auto& buffers = run.frontend.framebuffers;
  const std::vector<std::uint8_t> page2 = ReferencePage(run.list, 481);
  EXPECT_TRUE(buffers[1] == page2);  // the one name, 481, in slot 0
  EXPECT_TRUE(buffers[1] != ReferencePage(MakeList(0), 1));
  EXPECT_TRUE(buffers[2] == page2);  // no third page
  EXPECT_EQ(ArrowSlot(run.frontend.shown[3]), 0);  // no sample below 481
  EXPECT_EQ(ArrowSlot(run.frontend.shown[4]), 0);
  EXPECT_TRUE(buffers[5] == ReferencePage(run.list, 1));
  EXPECT_TRUE(buffers[6] == ReferencePage(run.list, 1));  // no page before the first

  ScreenRun full(MakeList(480), {kPgUp, kContinue});
  EXPECT_TRUE(full.frontend.framebuffers[1] == ReferencePage(full.list, 1));
}

TEST(SelectionScreen, RedrawnPageShowsNoMarksButTheListKeepsThem) {
  ScreenRun run(MakeList(600), {kEnter, kEnter, kPgUp, kPgDn, kUp, kUp, kEnter, kContinue});
  const auto& buffers = run.frontend.framebuffers;
  EXPECT_TRUE(HasCross(buffers[2], 0));
  EXPECT_TRUE(HasCross(buffers[2], 1));
  EXPECT_TRUE(buffers[4] == ReferencePage(run.list, 1));  // back on page 1: no crosses
  EXPECT_EQ(ArrowSlot(run.frontend.shown[6]), 0);
  // ENTER on the still-marked entry 1 unmarks it and draws its cross in colour 0.
  EXPECT_FALSE(run.list.entries[0].marked);
  EXPECT_TRUE(run.list.entries[1].marked);
  EXPECT_TRUE(run.console.pixels() == ReferencePage(run.list, 1));
}

TEST(SelectionScreen, OnlyCOrLowerCaseCLeaves) {
  // Characters with the codes of the extended keys, extended keys with the codes of
  // ENTER and C, and other keys change nothing.
  const std::vector<Key> others = {
      Key::Character(kKeyPageUp), Key::Character(kKeyPageDown), Key::Character(kKeyDown),
      Key::Character(kKeyRight),  Key::Extended(kKeyEnter),     Key::Extended('C'),
      Key::Extended('c'),         Key::Extended(kKeyHome),      Key::Character(kKeyEscape),
      Key::Character('x'),        Key::Character(' '),
  };
  for (const Key leave : {Key::Character('C'), Key::Character('c')}) {
    std::vector<Key> keys = others;
    keys.push_back(leave);
    ScreenRun run(MakeList(100), keys);
    ASSERT_EQ(run.frontend.shown.size(), others.size() + 1);
    for (std::size_t k = 0; k < run.frontend.shown.size(); ++k) {
      EXPECT_EQ(ArrowSlot(run.frontend.shown[k]), 0) << k;
      EXPECT_TRUE(run.frontend.framebuffers[k] == ReferencePage(run.list, 1)) << k;
    }
    for (const auto& entry : run.list.entries) EXPECT_FALSE(entry.marked);
  }
  EXPECT_THROW(ScreenRun(MakeList(3), {kDown, kEnter}), RunInterrupted);
}

TEST(SelectionScreen, NameWrappingInTheLastGroupPushesTheNextNamesDown) {
  SampleList list = MakeList(480);
  list.entries[450].name = "ABCDEFGHIJKL";  // slot 450: row 3, column 152 (x = 604)
  ScreenRun run(list, {kContinue});
  Console reference;
  reference.SetMode(DisplayMode::Selection);
  PixelFontPosition position;
  position.fontRow = 5;  // slot 451 is at row 4; its name stands one row lower
  position.fontColumn = 152;
  DrawPixelText(reference, position, "S452", 1);
  for (int y = 24; y < 30; ++y)
    for (int x = 604; x < 620; ++x)
      EXPECT_EQ(run.console.PixelAt(x, y), reference.PixelAt(x, y)) << x << "," << y;
  EXPECT_EQ(run.console.PixelAt(604, 18), 0);  // row 4 holds the wrapped "JKL", not S452
}

}  // namespace
}  // namespace hystrem
