#pragma once
// The instrument and database formats that --import reads, one row each: how a file of
// the format is recognised, its reader, and its name in the messages and in --help.
//
// Adding a format: write its reader (a header of its own beside import_micromag.h, giving
// `ImportedSpecimen`s with the curves as measured), then add one row to `kImporters` in
// importers.cpp: the name users know the format by, the kind of file a refusal lists
// ("a ... file"), the test of a file's first line, and a `read` that puts what the reader
// gives into `ImportInputs`. A format whose files must be read together (as MagIC's
// specimens table gives the weights of another file's measurements) keeps its parsed files
// in a member of `ImportInputs` of its own and turns them into specimens in the import
// command. Rows are tried in order and the first that recognises a file reads it, so a
// format whose first line is a looser test goes after the stricter ones; the first-line
// cases of tests/files/importers_test.cpp show that no two formats claim one file. The
// help text, the refusal of an unknown file and the refusal of an instrument file as the
// output all read the table; the README and the manual page name the formats by hand (a
// test holds them to the table).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/import_columns.h"
#include "files/import_magic.h"
#include "files/import_specimen.h"

namespace hystrem {

// What the inputs of one import give, before specimens of one name are merged.
struct ImportInputs {
  std::vector<ImportedSpecimen> specimens;  // from the formats read one file at a time
  std::vector<MagicFile> magicFiles;        // read together (see MagicSpecimens)
  std::vector<std::string> summary;         // the readers' lines on what they left out
};

// What the command line says of how to read the inputs, for the formats that need it.
struct ImportOptions {
  ColumnOptions columns;  // plain column files
};

struct Importer {
  const char* name;  // as --help lists it: "MicroMag"
  const char* kind;  // as an unknown file's refusal lists it: "a MicroMag data file"
  bool (*recognises)(std::string_view firstLine);
  // Reads the file into `inputs`; throws HystremError naming the file and line.
  void (*read)(const std::string& path, const ImportOptions& options, ImportInputs& inputs);
};

// Every format, in the order they are tried.
std::span<const Importer> Importers();

// The first line of a file as the importers recognise it: its text (decoded as the readers
// decode it, a byte-order mark dropped) before the first CR or LF, at most 4096 bytes of
// it. Throws HystremError for a file that cannot be read.
std::string ImportFirstLine(const std::string& path);

// The format that recognises `firstLine`; nullptr when none does.
const Importer* RecognisedImporter(std::string_view firstLine);

// The format of the file `path` names, when an importer recognises it; nullptr for a file
// that none recognises or that cannot be read (the reading proper then says why).
const Importer* RecognisedImporterOfFile(const std::string& path);

// Reads one input with the format its first line shows; throws HystremError(path, 1, ...)
// listing every format when none recognises it.
void ReadImportInput(const std::string& path, const ImportOptions& options, ImportInputs& inputs);

// The formats' names for --help, in the table's order: "MicroMag, MagIC, ...".
std::string ImporterNames();

}  // namespace hystrem
