// The batch table's cells and writers: which results a row holds, the text forms of its
// numbers, CSV quoting and JSON validity.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/magic_export.h"
#include "app/table_writers.h"
#include "support/batch_output.h"
#include "support/gcc_false_warnings.h"

namespace hystrem {
namespace {

CellTexts TextsOfColumn(const std::string& name, const SampleAnalysis& analysis) {
  for (const ResultQuantity& quantity : ResultQuantities()) {
    if (name == quantity.key) return TextsOf(quantity.CellOf(analysis));
  }
  ADD_FAILURE() << "no column " << name;
  return {};
}

// A sample whose loop and remanence curve gave everything, with distinct values.
SampleAnalysis FullAnalysis() {
  SampleAnalysis a;
  RemanenceResults& r = a.remanence;
  r.present = true;
  r.hcrTotal = {35.2468f, 0.734f, 1, true};
  r.saturatedFound = true, r.mrsSat.shown = r.hcrSat.shown = true;
  r.mrsSat.value = 3.4123f, r.mrsSat.error = 0.02f, r.mrsSat.decimals = 2;
  r.hcrSat.value = 33.1f, r.hcrSat.error = 0.5f, r.hcrSat.decimals = 1;
  HysteresisResults& h = a.hysteresis;
  h.present = true;
  h.mrsTotal.value = 3.5f, h.mrsTotal.error = 0.06f, h.mrsTotal.decimals = 2;
  h.mrsTotal.shown = true;
  h.hcTotal = {-12.34f, 0.1f, 1, true};
  h.hcrHcTotal.value = 2.85f, h.hcrHcTotal.error = 0.08306468f, h.hcrHcTotal.shown = true;
  h.hcrHcTotal.decimals = 2;
  h.k0 = {45.123f, 0.3f, 1, true};
  h.kSat = {12.44f, 0.2f, 1, true};
  h.kSatRatio = {98.6f, 0.5f, 1, true};
  h.highFieldFound = true, h.msSat.shown = h.hcSat.shown = true;
  h.msSat.value = 8.2f, h.msSat.error = 0.1f, h.msSat.decimals = 1;
  h.hcSat.value = 12.3f, h.hcSat.error = 0.1f, h.hcSat.decimals = 1;
  h.mrsMsSat = {0.2512f, 0.00012f, 4, true};
  h.hcrHcSat = {2.69f, 0.05f, 2, true};
  r.sRatio = {0.9012f, 0.0027f, 3, true};
  r.hirm = {0.3336f, 0.0094f, 3, true};
  h.brh = {98.01f, 0.88f, 1, true};
  h.eHys = {2942.05f, 12.2f, 0, true};
  h.bsat = {412.5f, 6.2f, 0, true};
  h.mrsMsLoop = {0.454f, 0.017f, 2, true};
  h.bih = {104.7f, 3.9f, 0, true};
  h.sigmaHys = {-0.3606f, 0.038f, 2, true};
  h.loopBySymmetry = true;
  return a;
}

TEST(BatchCells, FullAndShownFormsOfEveryColumn) {
  struct Expected {
    const char* column;
    CellTexts texts;
  };
  const Expected expected[] = {
      {"hcr_total", {"35.2468", ".734", "35.2", ".7"}},
      {"s_ratio", {".9012", ".0027", ".901", ".003"}},
      {"hirm", {".3336", ".0094", ".334", ".009"}},
      {"mrs_sat", {"3.4123", ".02", "3.41", ".02"}},
      {"hcr_sat", {"33.1", ".5", "33.1", ".5"}},
      {"mrs_total", {"3.5", ".06", "3.5", ".06"}},
      {"hc_total", {"-12.34", ".1", "-12.3", ".1"}},
      {"hcr_hc_total", {"2.85", "8.306468E-02", "2.85", ".08"}},
      {"brh", {"98.01", ".88", "98", ".9"}},
      {"bsat", {"412.5", "6.2", "413", "6"}},
      {"e_hys", {"2942.05", "12.2", "2942", "12"}},
      {"k0", {"45.123", ".3", "45.1", ".3"}},
      {"ksat", {"12.44", ".2", "12.4", ".2"}},
      {"ksat_k0", {"98.6", ".5", "98.6", ".5"}},
      {"ms_sat", {"8.2", ".1", "8.2", ".1"}},
      {"hc_sat", {"12.3", ".1", "12.3", ".1"}},
      {"mrs_ms_sat", {".2512", ".00012", ".2512", ".0001"}},
      {"hcr_hc_sat", {"2.69", ".05", "2.69", ".05"}},
      {"mrs_ms_loop", {".454", ".017", ".45", ".02"}},
      {"bih", {"104.7", "3.9", "105", "4"}},
      {"sigma_hys", {"-.3606", ".038", "-.36", ".04"}},
  };
  ASSERT_EQ(ResultQuantities().size(), std::size(expected));
  const SampleAnalysis analysis = FullAnalysis();
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].column);
    EXPECT_STREQ(ResultQuantities()[i].key, expected[i].column);  // the order of the table
    const CellTexts t = TextsOfColumn(expected[i].column, analysis);
    EXPECT_EQ(t.value, expected[i].texts.value);
    EXPECT_EQ(t.error, expected[i].texts.error);
    EXPECT_EQ(t.valueShown, expected[i].texts.valueShown);
    EXPECT_EQ(t.errorShown, expected[i].texts.errorShown);
    // The MagIC row finds its columns by name.
    EXPECT_EQ(&ResultQuantityNamed(expected[i].column), &ResultQuantities()[i]);
  }
  EXPECT_THROW(ResultQuantityNamed("mrs_sat_total"), std::logic_error);
}

