#pragma once
// A whole MagIC contribution of a batch run (--magic DIR): the contribution, locations,
// sites, samples, specimens and measurements tables, each a tab-delimited file, and the
// one upload file that holds them all, separated by ">>>>>>>>>>" lines.

#include <cstddef>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/curves/results.h"
#include "analysis/curves/sample.h"
#include "files/quality_line.h"

namespace hystrem {

// The table files' names in DIR, in the upload file's order, and the upload file's.
extern const char* const kMagicTableNames[6];  // "contribution", ..., "measurements"
extern const char* const kMagicUploadFile;     // "upload.txt"

// What a contributor says of a specimen (--magic-meta FILE): a CSV file whose first line
// names its columns, of these: specimen (the one it needs), sample, site, location, lat,
// lon (decimal degrees), geologic_class, geologic_type, lithology, citation,
// location_type. An empty cell keeps the default.
struct MagicMeta {
  std::string sample, site, location, lat, lon, geologicClass, geologicType, lithology,
      citation, locationType;
  long line = 0;
  bool used = false;
};
struct MagicMetaFile {
  std::string path;
  std::map<std::string, MagicMeta> specimens;  // by the specimen's name, UTF-8
};
// Throws HystremError naming the file and line for a file without a specimen column, an
// unknown column, a line of more cells than columns, a latitude or longitude that is not a
// number in range, and a specimen named twice.
MagicMetaFile ReadMagicMeta(const std::string& path);

class MagicContribution {
 public:
  MagicContribution(const AnalysisOptions& options, std::string version,
                    MagicMetaFile meta = {});

  // One sample of `file`: `measured` as it was read (before the analysis prepared its
  // curves), with the analysis and the import's figures. Names: specimen = the sample's
  // name, sample = specimen, site = sample, location = the file's name without its folders
  // and extension.
  void Add(const std::string& file, const Sample& measured, const SampleAnalysis& analysis,
           const std::optional<ImportQuality>& quality);

  // The names (CP437) of the next file's samples that have no mass of their own (an
  // instrument file imported without one, written with 1 g): no weight and no
  // mass-normalised values for them.
  void SetMassless(std::set<std::string> names) { massless_ = std::move(names); }

  // Every table as its file's text ("tab\tNAME", the header, the rows), in the order of
  // kMagicTableNames.
  std::vector<std::string> Tables() const;

  // Writes the table files and the upload file into `dir` (created when missing), each in
  // one step, and says on `err` what the contributor still has to fill in. Throws
  // HystremError naming the file.
  void Write(const std::string& dir, std::ostream& err) const;

 private:
  AnalysisOptions options_;
  std::string version_;
  std::vector<std::string> specimenRows_, measurementRows_;
  struct Place {
    std::string name, parent, lat, lon, geologicClass, geologicType, lithology, citation,
        locationType;
  };
  // Each in order of first use; a name given again keeps its first row.
  std::vector<Place> locations_, sites_, samples_;
  MagicMetaFile meta_;
  std::set<std::string> specimenNames_;
  std::set<std::string> massless_;
  std::set<std::string> methodCodes_;
  long sequence_ = 0;
};

}  // namespace hystrem
