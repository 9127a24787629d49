// sorvantide-qa-hostile [LENGTH] [NAME]: checks each generated hostile segment of about
// LENGTH characters (default 100000) with every rule on, one at a time, and prints one JSON
// line per segment: {"name", "chars", "ms", "issues"}. With NAME only that segment runs (for
// measuring its peak memory with /usr/bin/time -v).
#include <chrono>
#include <iostream>
#include <string>

#include "local_qa/engine.hpp"
#include "local_qa/tools/hostile_segments.hpp"
#include "util/json.hpp"

int main(int argc, char** argv) {
  using namespace sorvantide;
  const std::size_t length = argc > 1 ? std::stoul(argv[1]) : 100'000;
  const std::string only = argc > 2 ? argv[2] : "";
  for (const auto& c : local_qa::hostile::hostile_segments(length)) {
    if (!only.empty() && c.name != only) continue;
    document::Segment segment;
    segment.id = "s1";
    segment.display_id = "1";
    segment.source = c.source;
    segment.target = c.target;
    if (!c.raw_source.empty()) segment.raw_source = c.raw_source;
    local_qa::RunInput input;
    input.segments.push_back(&segment);
    input.target_lang = c.target_lang;
    input.context.source_lang = "en-US";
    input.context.translation_domain = "domain_patent";
    const auto started = std::chrono::steady_clock::now();
    const auto issues = local_qa::run_local_rules(input);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    std::cout << Json{{"name", c.name},
                      {"chars", c.source.size() + c.raw_source.size()},
                      {"ms", ms},
                      {"issues", issues.size()}}
                     .dump()
              << std::endl;
  }
  return 0;
}