// A value is only in the row when the sample gave it and the page shows its line; the
// analysis's "not found" zero never appears as a number.
TEST(BatchCells, NotFoundAndHiddenResultsAreEmpty) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    const char* column;
    void (*change)(SampleAnalysis&);
  };
  const Case cases[] = {
      {"no remanence curve", "hcr_total", [](SampleAnalysis& a) { a.remanence.present = false; }},
      {"no remanence curve", "mrs_sat", [](SampleAnalysis& a) { a.remanence.present = false; }},
      {"no loop", "k0", [](SampleAnalysis& a) { a.hysteresis.present = false; }},
      {"no loop", "mrs_ms_sat", [](SampleAnalysis& a) { a.hysteresis.present = false; }},
      {"Hcr not found", "hcr_total",
       [](SampleAnalysis& a) {
         a.remanence.hcrTotal.value = 0;
         a.remanence.hcrTotal.shown = false;
       }},
      // The saturated Mrs goes with the Hcr line: found, but the page leaves both out.
      {"saturated Hcr not found", "mrs_sat",
       [](SampleAnalysis& a) {
         a.remanence.hcrSat.value = 0;
         a.remanence.mrsSat.shown = a.remanence.hcrSat.shown = false;
       }},
      // The page writes "Mrs=0±..." and "Hc=0±.1" for a loop without those crossings.
      {"no zero-field crossing", "mrs_total",
       [](SampleAnalysis& a) { a.hysteresis.mrsTotal.value = 0; }},
      {"no saturated zero-moment crossing", "hc_sat",
       [](SampleAnalysis& a) { a.hysteresis.hcSat.value = 0; }},
      {"Ksat not computed", "ksat", [](SampleAnalysis& a) { a.hysteresis.kSat.shown = false; }},
      {"no Ksat/K0 line", "ksat_k0",
       [](SampleAnalysis& a) { a.hysteresis.kSatRatio.shown = false; }},
      {"no high-field line", "ms_sat",
       [](SampleAnalysis& a) { a.hysteresis.msSat.shown = a.hysteresis.hcSat.shown = false; }},
      {"no Hcr/Hc line", "hcr_hc_total",
       [](SampleAnalysis& a) { a.hysteresis.hcrHcTotal.shown = false; }},
      {"a value that is not a number", "hcr_hc_sat",
       [](SampleAnalysis& a) {
         a.hysteresis.hcrHcSat.value = std::numeric_limits<float>::infinity();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.column);
    SampleAnalysis analysis = FullAnalysis();
    c.change(analysis);
    const CellTexts t = TextsOfColumn(c.column, analysis);
    EXPECT_EQ(t.value + t.error + t.valueShown + t.errorShown, "");
  }
  // An uncertainty that is not a number leaves only its own cells empty.
  SampleAnalysis analysis = FullAnalysis();
  analysis.hysteresis.k0.error = nan;
  const CellTexts t = TextsOfColumn("k0", analysis);
  EXPECT_EQ(t.value, "45.123");
  EXPECT_EQ(t.valueShown, "45.1");
  EXPECT_EQ(t.error + t.errorShown, "");
}

