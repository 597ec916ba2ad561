// The sample stream against LoadSample: read one after another, the samples of a file are
// the samples LoadSample gives for the entries of its first pass, and a damaged file stops
// the stream with the error LoadSample gives for the same sample.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "files/measurement_file.h"
#include "files/sample_stream.h"
#include "platform/error.h"
#include "support/expect_error.h"
#include "support/program_runner.h"

namespace hystrem {
namespace {

using namespace std::string_literals;

// Every column whole (a reused sample must not keep more than a new one has) and every
// figure of the curve.
void ExpectSameCurve(const Curve& expected, const Curve& actual, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(actual.field, expected.field);
  EXPECT_EQ(actual.fieldError, expected.fieldError);
  EXPECT_EQ(actual.moment, expected.moment);
  EXPECT_EQ(actual.momentError, expected.momentError);
  EXPECT_EQ(actual.momentTotal, expected.momentTotal);
  EXPECT_EQ(actual.count, expected.count);
  EXPECT_EQ(actual.turnIndex, expected.turnIndex);
  EXPECT_EQ(actual.fieldMax, expected.fieldMax);
  EXPECT_EQ(actual.momentMax, expected.momentMax);
  EXPECT_EQ(actual.mirrorStart, expected.mirrorStart);
}

// The header and both curves.
void ExpectSameSample(const Sample& expected, const Sample& actual) {
  SCOPED_TRACE(expected.name);
  EXPECT_EQ(actual.name, expected.name);
  EXPECT_EQ(actual.mass, expected.mass);
  EXPECT_EQ(actual.note, expected.note);
  ExpectSameCurve(expected.remanence, actual.remanence, "remanence");
  ExpectSameCurve(expected.hysteresis, actual.hysteresis, "hysteresis");
}

// What a run reads from a file: the samples in order, then the error that stopped it.
struct Reading {
  std::vector<Sample> samples;
  std::vector<long> lines;
  std::string error;
};

// As the pages read it with every sample marked: the first pass, then LoadSample for each
// entry.
Reading ByLoadSample(const std::string& path) {
  Reading reading;
  try {
    const SampleList list = BuildSampleList(path);
    for (const SampleEntry& entry : list.entries) {
      reading.samples.push_back(LoadSample(path, entry));
      reading.lines.push_back(entry.lineNumber);
    }
  } catch (const HystremError& e) {
    reading.error = e.what();
  }
  return reading;
}

// Where the stream stood after each Next: nextOffset and lineAt.
struct Resume {
  long long offset;
  long line;
};

Reading ByStream(const std::string& path, std::vector<Resume>* resumes = nullptr,
                 Resume start = {0, 1}) {
  Reading reading;
  try {
    SampleStream stream(path, start.offset, start.line);
    Sample sample;
    while (stream.Next(sample)) {
      reading.samples.push_back(sample);
      reading.lines.push_back(stream.lineNumber());
      if (resumes != nullptr) resumes->push_back({stream.nextOffset(), stream.lineAt()});
    }
    EXPECT_FALSE(stream.Next(sample));  // and it stays at the end
  } catch (const HystremError& e) {
    reading.error = e.what();
  }
  return reading;
}

void ExpectSameReading(const std::string& path, std::size_t expectedSamples,
                       bool expectError = false) {
  SCOPED_TRACE(path);
  const Reading loaded = ByLoadSample(path);
  const Reading streamed = ByStream(path);
  EXPECT_EQ(streamed.error, loaded.error);
  EXPECT_EQ(!loaded.error.empty(), expectError) << loaded.error;
  ASSERT_EQ(loaded.samples.size(), expectedSamples);
  ASSERT_EQ(streamed.samples.size(), loaded.samples.size());
  EXPECT_EQ(streamed.lines, loaded.lines);
  for (std::size_t i = 0; i < loaded.samples.size(); ++i) {
    ExpectSameSample(loaded.samples[i], streamed.samples[i]);
  }
}

TEST(SampleStream, GivesTheSamplesLoadSampleGivesForEveryEntry) {
  ExpectSameReading(HYSTREM_EXAMPLES_DIR "/SED1.VSM", 8);
  // Quoted items, PAR lines, a blank line inside a block.
  ExpectSameReading(HYSTREM_TEST_DATA_DIR "/reader/writeback_form.vsm", 2);
  // Points before the first sample, an AMO line with an extra item, a Remark read as a
  // point, a point whose numbers run over two lines, a point with an extra item, a blank
  // line, an "amos" line, two samples of one name, and a sample on the file's last line
  // without a line end.
  ExpectSameReading(HYSTREM_TEST_DATA_DIR "/batch/stream_cases.vsm", 5);
}

TEST(SampleStream, EmptyFilesAndFilesWithoutSamplesGiveNone) {
  testing::ScratchDirectory dir;
  for (const std::string bytes :
       {"", "\r\n\r\n", "Header only,x\r\nREM,1,2,3,4\r\n", "\x1A" "AMO,S,1,n\r\n"}) {
    testing::WriteBytes(dir / "F.VSM", bytes);
    ExpectSameReading((dir / "F.VSM").string(), 0);
  }
}

// The stream meets a damage later than the first pass does (it reads the file once), but
// where the two meet the same damage they report it alike.
TEST(SampleStream, DamagedFilesStopWithTheSameError) {
  // A Remark line without a comma: its key is REM, and the next line's keyword is read as
  // the point's first number.
  ExpectSameReading(HYSTREM_TEST_DATA_DIR "/results/mixed.vsm", 0, true);
  testing::ScratchDirectory dir;
  const std::string path = (dir / "D.VSM").string();
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a text where a number belongs",
       "AMO,S1,1,n\r\nREM,1,.5,2,.1\r\nAMO,S2,1,n\r\nREM,1,.5,x,.1\r\n"},
      {"a point cut short by the end of the file", "AMO,S1,1,n\r\nHIS,1,.5,2"},
      {"an AMO line cut short by the end of the file", "AMO,S1,1,n\r\nAMO,S2"},
      {"blanks after the last line end", "AMO,S1,1,n\r\nREM,1,.5,2,.1\r\n   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteBytes(path, c.bytes);
    const Reading loaded = ByLoadSample(path);
    const Reading streamed = ByStream(path);
    ASSERT_FALSE(loaded.error.empty());
    EXPECT_EQ(streamed.error, loaded.error);
  }
}

// A stream started where another stood after a sample reads on as that one does: the same
// samples, line numbers, quality lines and errors.
TEST(SampleStream, StartedWhereAnotherStoodItReadsOnAlike) {
  testing::ScratchDirectory dir;
  const std::string damaged = (dir / "D.VSM").string();
  // NULs before an AMO line, a lone LF and a lone CR, an AMO item after an empty first
  // item, a quality line not in the import's form, blanks before an AMO, a damaged point.
  testing::WriteBytes(damaged,
                      "AMO,S1,1,n\r\n\0\0AMO,S2,2,m\nREM,1,.5,2,.1\r,AMO,S3,1,q\r\n"
                      "QUALIDADE,bad\r\n  AMO,S4,1,n\r\nREM,1,.5,x,.1\r\n"s);
  for (const std::string& path :
       {std::string(HYSTREM_EXAMPLES_DIR "/SED1.VSM"),
        std::string(HYSTREM_TEST_DATA_DIR "/reader/writeback_form.vsm"),
        std::string(HYSTREM_TEST_DATA_DIR "/batch/stream_cases.vsm"), damaged}) {
    SCOPED_TRACE(path);
    std::vector<Resume> resumes;
    const Reading whole = ByStream(path, &resumes);
    ASSERT_GE(resumes.size(), 2u);
    for (std::size_t i = 0; i < resumes.size(); ++i) {
      SCOPED_TRACE(i);
      const Reading rest = ByStream(path, nullptr, resumes[i]);
      EXPECT_EQ(rest.error, whole.error);
      EXPECT_EQ(rest.lines, std::vector<long>(whole.lines.begin() + static_cast<long>(i) + 1,
                                              whole.lines.end()));
      ASSERT_EQ(rest.samples.size(), whole.samples.size() - i - 1);
      for (std::size_t j = 0; j < rest.samples.size(); ++j) {
        ExpectSameSample(whole.samples[i + 1 + j], rest.samples[j]);
      }
    }
  }
}

TEST(SampleStream, NextOffsetIsTheNextAmoLineOrTheEnd) {
  testing::ScratchDirectory dir;
  const std::string path = (dir / "F.VSM").string();
  const std::string bytes =
      "head\r\nAMO,S1,1,n\r\nREM,1,.5,2,.1\r\n  AMO,S2,1,n\r\nHIS,1,.5,2,.1\r\n\x1A\r\n";
  testing::WriteBytes(path, bytes);
  SampleStream stream(path, 6, 2);
  EXPECT_EQ(stream.nextOffset(), 6);
  EXPECT_EQ(stream.lineAt(), 2);
  Sample sample;
  ASSERT_TRUE(stream.Next(sample));
  EXPECT_EQ(stream.lineNumber(), 2);
  EXPECT_EQ(stream.nextOffset(), static_cast<long long>(bytes.find("  AMO")));
  EXPECT_EQ(stream.lineAt(), 4);
  ASSERT_TRUE(stream.Next(sample));
  EXPECT_EQ(sample.name, "S2");
  EXPECT_EQ(stream.nextOffset(), static_cast<long long>(bytes.find('\x1A')));
  EXPECT_EQ(stream.lineAt(), 6);
  EXPECT_FALSE(stream.Next(sample));
  EXPECT_TRUE(stream.end().ctrlZ);
  EXPECT_EQ(stream.end().line, 6);
}

// The batch reads every sample into one Sample that the analysis of the one before has
// changed (mirrored points appended, moments corrected): it must come out as a new one.
TEST(SampleStream, ASampleReusedAfterItsAnalysisReadsAsANewOne) {
  const std::string path = HYSTREM_EXAMPLES_DIR "/SED1.VSM";
  SampleStream reusing(path);
  SampleStream fresh(path);
  Sample reused;
  AnalysisState state;
  int samples = 0;
  for (;;) {
    Sample expected;
    const bool more = fresh.Next(expected);
    ASSERT_EQ(reusing.Next(reused), more);
    if (!more) break;
    ExpectSameSample(expected, reused);
    AnalyseSample(reused, state, AnalysisOptions{});
    ++samples;
  }
  EXPECT_EQ(samples, 8);
  // A sample with longer curves than the next: nothing of it is left behind.
  reused.hysteresis.AppendLoadedPoint(1, 2, 3, 4);
  reused.Clear();
  ExpectSameCurve(Sample().hysteresis, reused.hysteresis, "cleared");
  EXPECT_TRUE(reused.name.empty() && reused.note.empty() && reused.mass == 0);
}

TEST(SampleStream, MissingFileIsNotFound) {
  testing::ScratchDirectory dir;
  EXPECT_TRUE(testing::ThrowsError([&] { SampleStream stream((dir / "NONE.VSM").string()); },
                                   "File not found"));
}

}  // namespace
}  // namespace hystrem
