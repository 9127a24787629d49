#pragma once
// The reader of the Glossary Converter's MultiTerm XML (the work of reader script B),
// in the core: the same files written into the output folder, the same limits, the same
// messages. Document type declarations are refused and no entity is ever expanded.
#include <atomic>
#include <filesystem>
#include <string>

namespace sorvantide::termbase {

struct ReaderArguments {
  std::filesystem::path database;  // the .sdltb (MultiTerm reader) or the converter's XML
  std::string source_language;
  std::string target_language;
  std::filesystem::path output_directory;
};

inline constexpr std::size_t kMaxXmlCharacters = 104'857'600;

// Reads `arguments.database`, writes terms.jsonl, summary.json and progress.json, or
// error.txt on failure. Returns the exit code a reader process would give: 0 or 1.
// A set `stop` ends the scan early (the run is being ended) with exit code 1.
int read_converted_termbase(const ReaderArguments& arguments, const std::atomic<bool>& stop);

}  // namespace sorvantide::termbase
