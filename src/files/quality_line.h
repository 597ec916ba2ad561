#pragma once
// The import's figures for one specimen, kept in the measurement file on a line of their
// own right after the sample's AMO line:
//
//   "QUALIDADE",Q,noise,closure,B0,B0err,M0,M0err,Mrs2,Mrs2err,Hc2,Hc2err,Hc2sat,Hc2saterr,"corrections"
//
// Q: log10 of the loop's mean square moment about its centre over the mean square residual
// of the ascending branch turned onto the descending one; noise: that residual's RMS per
// point, uAm2; closure: the closure error at +Hmax, % of Ms; B0 (mT) and M0 (uAm2): the
// loop's centre as measured, whether removed or not; Mrs2, Hc2: the means of the two
// measured branches, Hc2sat that of the loop less a straight high-field line; corrections:
// the words of what was done to the written curves. An unknown (or not finite) value is an
// empty item. A sample whose file gives the temperature it was measured at (a Quantum
// Design file) has it, in K, as one more number after the corrections:
//
//   "QUALIDADE",...,"corrections",T
//
// The loader passes over any line whose keyword is not one of its own, and the write-back
// copies such a line behind its quoted first item exactly as it stands, so the line stays
// with its sample through every save.

#include <optional>
#include <string>
#include <string_view>

namespace hystrem {

inline constexpr std::string_view kQualityKeyword = "QUALIDADE";

struct ImportQuality {
  std::optional<float> quality;
  std::optional<float> noiseUam2;
  std::optional<float> closurePercent;
  std::optional<float> fieldOffsetMt, fieldOffsetErrorMt;
  std::optional<float> momentOffsetUam2, momentOffsetErrorUam2;
  std::optional<float> mrsTwoBranch, mrsTwoBranchError;
  std::optional<float> hcTwoBranch, hcTwoBranchError;
  std::optional<float> hcSatTwoBranch, hcSatTwoBranchError;
  std::string corrections;  // "centrado", "deriva linear", "sem centragem", blank-separated
  std::optional<float> temperatureK;  // the measuring temperature, where the file says
};

// True when a line's first item names a quality line (the keyword in any case).
bool IsQualityKeyword(std::string_view firstItem);

// The whole line, ended by CR LF.
std::string QualityLineText(const ImportQuality& quality);

// The items after the keyword, as the reader's SkipLine gives them. Nothing when they are
// not in the form QualityLineText writes.
std::optional<ImportQuality> ParseQualityLine(std::string_view rest);

}  // namespace hystrem
