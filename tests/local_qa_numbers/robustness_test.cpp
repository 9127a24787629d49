// The number, measurement and range rules must never fail a run, whatever the text holds.
#include <gtest/gtest.h>

#include <random>

#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

TEST(NumberFamilyRobustness, OddTextsNeverThrow) {
  // Fragments that are awkward when joined: signs without numbers, a zero denominator, an
  // impossible date, unclosed brackets, mixed scripts and widths.
  const std::vector<std::string> pieces = {
      "5",  "12,5", "1.000", "-", "−", "~", "～", "〜", "mm", "µm", "um", "°", "°°C", "%", "％", "１２", "½", "1/0",
      "第", "三", "十", "月", "3月", "March", "set", "May", "i.", "(", ")", "（", "）", "[", "]", " ", "\t", "😀",
      "a)", "①", "Fig.", "图", "bis", "to", "and", "zwischen", "约", "左右", "`", "/", "\\", "C:", "^", "²", "⁻",
      "GB/T", "EP", "SEQ ID NO", "twenty-one", "drei", "a third", "per", "每", "10^3", "x", "<x/>", "$", "1,2,3",
      "2020.05", "31.02.2020", "Phase II", "der 3. Tag", "€", "＄", "3 Jahre", "3年", "day 5", "for 5'"};
  // The fixed seed repeats the same texts on every run with the same standard library.
  std::mt19937 random(20261217);
  // The upper bound is inclusive, hence the size minus one.
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  // Zero is allowed, so empty sources and targets occur too.
  std::uniform_int_distribution<int> length(0, 14);
  for (int round = 0; round < 300; ++round) {
    std::string source;
    std::string target;
    for (int i = length(random); i > 0; --i) source += pieces[pick(random)];
    for (int i = length(random); i > 0; --i) target += pieces[pick(random)];
    // Each pair of texts runs in four language directions, 1200 runs in all.
    for (const char* languages : {"en-US|de-DE", "zh-CN|en-US", "de-DE|zh-CN", "fr-FR|ja-JP"}) {
      std::string pair(languages);
      testing::SegmentCase c{source, target, pair.substr(0, pair.find('|')), pair.substr(pair.find('|') + 1)};
      // The results are ignored; what counts is that the run returns. A failure prints both texts.
      EXPECT_NO_THROW(testing::run_rules(c, {})) << source << " | " << target;
    }
  }
}

}  // namespace
}  // namespace sorvantide::local_qa::numbers
