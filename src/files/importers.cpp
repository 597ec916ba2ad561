#include "files/importers.h"

#include <array>

#include "files/import_micromag.h"
#include "files/import_vftb.h"
#include "platform/error.h"
#include "platform/file_system.h"

namespace hystrem {

namespace {

const std::array kImporters = {
    Importer{"MicroMag", "a MicroMag data file", IsMicroMagFirstLine,
             [](const std::string& path, ImportInputs& inputs) {
               inputs.specimens.push_back(ReadMicroMagFile(path));
             }},
    Importer{"MagIC", "a MagIC text file", IsMagicFirstLine,
             [](const std::string& path, ImportInputs& inputs) {
               inputs.magicFiles.push_back(ReadMagicFile(path));
             }},
    Importer{"VFTB", "a VFTB data file", IsVftbFirstLine,
             [](const std::string& path, ImportInputs& inputs) {
               inputs.specimens.push_back(ReadVftbFile(path));
             }},
};

}  // namespace

std::span<const Importer> Importers() { return kImporters; }

std::string ImportFirstLine(const std::string& path) {
  InputFile file(path);
  std::string line;
  for (int c = file.Get(); c >= 0 && c != '\r' && c != '\n' && line.size() < 4096;
       c = file.Get()) {
    line += static_cast<char>(c);
  }
  return line;
}

const Importer* RecognisedImporter(std::string_view firstLine) {
  for (const Importer& importer : kImporters) {
    if (importer.recognises(firstLine)) return &importer;
  }
  return nullptr;
}

void ReadImportInput(const std::string& path, ImportInputs& inputs) {
  if (const Importer* importer = RecognisedImporter(ImportFirstLine(path))) {
    importer->read(path, inputs);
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
