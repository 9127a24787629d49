// The local rule engine over random segment pairs: any source and target text the
// reader could give (well-formed UTF-8), any target language, some rules switched on
// or off. A run ends with a list of issues: an error from a rule, a sanitizer report,
// a crash or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/segment.hpp"
#include "local_qa/engine.hpp"
#include "document_commands/file_intake.hpp"

namespace {

// The input: a control byte (target language, rule switches), then texts separated by
// NUL bytes, taken in pairs as source and target.
constexpr const char* kLanguages[] = {"en", "de", "fr", "es", "ja", "zh", "ru", "pl", "ar", "it", "nl", "pt", "ko", "tr",
                                      "", "xx"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvantide;
  if (size < 3) return 0;
  const std::uint8_t language = data[0];
  const std::uint8_t switches = data[1];
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  if (!document_commands::is_valid_utf8(rest)) return 0;

  std::vector<std::string> texts;
  for (std::size_t start = 0;;) {
    const std::size_t end = rest.find('\0', start);
    texts.emplace_back(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::vector<document::Segment> segments;
  for (std::size_t i = 0; i + 1 < texts.size() || i == 0; i += 2) {
    document::Segment s;
    s.id = std::to_string(i / 2 + 1);
    s.display_id = s.id;
    s.source = texts[i];
    s.target = i + 1 < texts.size() ? texts[i + 1] : "";
    s.raw_source = s.source;
    s.raw_target = s.target;
    segments.push_back(std::move(s));
  }

  local_qa::RunInput input;
  for (const auto& s : segments) input.segments.push_back(&s);
  input.target_lang = kLanguages[language % std::size(kLanguages)];
  input.options.unit_space = switches & 1;
  input.options.ignore_cf_style = switches & 2;
  input.options.tone = switches & 4;
  input.options.consistency = !(switches & 8);
  try {
    const auto issues = local_qa::run_local_rules(input);
    (void)issues;
  } catch (const local_qa::RunCancelled&) {
    std::abort();  // nothing cancelled this run
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "engine error: %s\n", e.what());  // names the step and segment
    std::abort();
  }
  return 0;
}
