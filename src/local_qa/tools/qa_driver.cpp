// sorvantide-qa FILE [--ui-lang CODE] [--glossary TERMS.json]: parses FILE with the core's
// reader and runs the local rule engine over it with the check page's fixed options and the
// file's languages, headless. TERMS.json is a JSON list of `TermEntry` records. Prints every finding as one JSON line, then one line of totals:
// {"segments": N, "issues": M, "qaMs": T} (T: the engine alone, without reading and parsing).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <latch>
#include <string>
#include <vector>

#include "document/sdlxliff_reader.hpp"
#include "local_qa/engine.hpp"
#include "util/executor.hpp"
#include "util/json.hpp"

namespace {

using namespace sorvantide;

int usage() {
  std::cerr << "usage: sorvantide-qa FILE [--ui-lang zh|en|de|ja|ko|fr|es] [--glossary TERMS.json]\n";
  return 2;
}

// Runs work(begin, end, slice) over [0, count) on the worker threads, in at most one slice
// per worker, each of at least `min_slice` items, and waits for them.
template <typename Work>
void in_slices(util::Executor& executor, std::size_t count, std::size_t min_slice, Work work) {
  const std::size_t slices = std::min<std::size_t>(executor.worker_count(), (count + min_slice - 1) / min_slice);
  std::latch done(static_cast<std::ptrdiff_t>(slices));
  for (std::size_t slice = 0; slice < slices; ++slice) {
    executor.spawn([&, slice] {
      work(count * slice / slices, count * (slice + 1) / slices, slice);
      done.count_down();
    });
  }
  done.wait();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string path = argv[1];
  std::string ui_lang = "en";
  std::string glossary_path;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ui-lang" && i + 1 < argc) ui_lang = argv[++i];
    else if (arg == "--glossary" && i + 1 < argc) glossary_path = argv[++i];
    else return usage();
  }
  const auto language = local_qa::parse_ui_language(ui_lang);
  if (!language) return usage();

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cout << Json{{"error", "cannot open " + path}}.dump() << "\n";
    return 1;
  }
  // One read at the file's size, as the application reads a file.
  std::error_code size_error;
  const bool regular = std::filesystem::is_regular_file(path, size_error);
  const std::uintmax_t size = regular ? std::filesystem::file_size(path, size_error) : 0;
  std::string text(size_error ? 0 : size, '\0');
  if (!regular || size_error || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    std::cout << Json{{"error", "cannot read " + path}}.dump() << "\n";
    return 1;
  }
  document::ParsedDocument parsed;
  try {
    parsed = document::parse_document_in_place(text, path.substr(path.find_last_of('/') + 1));
  } catch (const std::exception& error) {
    std::cout << Json{{"error", error.what()}}.dump() << "\n";
    return 1;
  }
  std::string().swap(text);

  std::vector<local_qa::TermEntry> terminology;
  if (!glossary_path.empty()) {
    std::ifstream terms_in(glossary_path, std::ios::binary);
    if (!terms_in) {
      std::cout << Json{{"error", "cannot open " + glossary_path}}.dump() << "\n";
      return 1;
    }
    try {
      terminology = local_qa::terms_from_json(Json::parse(terms_in));
    } catch (const std::exception& error) {
      std::cout << Json{{"error", std::string("glossary: ") + error.what()}}.dump() << "\n";
      return 1;
    }
  }

  // The run needs only the worker pool: the blocking pool, sized for the application's
  // waits, would start 32 threads that nothing here uses.
  util::Executor executor(0, 1);

  // What the check page sends: fixed options, its default domain and regular-expression
  // glossary switch, the glossary (none unless given), the file's language pair.
  local_qa::RunInput input;
  input.terminology = std::move(terminology);
  input.ui_language = *language;
  input.target_lang = parsed.target_lang.value_or("");
  input.context.source_lang = parsed.source_lang.value_or("");
  input.context.translation_domain = "domain_patent";
  input.context.regex_terminology = true;
  input.tag_defs = &parsed.tag_defs;
  input.segments.reserve(parsed.segments.size());
  for (const auto& segment : parsed.segments) input.segments.push_back(&segment);
  // The context holds a copy of every source text: made on the worker threads.
  input.context.source_context.resize(parsed.segments.size());
  in_slices(executor, parsed.segments.size(), 4096, [&](std::size_t begin, std::size_t end, std::size_t) {
    for (std::size_t k = begin; k < end; ++k) {
      const auto& segment = parsed.segments[k];
      input.context.source_context[k] = {segment.id, segment.display_id, segment.source, segment.file_name,
                                         segment.locked};
    }
  });

  const auto started = std::chrono::steady_clock::now();
  std::vector<local_qa::QAIssue> issues;
  try {
    issues = local_qa::run_local_rules(input, local_qa::RunControl{&executor, nullptr});
  } catch (const std::exception& error) {
    std::cout << Json{{"error", error.what()}}.dump() << "\n";
    return 1;
  }
  const auto qa_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();

  // Every finding is written out, a round at a time: a round's records are made on the
  // worker threads, a slice each, and printed in order. The slices' buffers serve every
  // round: the whole output is tens of megabytes for a large document, and first touches
  // of fresh memory cost more than making the records.
  constexpr std::size_t kSlice = 1024;
  std::vector<std::string> printed(executor.worker_count());
  const std::size_t round = kSlice * printed.size();
  for (std::size_t first = 0; first < issues.size(); first += round) {
    in_slices(executor, std::min(round, issues.size() - first), kSlice,
              [&](std::size_t begin, std::size_t end, std::size_t slice) {
                std::string& out = printed[slice];
                for (std::size_t k = first + begin; k < first + end; ++k) {
                  issues[k].write_json(out);
                  out += '\n';
                }
              });
    for (auto& out : printed) {
      std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();  // keeps its memory for the next round
    }
  }
  OrderedJson totals;
  totals["segments"] = parsed.segments.size();
  totals["issues"] = issues.size();
  totals["qaMs"] = qa_ms;
  std::cout << totals.dump() << std::endl;
  // Everything is printed: the process ends without handing the document and the findings
  // back block by block (hundreds of thousands of small blocks for a large file, which
  // the application never frees at the end of a run either); the system takes the memory
  // back whole.
  std::_Exit(0);
}