TEST(BatchText, JsonNumbersFromNumberText) {
  EXPECT_EQ(JsonNumber(".25"), "0.25");
  EXPECT_EQ(JsonNumber("-.25"), "-0.25");
  EXPECT_EQ(JsonNumber("0"), "0");
  EXPECT_EQ(JsonNumber("12.5"), "12.5");
  EXPECT_EQ(JsonNumber("-12.3"), "-12.3");
  EXPECT_EQ(JsonNumber("1E+07"), "1E+07");
  EXPECT_EQ(JsonNumber("3.333333E-02"), "3.333333E-02");
  EXPECT_EQ(JsonNumber("-1.234568E+07"), "-1.234568E+07");
  for (const char* text : {".25", "-.25", "0", "1E+07", "3.333333E-02", "-1E-08"}) {
    EXPECT_NO_THROW(testing::ParseJson(JsonNumber(text))) << text;
  }
}

TEST(BatchText, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  EXPECT_EQ(CsvField("SED1-01"), "SED1-01");
  EXPECT_EQ(CsvField("a b;c"), "a b;c");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("S\"1"), "\"S\"\"1\"");
  EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
  EXPECT_EQ(CsvField("lf\nonly"), "\"lf\nonly\"");
  EXPECT_EQ(CsvField(""), "");
  // Control bytes never reach a terminal as they are: an escape sequence in a name, a
  // bell, a delete. A tab stays.
  EXPECT_EQ(CsvField("S\x1B[31m1\x07\x7F\tx"), "S\\x1B[31m1\\x07\\x7F\tx");
  EXPECT_EQ(CsvField("a,\x1B"), "\"a,\\x1B\"");
}

TEST(BatchText, JsonStringsEscapeQuotesBackslashesAndControls) {
  EXPECT_EQ(JsonString("S1"), "\"S1\"");
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString("tab\there\x01"), "\"tab\\u0009here\\u0001\"");
  EXPECT_EQ(JsonString("CAL\xC3\x87" "ADA"), "\"CAL\xC3\x87" "ADA\"");  // UTF-8 as it is
  EXPECT_EQ(testing::ParseJson(JsonString("a\"b\\c\r\n\x1F")).text, "a\"b\\c\r\n\x1F");
}

BatchSample Row(const std::string& name, const SampleAnalysis& analysis) {
  BatchSample sample;
  sample.name = name;
  sample.mass = 0.25f;
  sample.analysis = analysis;
  return sample;
}

