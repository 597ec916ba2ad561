#include "files/importers.h"

#include <algorithm>
#include <array>

#include "files/import_micromag.h"
#include "files/import_quantum_design.h"
#include "files/import_text.h"
#include "files/import_vftb.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

const std::array kImporters = {
    Importer{"MicroMag", "a MicroMag data file", IsMicroMagFirstLine,
             [](const std::string& path, const ImportOptions&, ImportInputs& inputs) {
               inputs.specimens.push_back(ReadMicroMagFile(path));
             }},
    Importer{"MagIC", "a MagIC text file", IsMagicFirstLine,
             [](const std::string& path, const ImportOptions&, ImportInputs& inputs) {
               inputs.magicFiles.push_back(ReadMagicFile(path));
             }},
    Importer{"VFTB", "a VFTB data file", IsVftbFirstLine,
             [](const std::string& path, const ImportOptions&, ImportInputs& inputs) {
               inputs.specimens.push_back(ReadVftbFile(path));
             }},
    Importer{"Quantum Design", "a Quantum Design data file", IsQuantumDesignFirstLine,
             [](const std::string& path, const ImportOptions&, ImportInputs& inputs) {
               QuantumDesignImport read = ReadQuantumDesignLines(path, ReadImportLines(path));
               for (auto& s : read.specimens) inputs.specimens.push_back(std::move(s));
               for (auto& s : read.summary) inputs.summary.push_back(std::move(s));
             }},
    // Last: its first line is the loosest test.
    Importer{"plain columns", "a plain column file", IsColumnsFirstLine,
             [](const std::string& path, const ImportOptions& options, ImportInputs& inputs) {
               inputs.specimens.push_back(
                   ReadColumnLines(path, ReadImportLines(path), options.columns));
             }},
};

}  // namespace

std::span<const Importer> Importers() { return kImporters; }

std::string ImportFirstLine(const std::string& path) {
  // Enough bytes for a first line of 4096 characters in UTF-16.
  constexpr std::size_t kBytes = 2 * 4096 + 2;
  InputFile file(path);
  std::string bytes;
  for (int c = file.Get(); c >= 0 && bytes.size() < kBytes; c = file.Get()) {
    bytes += static_cast<char>(c);
  }
  std::string text = TextFileToUtf8(bytes);
  const std::size_t end = std::min(text.find_first_of("\r\n"), std::size_t{4096});
  if (end < text.size()) text.resize(end);
  return text;
}

const Importer* RecognisedImporter(std::string_view firstLine) {
  for (const Importer& importer : kImporters) {
    if (importer.recognises(firstLine)) return &importer;
  }
  return nullptr;
}

const Importer* RecognisedImporterOfFile(const std::string& path) {
  try {
    return RecognisedImporter(ImportFirstLine(path));
  } catch (const HystremError&) {
    return nullptr;
  }
}

void ReadImportInput(const std::string& path, const ImportOptions& options, ImportInputs& inputs) {
  if (const Importer* importer = RecognisedImporter(ImportFirstLine(path))) {
    importer->read(path, options, inputs);
    return;
  }
  // "neither A nor B", "neither A, B nor C", ...
  std::string kinds;
  for (std::size_t i = 0; i < kImporters.size(); ++i) {
    if (i > 0) kinds += i + 1 == kImporters.size() ? " nor " : ", ";
    kinds += kImporters[i].kind;
  }
  throw HystremError(path, 1, "neither " + kinds);
}

std::string ImporterNames() {
  std::string names;
  for (const Importer& importer : kImporters) {
    if (!names.empty()) names += ", ";
    names += importer.name;
  }
  return names;
}

}  // namespace hystrem
