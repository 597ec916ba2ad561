// `hystrem --import OUT.VSM INPUT...`: instrument and database files (every format of
// files/importers.h) become AMO blocks of a measurement file.
//
// Each input is recognised by its first line and read by its format's reader, as the
// importers' table says. The instrument files are read one at a time, each giving its
// specimens; MagIC files are read together, so that a specimens table in one file gives
// the weights of the measurements in another. Specimens of the same name are
// one block: a loop file and a DCD file of one specimen give one AMO block with HIS and
// REM lines. The blocks are added behind whatever the output file already holds, and the
// file is replaced in one rename only when the whole new content is on the disk, so an
// error leaves it as it was.

#include "app/import_command.h"

#include <algorithm>
#include <map>
#include <new>
#include <ostream>
#include <set>

#include "app/exit_status.h"
#include "files/import_magic.h"
#include "files/import_masses.h"
#include "files/import_specimen.h"
#include "files/import_text.h"
#include "files/importers.h"
#include "files/measurement_file.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

// Longer names run into the next column of the selection screen.
constexpr std::size_t kShownNameLength = 9;

using UsageError = ImportUsageError;

bool Has(const ImportCurve& curve) { return !curve.empty(); }

// Adds `from`'s curves to `into`, which has the same name.
void Merge(ImportedSpecimen& into, ImportedSpecimen&& from) {
  const auto take = [&](ImportCurve& target, ImportCurve& source, const char* what) {
    if (!Has(source)) return;
    if (Has(target)) {
      throw HystremError("", 0,
                         "specimen \"" + Cp437ToUtf8(into.name) + "\" has two " + what + ": " +
                             target.file +
                             " (" + target.label + ") and " + source.file + " (" +
                             source.label + "); import them in separate runs or rename one "
                             "with --name");
    }
    target = std::move(source);
  };
  take(into.loop, from.loop, "loops");
  take(into.backfield, from.backfield, "backfield curves");
  take(into.irm, from.irm, "IRM acquisition curves");
  if (!into.massG && from.massG) {
    into.massG = from.massG;
    into.massSource = from.massSource;
    into.massCaution = from.massCaution;
  } else if (into.massG && from.massG && *into.massG != *from.massG) {
    into.warnings.push_back({from.massSource, 0,
                             "a second mass for \"" + Cp437ToUtf8(into.name) +
                                 "\" is not used (the one of " +
                                 into.massSource + " is)"});
  }
  if (!into.saturatingFieldMt) into.saturatingFieldMt = from.saturatingFieldMt;
  into.otherFieldMaxMt = std::max(into.otherFieldMaxMt, from.otherFieldMaxMt);
  if (!from.note.empty()) into.note += (into.note.empty() ? "" : "; ") + from.note;
  into.warnings.insert(into.warnings.end(), from.warnings.begin(), from.warnings.end());
}

std::string OutputNameFor(const std::string& name) {
  return FileNameOf(name).find('.') == std::string::npos ? name + ".VSM" : name;
}