TEST(BatchWriters, CsvHasAHeaderAndOneRecordPerSample) {
  std::ostringstream out;
  const auto writer = MakeCsvWriter(out);
  SampleAnalysis empty;
  writer->Row(Row("a,\"b\"", FullAnalysis()));
  writer->Row(Row("CAL\x80" "ADA", empty));
  writer->Finish();
  const auto records = testing::ParseCsv(out.str());
  ASSERT_EQ(records.size(), 3u);
  const auto& header = records[0];
  // File, name and mass; each result twice over; the 10 high-field columns; method and
  // warning; the quality columns, the corrections and the two texts of the published
  // parameters.
  ASSERT_EQ(header.size(),
            3u + 4u * ResultQuantities().size() + 10u + 2u + QualityColumns().size() + 3u);
  EXPECT_EQ(header[0], "file");
  EXPECT_EQ(header[1], "name");
  EXPECT_EQ(header[2], "mass");
  EXPECT_EQ(header[3], "hcr_total");
  EXPECT_EQ(header[4], "hcr_total_error");
  EXPECT_EQ(header[5], "s_ratio");
  EXPECT_EQ(header[3 + 2 * ResultQuantities().size()], "hcr_total_shown");
  EXPECT_EQ(header[4 + 2 * ResultQuantities().size()], "hcr_total_error_shown");
  // and "corrections", "loop_branches", "parameter_notes"
  const std::size_t quality = QualityColumns().size() + 3;
  EXPECT_EQ(header[header.size() - quality - 13], "sigma_hys_error_shown");
  EXPECT_EQ(header[header.size() - quality - 12], "high_field_slope");
  EXPECT_EQ(header[header.size() - quality - 6], "ms_sat_error_ends");
  EXPECT_EQ(header[header.size() - quality - 3], "high_field_test_p");
  EXPECT_EQ(header[header.size() - quality - 2], "high_field_method");
  EXPECT_EQ(header[header.size() - quality - 1], "warning");
  EXPECT_EQ(header[header.size() - quality], "q");
  EXPECT_EQ(header[header.size() - 3], "corrections");
  EXPECT_EQ(header[header.size() - 2], "loop_branches");
  EXPECT_EQ(header.back(), "parameter_notes");

  const auto rows = testing::CsvRows(out.str());
  EXPECT_EQ(rows[0].at("name"), "a,\"b\"");
  EXPECT_EQ(rows[0].at("mass"), ".25");
  EXPECT_EQ(rows[0].at("hc_total"), "-12.34");
  EXPECT_EQ(rows[0].at("hc_total_shown"), "-12.3");
  EXPECT_EQ(rows[1].at("name"), "CAL\xC3\x87" "ADA");  // CP437 80h as UTF-8
  EXPECT_EQ(rows[1].at("high_field_method"), "local");
  for (const auto& [column, cell] : rows[1]) {
    if (column != "name" && column != "mass" && column != "high_field_method" &&
        column != "file") {
      EXPECT_EQ(cell, "") << column;
    }
  }
}

TEST(BatchWriters, TheUnitsLineNamesEveryColumnsUnit) {
  std::ostringstream out;
  const auto writer = MakeCsvWriter(out, true);
  writer->Row(Row("S1", FullAnalysis()));
  writer->Finish();
  const auto records = testing::ParseCsv(out.str());
  ASSERT_EQ(records.size(), 3u);
  const auto& header = records[0];
  const auto& units = records[1];
  ASSERT_EQ(units.size(), header.size());
  std::map<std::string, std::string> unitOf;
  for (std::size_t i = 0; i < header.size(); ++i) unitOf[header[i]] = units[i];
  for (const ResultQuantity& quantity : ResultQuantities()) {
    const std::string name = quantity.key;
    for (const std::string& c : {name, name + "_error", name + "_shown", name + "_error_shown"}) {
      EXPECT_EQ(unitOf.at(c), UnitText(quantity.unit)) << c;
    }
  }
  for (const QualityColumn& column : QualityColumns()) {
    ASSERT_NE(column.unit, nullptr) << column.name;
    EXPECT_EQ(unitOf.at(column.name), column.unit) << column.name;
  }
  EXPECT_EQ(unitOf.at("corrections"), "");
  const std::map<std::string, std::string> expected = {
      {"file", ""}, {"name", ""}, {"mass", "g"}, {"hcr_total", "mT"}, {"mrs_sat", "uAm2"},
      {"k0", "1E-8 m3/kg"}, {"ksat_k0", "%"}, {"mrs_ms_sat", "1"}, {"high_field_method", ""},
      {"warning", ""}};
  for (const auto& [column, unit] : expected) EXPECT_EQ(unitOf.at(column), unit) << column;
  EXPECT_EQ(records[2][1], "S1");  // the data follow the two header lines
}

TEST(BatchWriters, TheFileColumnOfAFileNamedInLatin1StaysValidJson) {
  std::ostringstream out;
  const auto writer = MakeJsonWriter(out);
  BatchSample row = Row("S1", FullAnalysis());
  row.file = "\xE9t\xE9 \xC3\xA9.VSM";  // Latin-1 bytes, then a UTF-8 letter
  writer->Row(row);
  writer->Finish();
  const testing::Json doc = testing::ParseJson(out.str());
  EXPECT_EQ(doc.items[0]["file"].text, "\xEF\xBF\xBDt\xEF\xBF\xBD \xC3\xA9.VSM");
}

