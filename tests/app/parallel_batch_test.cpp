// The batch on several threads against the one-thread batch: the same table, warnings,
// messages, exit status, merged file and Day plot, at every worker count and range size,
// for a file whose samples read carried values that other samples wrote (uncertainties 0,
// ties) and whose range starts fall inside quoted items, long lines and lines that end
// otherwise, and for damaged copies of it (a bad number, a Ctrl-Z before data, a quote
// that never closes).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "support/scratch_directory.h"

namespace hystrem {
namespace {

using namespace testing;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos;) {
    parts.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

// A REM or HIS line with both uncertainties 0 and field and moment on halves, so that
// neighbouring points tie and the shifted segments the analysis scans turn horizontal.
std::string ZeroedPoint(const std::string& line) {
  std::vector<std::string> items = Split(line, ",");
  if (items.size() < 5) return line;
  const auto half = [](const std::string& text) {
    const double value = std::stod(text);
    std::ostringstream out;
    out << static_cast<double>(static_cast<long>(value * 2)) / 2;
    return out.str();
  };
  items[1] = half(items[1]);
  items[2] = "0";
  items[3] = half(items[3]);
  items[4] = "0";
  std::string out = items[0];
  for (std::size_t i = 1; i < items.size(); ++i) out += "," + items[i];
  return out;
}

// 160 samples made of the example's, each in one of several forms.
std::string MixedFile() {
  const std::string example = ReadBytes(std::string(HYSTREM_EXAMPLES_DIR) + "/SED1.VSM");
  std::vector<std::string> lines = Split(example, "\r\n");
  std::string head;
  std::vector<std::vector<std::string>> samples;
  for (const std::string& line : lines) {
    if (line.rfind("AMO,", 0) == 0) samples.emplace_back();
    if (samples.empty()) {
      head += line + "\r\n";
    } else if (!line.empty()) {
      samples.back().push_back(line);
    }
  }
  std::string file = head;
  for (int i = 0; i < 160; ++i) {
    std::vector<std::string> block = samples[static_cast<std::size_t>(i) % samples.size()];
    std::string end = "\r\n";
    // Most samples lose their uncertainties: they read what the sample before them left.
    if (i % 3 != 0) {
      for (std::size_t k = 1; k < block.size(); ++k) block[k] = ZeroedPoint(block[k]);
    }
    switch (i % 11) {
      case 1: {  // a note that runs over several lines, with sample lines inside its quotes;
                 // a reading that starts inside takes its closing quote for an opening one
        const std::size_t note = block[0].find(',', block[0].find(',', 4) + 1);
        std::string inside = "AMO,FAKE,1,inside\r\n";
        for (std::size_t k = 1; k < block.size(); ++k) inside += block[k] + "\r\n";
        block[0] = block[0].substr(0, note) + ",\"note\r\n" + inside + "amo,fake,2,x\r\n" +
                   inside + "\"";
        break;
      }
      case 2:  // a long line in the block
        block.insert(block.begin() + 1, "Nota," + std::string(1500, 'x'));
        break;
      case 3:  // a long AMO line
        block[0] += "," + std::string(1200, 'y');
        break;
      case 4:
        block[0].replace(0, 3, "amo");
        break;
      case 5:
        end = "\n";
        break;
      case 6:
        end = "\r";
        break;
      case 7:  // a quality line not in the import's form
        block.insert(block.begin() + 1, "\"QUALIDADE\",6.5,bad");
        break;
      case 8:
        block[0] = std::string(2, '\0') + block[0];
        break;
      case 9:  // the key quoted, as the write-back writes it
        block[0] = "\"AMO\"" + block[0].substr(3);
        break;
      default:
        break;
    }
    for (const std::string& line : block) file += line + end;
  }
  return file;
}

struct Outcome {
  std::string out, err, file, dayPlot;
  int status = 0;
};

Outcome Batch(const std::string& bytes, const std::string& format, bool save, bool dayPlot,
              unsigned jobs, long long rangeBytes) {
  EnteredScratchDirectory dir;
  WriteBytes(dir / "MIXED.VSM", bytes);
  CommandLine line;
  line.batch = true;
  line.files = {"MIXED.VSM"};
  line.format = format;
  line.save = save;
  if (dayPlot) line.dayPlot = "day.svg";
  line.jobs = jobs;
  line.threadsFromBytes = 0;
  line.rangeBytes = rangeBytes;
  // Fewer slots than ranges where the ranges are small: the slots are reused.
  line.aheadBytes = rangeBytes * 64;
  std::ostringstream out, err;
  Outcome outcome;
  outcome.status = RunBatch(line, out, err);
  outcome.out = out.str();
  outcome.err = err.str();
  outcome.file = ReadBytes(dir / "MIXED.VSM");
  if (dayPlot) outcome.dayPlot = ReadBytes(dir / "day.svg");
  return outcome;
}

void ExpectSameAtEveryWorkerCount(const std::string& bytes, const std::string& what) {
  struct Mode {
    const char* format;
    bool save, dayPlot;
  };
  for (const Mode mode : {Mode{"csv", true, false}, Mode{"json", false, true}}) {
    const Outcome one = Batch(bytes, mode.format, mode.save, mode.dayPlot, 1, 0);
    for (const unsigned jobs : {2U, 4U, 15U}) {
      for (const long long range : {250LL, 1000LL, 4000LL}) {
        SCOPED_TRACE(what + " " + mode.format + " jobs " + std::to_string(jobs) + " range " +
                     std::to_string(range));
        const Outcome many = Batch(bytes, mode.format, mode.save, mode.dayPlot, jobs, range);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.file, one.file);
        EXPECT_EQ(many.dayPlot, one.dayPlot);
      }
    }
  }
}

TEST(ParallelBatch, SameResultsAsOneThread) {
  const std::string file = MixedFile();
  const Outcome one = Batch(file, "csv", false, false, 1, 0);
  ASSERT_EQ(one.status, 0) << one.err;
  // The fixture has what it is for: a damaged quality line warned about, and fake samples
  // inside quotes that the reading must not take.
  EXPECT_NE(one.err.find("QUALIDADE line is not in the form"), std::string::npos);
  EXPECT_EQ(one.out.find("FAKE"), std::string::npos);
  ExpectSameAtEveryWorkerCount(file, "whole");
}

TEST(ParallelBatch, DamagedFilesStopWhereOneThreadStops) {
  const std::string file = MixedFile();
  struct Damage {
    const char* what;
    double at;  // where, as a share of the file
    std::string bytes;
  };
  for (const Damage& damage : {Damage{"bad number", 0.3, "REM,1.2.3,0,0,0\r\n"},
                               Damage{"bad number late", 0.8, "HIS,5,x,1,1\r\n"},
                               Damage{"Ctrl-Z", 0.5, "\x1a"},
                               Damage{"open quote", 0.6, "\"never closed\r\n"}}) {
    const std::size_t at =
        file.find("\nREM,", static_cast<std::size_t>(static_cast<double>(file.size()) * damage.at));
    ASSERT_NE(at, std::string::npos);
    const std::string damaged = file.substr(0, at + 1) + damage.bytes + file.substr(at + 1);
    const Outcome one = Batch(damaged, "csv", false, false, 1, 0);
    SCOPED_TRACE(one.err);
    ExpectSameAtEveryWorkerCount(damaged, damage.what);
  }
}

// An output that takes nothing, as a full disk does.
class RefusingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// A full disk under the table stops the run in the file whose rows it refused, before that
// file's write-back, whether the file is read on one thread or several: the first file's
// rows fit in one block of the writer, and no file may be saved behind a table that holds
// none of its rows (nor may the run say a file it saved was not).
TEST(ParallelBatch, AFullOutputStopsInTheFirstFileAndSavesNothing) {
  const std::string first = ReadBytes(std::string(HYSTREM_EXAMPLES_DIR) + "/SED1.VSM");
  const std::string second = MixedFile();
  for (const unsigned jobs : {1U, 4U}) {
    SCOPED_TRACE(jobs);
    EnteredScratchDirectory dir;
    WriteBytes(dir / "SED1.VSM", first);
    WriteBytes(dir / "MIXED.VSM", second);
    CommandLine line;
    line.batch = true;
    line.files = {"SED1.VSM", "MIXED.VSM"};
    line.save = true;
    line.jobs = jobs;
    line.threadsFromBytes = 0;
    line.rangeBytes = 1000;
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    EXPECT_EQ(RunBatch(line, out, err), 1);
    EXPECT_NE(err.str().find(", in file 1 of 2 ("), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("; nothing was saved\n"), std::string::npos) << err.str();
    EXPECT_EQ(ReadBytes(dir / "SED1.VSM"), first);
    EXPECT_EQ(ReadBytes(dir / "MIXED.VSM"), second);
  }
}

}  // namespace
}  // namespace hystrem