// The readable part of an existing measurement file, ready for blocks to follow: up to a
// Ctrl-Z in its last kCtrlZWindowBytes (where the program's appending starts too), ended
// by a line end.
std::string ExistingContent(const std::string& path) {
  InputFile file(path);
  std::string bytes;
  for (int c = file.Get(); c >= 0; c = file.Get()) bytes += static_cast<char>(c);
  const std::size_t ctrlZ = bytes.find('\x1A');
  if (ctrlZ != std::string::npos) {
    if (bytes.size() - ctrlZ > static_cast<std::size_t>(kCtrlZWindowBytes)) {
      throw HystremError(path, 0,
                         "a Ctrl-Z at byte " + std::to_string(ctrlZ + 1) +
                             " ends the readable content, and samples written after it could "
                             "not be read: nothing was written");
    }
    // A closing Ctrl-Z and its padding go; anything else behind it is the user's and would
    // be lost with them.
    if (bytes.find_first_not_of(std::string("\x1A\0 \t\r\n", 6), ctrlZ) != std::string::npos) {
      throw HystremError(path, 0,
                         "a Ctrl-Z at byte " + std::to_string(ctrlZ + 1) +
                             " hides the bytes behind it, which adding samples would cut off: "
                             "nothing was written (remove the Ctrl-Z and try again)");
    }
    bytes.resize(ctrlZ);
  }
  if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') bytes += "\r\n";
  return bytes;
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

PreparedImport PrepareImport(const CommandLine& line, const std::vector<std::string>& files,
                             std::ostream& err) {
  ImportInputs inputs;
  ImportOptions options;
  if (!line.importColumns.empty()) ParseColumnList(line.importColumns, options.columns);
  options.columns.fieldUnit = line.fieldUnit;
  options.columns.momentUnit = line.momentUnit;
  if (line.importMassGiven) options.columns.massG = line.importMass;
  for (const std::string& path : files) ReadImportInput(path, options, inputs);
  std::vector<ImportedSpecimen>& specimens = inputs.specimens;
  std::vector<ImportWarning> warnings;
  std::optional<double> massG;
  if (line.importMassGiven) massG = line.importMass;
  std::vector<ImportedSpecimen> magic = MagicSpecimens(inputs.magicFiles, massG, warnings);

  if (!line.importName.empty()) {
    if (magic.size() > 1) {
      throw UsageError("--name names one specimen, but the MagIC files hold " +
                       std::to_string(magic.size()));
    }
    const std::string name = ImportedText(line.importName, "--name", warnings);
    if (name.empty()) throw UsageError("--name needs a name that is not blank");
    // A file of loops at several temperatures keeps them apart: "NAME 300K".
    for (auto& s : specimens) s.name = name + s.nameSuffix;
    for (auto& s : magic) s.name = name;
  }
  for (auto& s : magic) specimens.push_back(std::move(s));

  // One block per name, in the order the names first appear.
  std::vector<ImportedSpecimen> merged;
  std::map<std::string, std::size_t> byName;
  for (auto& s : specimens) {
    const auto it = byName.find(s.name);
    if (it == byName.end()) {
      byName.emplace(s.name, merged.size());
      merged.push_back(std::move(s));
    } else {
      Merge(merged[it->second], std::move(s));
    }
  }
  if (line.importMassGiven) {
    // The loops of one file (at several temperatures) are one specimen's.
    std::set<std::string> sources;
    for (const auto& s : merged) {
      for (const ImportCurve* c : {&s.loop, &s.backfield, &s.irm}) {
        if (!c->empty()) sources.insert(c->file);
      }
    }
    if (merged.size() > 1 && sources.size() != 1) {
      throw UsageError("--mass is the mass of one specimen, but the inputs hold " +
                       std::to_string(merged.size()) + " (give their masses with --masses FILE)");
    }
    for (auto& s : merged) {
      s.massG = line.importMass;
      s.massSource = "--mass";
      s.massCaution.clear();
    }
  }

  if (!line.importMasses.empty()) {
    if (line.importMassGiven) throw UsageError("--mass and --masses do not go together");
    const std::vector<MassEntry> entries =
        ParseMassLines(line.importMasses, ReadImportLines(line.importMasses));
    std::vector<bool> used(entries.size(), false);
    for (auto& s : merged) {
      // A loop of a file of several ("KMK242 300K") takes its sample's mass ("KMK242").
      const std::string base = s.name.substr(0, s.name.size() - s.nameSuffix.size());
      const MassEntry* found = nullptr;
      for (std::size_t k = 0; k < entries.size() && !found; ++k) {
        if (entries[k].name == s.name) found = &entries[k];
      }
      for (std::size_t k = 0; k < entries.size() && !found; ++k) {
        if (entries[k].name == base) found = &entries[k];
      }
      if (!found) continue;
      used[static_cast<std::size_t>(found - entries.data())] = true;
      s.massG = found->massG;
      s.massSource = line.importMasses + " (line " + std::to_string(found->line) + ")";
      s.massCaution.clear();
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (!used[k]) {
        warnings.push_back({line.importMasses, entries[k].line,
                            "no specimen named \"" + Cp437ToUtf8(entries[k].name) +
                                "\" among the inputs: its mass is not used"});
      }
    }
  }

  UncertaintyOverride uncertainties;
  if (line.fieldErrorGiven) uncertainties.fieldErrorMt = line.fieldErrorMt;
  if (line.momentErrorGiven) uncertainties.momentErrorUam2 = line.momentErrorUam2;
  LoopProcessing processing;
  processing.center = !line.importNoCenter;
  processing.linearDrift = line.importLinearDrift;

  std::vector<ImportedSample> samples;
  for (const auto& s : merged) {
    ImportedSample sample = ArrangeSpecimen(s, uncertainties, processing);
    if (sample.remanence.empty() && sample.hysteresis.empty()) {
      sample.warnings.push_back(
          {"", 0, "specimen \"" + Cp437ToUtf8(s.name) + "\" has no points to write"});
      warnings.insert(warnings.end(), sample.warnings.begin(), sample.warnings.end());
      continue;
    }
    if (sample.name.size() > kShownNameLength) {
      sample.warnings.push_back(
          {"", 0,
           "the name \"" + Cp437ToUtf8(sample.name) + "\" is longer than " +
               std::to_string(kShownNameLength) +
               " characters and runs into the next column of the selection screen"});
    }
    samples.push_back(std::move(sample));
  }
  if (samples.empty()) {
    for (const auto& w : warnings) err << "hystrem: warning: " << WarningText(w) << "\n";
    throw HystremError("", 0, "the inputs hold no loop or remanence curve: nothing was written");
  }
  return {std::move(samples), std::move(warnings), std::move(inputs.summary)};
}

namespace {

int Import(const CommandLine& line, std::ostream& out, std::ostream& err) {
  if (line.files.empty()) throw UsageError("--import needs the instrument files to read");
  const std::string outputName = OutputNameFor(line.importTo);
  // `hystrem --import loop.hys dcd.hys`, the output forgotten, would append a block to the
  // instrument file itself: an output that an importer takes for its own format is refused.
  if (FileExists(outputName)) {
    std::string first;
    try {
      first = ImportFirstLine(outputName);
    } catch (const HystremError&) {
      // Not readable as a file (a directory, a FIFO): the writing below says why.
    }
    if (RecognisedImporter(first) != nullptr) {
      throw HystremError(outputName, 1,
                         "an instrument file, not a measurement file: nothing was written (the "
                         "measurement file to write comes first: --import OUT.VSM INPUT...)");
    }
  }

  PreparedImport prepared = PrepareImport(line, line.files, err);
  std::vector<ImportedSample>& samples = prepared.samples;
  std::vector<ImportWarning>& warnings = prepared.warnings;
  std::string content;
  std::size_t existing = 0;
  std::set<std::string> existingNames;
  // From reading the file to replacing it, no other run changes it. A file written for the
  // first time is created empty first, so that a second import at the same time waits for
  // this one instead of writing its own; it goes again if this import fails.
  struct Placeholder {
    std::string path;
    bool created = false;
    bool kept = false;
    ~Placeholder() {
      try {
        if (created && !kept && FileExists(path) && FileLength(path) == 0) DeleteFile(path);
      } catch (const HystremError&) {
        // The error that ended the import is the one to report.
      }
    }
  } placeholder{outputName, CreateEmptyFile(outputName)};
  const FileLock lock(outputName, FileLock::Kind::Existing);
  RemoveStaleTemporaries(outputName);
  const InterruptGuard guard(outputName + " is unchanged");
  if (FileExists(outputName)) {
    for (const auto& entry : BuildSampleList(outputName).entries) {
      existingNames.insert(entry.name);
      ++existing;
    }
    content = ExistingContent(outputName);
  }
  for (const auto& sample : samples) {
    if (existingNames.count(sample.name)) {
      warnings.push_back({outputName, 0,
                          "already holds a sample named \"" + Cp437ToUtf8(sample.name) +
                              "\"; the new block follows it (saved results go to every sample "
                              "of that name)"});
    }
    content += MeasurementBlockText(sample);
  }
  AtomicReplacement replacement(outputName);
  replacement.Write(content);
  replacement.Commit();
  placeholder.kept = true;

  for (const auto& w : warnings) err << "hystrem: warning: " << WarningText(w) << "\n";
  for (const auto& sample : samples) {
    for (const auto& w : sample.warnings) err << "hystrem: warning: " << WarningText(w) << "\n";
  }
  out << outputName << ": " << Count(samples.size(), "sample", "samples")
      << (existing > 0 ? " added after " + Count(existing, "sample", "samples") : " written")
      << "\n";
  for (const auto& text : prepared.summary) out << "  " << text << "\n";
  for (const auto& sample : samples) {
    const std::size_t remRise = static_cast<std::size_t>(sample.remanenceRise);
    const std::size_t hisRise = static_cast<std::size_t>(sample.hysteresisRise);
    out << "  " << Cp437ToUtf8(sample.name) << ": REM " << sample.remanence.size();
    if (!sample.remanence.empty()) {
      out << " (" << remRise << " rising, " << sample.remanence.size() - remRise << " falling)";
    }
    out << ", HIS " << sample.hysteresis.size();
    if (!sample.hysteresis.empty()) {
      out << " (" << hisRise << " first rise, " << sample.hysteresis.size() - hisRise
          << " descending)";
    }
    out << "\n";
    for (const auto& text : sample.processing) out << "    " << text << "\n";
  }
  out.flush();
  if (!out) {
    throw HystremError("", 0,
                       "cannot write the summary to standard output (" + outputName +
                           " was written)");
  }
  return kExitOk;
}

}  // namespace

int RunImport(const CommandLine& line, std::ostream& out, std::ostream& err) {
  try {
    return Import(line, out, err);
  } catch (const UsageError& e) {
    err << "hystrem: " << e.what() << "\n" << "Try 'hystrem --help'.\n";
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    out.flush();
    err << "hystrem: out of memory; nothing was written\n";
    return kExitError;
  } catch (const std::exception& e) {  // HystremError names the file and line
    out.flush();
    err << "hystrem: " << e.what() << "\n";
    return kExitError;
  }
}

}  // namespace hystrem