TEST(BatchWriters, JsonIsOneArrayOfObjectsWithNullForEmptyCells) {
  std::ostringstream out;
  const auto writer = MakeJsonWriter(out);
  SampleAnalysis partial = FullAnalysis();
  partial.hysteresis.present = false;
  writer->Row(Row("a\"b", FullAnalysis()));
  writer->Row(Row("T\tab", partial));
  writer->Finish();
  const testing::Json doc = testing::ParseJson(out.str());
  ASSERT_EQ(doc.kind, testing::Json::Kind::Array);
  ASSERT_EQ(doc.items.size(), 2u);
  const testing::Json& first = doc.items[0];
  EXPECT_EQ(first["name"].text, "a\"b");
  EXPECT_EQ(first["mass"].text, "0.25");
  EXPECT_EQ(first["mrs_ms_sat"].text, "0.2512");
  EXPECT_EQ(first["mrs_ms_sat_error"].text, "0.00012");
  EXPECT_EQ(first["hcr_hc_total_error"].text, "8.306468E-02");
  EXPECT_EQ(first["shown"]["mrs_ms_sat_error"].text, "0.0001");
  EXPECT_EQ(first["shown"]["hc_total"].text, "-12.3");
  // Every column and its uncertainty, in both sets, in table order.
  // and "corrections", "loop_branches", "parameter_notes"
  const std::size_t quality = QualityColumns().size() + 3;
  EXPECT_EQ(first.order.size(), 4u + 2u * ResultQuantities().size() + 10u + 2u + quality);
  EXPECT_EQ(first.order[first.order.size() - quality - 13], "shown");
  EXPECT_EQ(first.order[first.order.size() - quality - 12], "high_field_slope");
  EXPECT_EQ(first.order[first.order.size() - quality - 1], "warning");
  EXPECT_EQ(first.order.back(), "parameter_notes");
  EXPECT_EQ(first["loop_branches"].text, "symmetry");
  EXPECT_EQ(first["parameter_notes"].kind, testing::Json::Kind::Null);
  EXPECT_EQ(first["q"].kind, testing::Json::Kind::Null);
  EXPECT_EQ(first["shown"].order.size(), 2u * ResultQuantities().size());
  const testing::Json& second = doc.items[1];
  EXPECT_EQ(second["name"].text, "T\tab");
  EXPECT_EQ(second["hcr_total"].text, "35.2468");
  EXPECT_EQ(second["k0"].kind, testing::Json::Kind::Null);
  EXPECT_EQ(second["shown"]["k0_error"].kind, testing::Json::Kind::Null);

  std::ostringstream none;
  MakeJsonWriter(none)->Finish();
  EXPECT_EQ(testing::ParseJson(none.str()).items.size(), 0u);
}

