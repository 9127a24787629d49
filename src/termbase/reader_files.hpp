#pragma once
// The files a termbase reader leaves in the work folder, both sides of the contract: the
// writing side (our own readers) and the import's reading of them.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "termbase/records.hpp"

namespace sorvantide::termbase {

// terms.jsonl as a reader writes it: one compact concept per line, each ended by CR LF,
// refusing to pass kMaxTermsBytes (each line's bytes plus 2 for its end).
class TermsFileWriter {
 public:
  explicit TermsFileWriter(const std::filesystem::path& output_directory);
  void write(const Concept& concept_line);

 private:
  std::filesystem::path path_;
  std::ofstream out_;
  std::uintmax_t written_ = 0;
};

// progress.json and summary.json, each replaced whole so a poll never reads half of one.
void write_progress_file(const std::filesystem::path& output_directory, const ImportProgress& progress);
void write_summary_file(const std::filesystem::path& output_directory, std::uint64_t total, std::uint64_t skipped);
// error.txt: how a reader that fails tells why.
void write_error_file(const std::filesystem::path& output_directory, const std::string& message);

// Reads summary.json and terms.jsonl after a successful reader run. `cancel` is looked
// at after each line.
TermbaseImportResult read_termbase_outputs(const std::filesystem::path& work_folder, std::uint64_t termbase_size,
                                           const std::atomic<bool>& cancel);

}  // namespace sorvantide::termbase
