#pragma once
// The text helpers of the importers: the lines of an input file, trimming, lower case, the
// numbers of instrument files, and names and notes made safe for a quoted item.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/import_specimen.h"

namespace hystrem {

// `text` without blanks, tabs and carriage returns at either end.
std::string Trim(std::string_view text);

// `text` with A to Z in lower case.
std::string Lower(std::string text);

// A name or note made safe for a quoted item: line ends, Ctrl-Z and NUL become blanks and
// double quotes become single quotes (the format has no escape for them), and blanks at
// either end are dropped.
std::string QuotableText(std::string_view text);

// The items of `text` between the separators, each trimmed; one item when there is none.
std::vector<std::string> Split(std::string_view text, char separator);

// The file's name without its directory and its last extension: a specimen's name when
// its file gives none.
std::string NameWithoutExtension(const std::string& path);

// The lines of a text, without their line ends (CR LF, LF or a lone CR); line n of the
// text is element n - 1.
std::vector<std::string> SplitImportLines(std::string_view text);

// The lines of a text file as UTF-8 (see TextFileToUtf8: UTF-8 with or without its
// byte-order mark, UTF-16 with it, Latin-1 otherwise), split as SplitImportLines does.
// Throws HystremError(path, 0, "File not found") and read errors.
std::vector<std::string> ReadImportLines(const std::string& path);

// A name or a note from a file's UTF-8 text, as a measurement file holds it: CP437, safe
// for a quoted item. Letters the code page lacks become their nearest ones, and a warning
// for `path` says so, naming the original.
std::string ImportedText(std::string_view utf8, const std::string& path,
                         std::vector<ImportWarning>& warnings);

// The whole of `text`, blanks and tabs around it aside, as a decimal number in double
// precision (an optional sign, digits, a point, an exponent with E or e); nothing when it
// is anything else or not finite. This is the grammar of the instrument and database
// files; a measurement file's numbers are read by the ItemReader, whose grammar differs
// (single precision, D exponents, an overflow is an error of its own).
std::optional<double> ParseInstrumentDecimal(std::string_view text);

// True when `text`, blanks aside, is a number that is not finite: NaN, Inf or Infinity in
// any case with an optional sign, or a decimal beyond double precision (1E999). Readers
// warn about such a value with its line instead of taking it or passing over it unsaid.
bool IsNonFiniteNumber(std::string_view text);

}  // namespace hystrem