// A table formed row by row in worker threads and written in chunks of rows must be the
// table Row writes, in every format, also across the writers' blocks.
TEST(BatchWriters, RowsFormattedInThreadsAndWrittenInChunksAreTheRowsRowWrites) {
  SampleAnalysis partial = FullAnalysis();
  partial.hysteresis.present = false;
  std::vector<BatchSample> samples;
  for (int i = 0; i < 1500; ++i) {
    HYSTREM_GCC_FALSE_WARNING_BEGIN("-Wrestrict")
    BatchSample sample = Row("S" + std::to_string(i), i % 3 == 1 ? partial : FullAnalysis());
    HYSTREM_GCC_FALSE_WARNING_END()
    sample.file = "F.VSM";
    if (i % 3 == 2) sample.analysis = SampleAnalysis();
    if (i % 5 == 0) sample.quality = ImportQuality{};
    samples.push_back(sample);
  }
  using Make = std::unique_ptr<BatchTableWriter> (*)(std::ostream&);
  const std::pair<const char*, Make> formats[] = {
      {"csv", [](std::ostream& out) { return MakeCsvWriter(out, true); }},
      {"json", [](std::ostream& out) { return MakeJsonWriter(out); }},
      {"magic", [](std::ostream& out) { return MakeMagicSpecimensWriter(out, AnalysisOptions()); }},
  };
  for (const auto& [format, make] : formats) {
    std::ostringstream byRow;
    const auto rowWriter = make(byRow);
    for (const BatchSample& sample : samples) rowWriter->Row(sample);
    rowWriter->Finish();

    std::ostringstream chunked;
    const auto writer = make(chunked);
    std::vector<std::string> texts(samples.size());
    std::vector<std::thread> workers;
    constexpr std::size_t kWorkers = 4;
    for (std::size_t w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        for (std::size_t i = w; i < samples.size(); i += kWorkers) {
          writer->FormatRow(samples[i], i, texts[i]);
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    // Chunks of 1, 2, 3, ... rows, then all the rest at once, more than a block holds.
    for (std::size_t first = 0, count = 1; first < samples.size(); first += count, ++count) {
      if (first > 300) count = samples.size() - first;
      std::string chunk;
      for (std::size_t i = first; i < first + count; ++i) chunk += texts[i];
      EXPECT_EQ(writer->RowsWritten(), first);
      writer->WriteFormatted(chunk, count);
    }
    writer->Finish();
    EXPECT_GT(byRow.str().size(), 4u * 65'536u) << format;
    EXPECT_TRUE(byRow.str() == chunked.str()) << format;
  }
}

TEST(BatchWriters, FlushPassesTheRowsWrittenOnAndFinishEndsTheTable) {
  std::ostringstream out;
  const auto writer = MakeJsonWriter(out);
  writer->Row(Row("S1", FullAnalysis()));
  EXPECT_EQ(out.str(), "");  // held in the writer's block
  writer->Flush();
  const std::string firstRow = out.str();
  EXPECT_EQ(firstRow.substr(0, 2), "[\n");
  EXPECT_EQ(firstRow.back(), '}');
  writer->Row(Row("S2", FullAnalysis()));
  writer->Finish();
  EXPECT_EQ(out.str().substr(0, firstRow.size()), firstRow);
  EXPECT_EQ(testing::ParseJson(out.str()).items.size(), 2u);
}

// An output that takes a number of bytes and then fails, as a full disk does.
class FillingBuffer : public std::streambuf {
 public:
  explicit FillingBuffer(std::size_t room) : room_(room) {}
  std::size_t taken() const { return taken_; }

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const auto wanted = static_cast<std::size_t>(n);
    const std::size_t fits = wanted < room_ - taken_ ? wanted : room_ - taken_;
    taken_ += fits;
    return static_cast<std::streamsize>(fits);
  }
  int_type overflow(int_type c) override {
    if (taken_ == room_) return traits_type::eof();
    ++taken_;
    return c;
  }

 private:
  std::size_t room_;
  std::size_t taken_ = 0;
};

// The rows a failing output really took are told apart from those handed to the writer:
// a stop message must not count rows that never reached the table.
TEST(BatchWriters, RowsDeliveredStopAtTheBlockTheOutputRefused) {
  for (const std::size_t room : {std::size_t{0}, std::size_t{100'000}, std::size_t{10'000'000}}) {
    SCOPED_TRACE(room);
    FillingBuffer buffer(room);
    std::ostream out(&buffer);
    const auto writer = MakeCsvWriter(out, false);
    std::size_t wholeBytes = 0;  // bytes of the rows so far
    std::size_t fitting = 0;     // rows whose bytes fit in the room
    for (int i = 0; i < 400; ++i) {
      std::string text;
      HYSTREM_GCC_FALSE_WARNING_BEGIN("-Wrestrict")
      writer->FormatRow(Row("S" + std::to_string(i), FullAnalysis()), writer->RowsWritten(), text);
      HYSTREM_GCC_FALSE_WARNING_END()
      writer->WriteFormatted(text, 1);
      wholeBytes += text.size();
      if (wholeBytes <= room) fitting = writer->RowsWritten();
    }
    writer->Flush();
    EXPECT_EQ(writer->RowsWritten(), 400u);
    if (room >= wholeBytes) {
      EXPECT_EQ(writer->RowsDelivered(), 400u);
    } else {
      // Whole blocks: at most the rows that fit, and none past the first refused block.
      EXPECT_LE(writer->RowsDelivered(), fitting);
      EXPECT_GT(writer->RowsDelivered() + 200, fitting);
      EXPECT_FALSE(out.good());
    }
  }
}

}  // namespace
}  // namespace hystrem
