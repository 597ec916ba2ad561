// Fuzz target: any bytes as an instrument file, through every reader of the importer
// table (each refuses what is not its format), then through what an import does with each
// specimen read: the ordering into a measurement-file block, the uncertainties, the loop's
// processing. The block is read back by the measurement file's reader, which must take
// it: an import never writes what a later run refuses.
//
// The defined outcomes are specimens or a HystremError naming the file and line; any
// other exception, a crash, a sanitizer report, a hang or a block the reader refuses is a
// finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/import_columns.h"
#include "files/import_magic.h"
#include "files/import_specimen.h"
#include "files/importers.h"
#include "files/sample_stream.h"
#include "fuzz/fuzz_input.h"
#include "platform/error.h"
#include "platform/file_system.h"

namespace {

using namespace hystrem;

void ExpectReadable(const std::string& blocks) {
  const std::string path = fuzzing::InputPath() + ".VSM";
  WriteFileAtomically(path, blocks);
  try {
    SampleStream stream(path);
    Sample sample;
    while (stream.Next(sample)) {
    }
  } catch (const HystremError&) {
    std::abort();  // the import wrote a block its own reader refuses
  }
}

void Arrange(const std::vector<ImportedSpecimen>& specimens) {
  std::string blocks;
  for (const ImportedSpecimen& s : specimens) {
    for (const bool drift : {false, true}) {
      LoopProcessing processing;
      processing.linearDrift = drift;
      try {
        const ImportedSample sample = ArrangeSpecimen(s, {}, processing);
        if (!drift) blocks += MeasurementBlockText(sample);
      } catch (const HystremError&) {
        // A value beyond single precision: refused with its file and line.
      }
    }
  }
  if (!blocks.empty()) ExpectReadable(blocks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::WriteInput(data, size);
  const std::string& path = fuzzing::InputPath();
  ImportOptions plain, given;
  given.columns.fieldUnit = "Oe";
  given.columns.momentUnit = "emu/g";
  given.columns.massG = 0.5;
  ParseColumnList("2,1,,3", given.columns);
  for (const Importer& importer : Importers()) {
    for (const ImportOptions* options : {&plain, &given}) {
      ImportInputs inputs;
      try {
        importer.read(path, *options, inputs);
      } catch (const HystremError&) {
        continue;
      }
      std::vector<ImportWarning> warnings;
      try {
        for (ImportedSpecimen& s : MagicSpecimens(inputs.magicFiles, std::nullopt, warnings)) {
          inputs.specimens.push_back(std::move(s));
        }
      } catch (const HystremError&) {
      }
      Arrange(inputs.specimens);
    }
  }
  return 0;
}
