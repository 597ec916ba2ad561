#pragma once
// The reading of one sample's block, shared by LoadSample (which skips to the sample's AMO
// line first) and by the sample stream (which reads the blocks one after another).

#include <string>

#include "analysis/curves/sample.h"
#include "files/item_reader.h"

namespace hystrem {

// The first three characters of a line's first item, a to z upper-cased (other bytes,
// CP437 letters included, as they are). Any word beginning with the keyword matches.
std::string LineKey(const std::string& item);

// The bytes of a line's first item that the readers keep to tell its kind (the keyword
// and a little more): a line of any length is never held whole to learn what it is.
inline constexpr std::size_t kFirstItemBytes = 64;

// Drops whatever the line's required items left of it (extra items, a trailing comma).
void SkipRestOfLine(ItemReader& reader);

// The AMO line after its name: the mass and the note, then the rest of the line.
void ReadSampleHeaderTail(ItemReader& reader, Sample& sample);

// The AMO line's name, right after its keyword. An AMO line that ends at its keyword is an
// error: the next line's first item would become the name, and the rest of that line (a
// REM point, say) would be lost.
std::string ReadSampleName(ItemReader& reader);

// The AMO line's mass and note. A line that ends after the mass has an empty note: the
// note is never taken from the next line, which would lose that line's point when loading
// and merge the line into the AMO line when writing back. Only `keepNote` bytes of the
// note are kept (ItemReader::itemCut tells); `noteStart`, when given, gets the file offset
// where the note's reading began.
void ReadMassAndNote(ItemReader& reader, float& mass, std::string& note,
                     std::size_t keepNote = std::string::npos, long long* noteStart = nullptr);

// The bytes of a sample's note that a loaded sample keeps: nothing shows or saves the note
// of a loaded sample, so a note of any length costs no memory there.
inline constexpr std::size_t kLoadedNoteBytes = 4096;

// Where a block ended: at the first item of the next AMO line (taken, its line given), or
// at the end of the file; and the block's first quality line (quality_line.h), which the
// analysis passes over but the batch table shows.
struct BlockEnd {
  bool atSample = false;
  long sampleLine = 0;  // line where that AMO line's first item began
  long long sampleOffset = 0;  // file offset where its reading began
  bool hasQuality = false;
  long qualityLine = 0;
  std::string qualityText;  // the items after its keyword, as they stand
};

// Reads the REM and HIS points of the block that follows an AMO line, in file order, up
// to the next AMO line or the end of the file. PAR lines and every other kind are skipped.
BlockEnd ReadSampleBlock(ItemReader& reader, Sample& sample);

}  // namespace hystrem
