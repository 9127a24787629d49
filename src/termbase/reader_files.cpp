/*
 * Writes and reads back the files that pass between a termbase reader and the import. A reader
 * appends concepts to terms.jsonl one line at a time and replaces the small JSON files whole; the
 * import then parses the summary first, streams the terms under the same size limit, and combines
 * both into one result. Failures leave as TermbaseFailure, with JSON exceptions turned into it on
 * the reading side.
 */
#include "termbase/reader_files.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/stored_file.hpp"

namespace sorvantide::termbase {
namespace {

constexpr std::size_t kReadBufferBytes = 8192;
// summary.json holds two numbers; anything this large is not one.
constexpr std::uintmax_t kMaxSummaryBytes = 64 * 1024;

std::string compact(const OrderedJson& value) {
  // Without indentation, and with line breaks inside strings escaped, a record stays on one line,
  // as terms.jsonl needs. Invalid UTF-8 becomes a replacement character instead of an exception.
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

void write_whole(const std::filesystem::path& file, const std::string& text) {
  if (auto error = util::write_file_atomically(file, text)) fail(*error);
}

std::string read_summary_text(const std::filesystem::path& file) {
  auto read = util::read_stored_file(file, kMaxSummaryBytes);
  if (auto* error = std::get_if<util::StoredFileError>(&read)) {
    if (error->problem == util::StoredFileProblem::too_large) fail("summary.json is too large.");
    fail(error->reason);
  }
  return std::move(std::get<std::string>(read));
}

std::uint64_t count_or_zero(const Json& summary, const char* key) {
  if (!summary.is_object()) return 0;
  const auto found = summary.find(key);
  // A missing, negative, fractional or non-numeric count reads as 0, so odd counts do not fail an
  // import whose terms are good.
  return found != summary.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

}  // namespace

TermsFileWriter::TermsFileWriter(const std::filesystem::path& output_directory)
    : path_(output_directory / "terms.jsonl"), out_(path_, std::ios::binary | std::ios::trunc) {
  if (!out_) fail(std::strerror(errno));
}

void TermsFileWriter::write(const Concept& concept_line) {
  const std::string line = compact(concept_line.to_json());
  // Counted before writing, so the line that would pass the limit is not written. A 98-byte record
  // adds 100.
  written_ += line.size() + 2;
  if (written_ > kMaxTermsBytes) fail(kTermsTooLargeMessage);
  out_ << line << "\r\n";
  if (!out_) fail("Could not write " + path_.string() + ".");
}

void write_progress_file(const std::filesystem::path& output_directory, const ImportProgress& progress) {
  write_whole(output_directory / "progress.json", compact(progress.to_json()));
}

void write_summary_file(const std::filesystem::path& output_directory, std::uint64_t total, std::uint64_t skipped) {
  OrderedJson summary = OrderedJson::object();
  summary["total"] = total;
  summary["skipped"] = skipped;
  write_whole(output_directory / "summary.json", compact(summary));
}

void write_error_file(const std::filesystem::path& output_directory, const std::string& message) {
  std::ofstream out(output_directory / "error.txt", std::ios::binary | std::ios::trunc);
  out << message;
}

TermbaseImportResult read_termbase_outputs(const std::filesystem::path& work_folder, std::uint64_t termbase_size,
                                           const std::atomic<bool>& cancel) {
  Json summary;
  try {
    summary = util::parse_json(read_summary_text(work_folder / "summary.json"));
  } catch (const Json::exception& error) {
    fail(error.what());
  }

  const auto terms_path = work_folder / "terms.jsonl";
  std::error_code error;
  const auto terms_size = std::filesystem::file_size(terms_path, error);
  if (error) fail(error.message());
  if (terms_size > kMaxTermsBytes) fail(kTermsTooLargeMessage);
  std::vector<char> buffer(kReadBufferBytes);
  std::ifstream in;
  // The buffer must be set before open to take effect, and it is declared before the stream so
  // that it outlives it.
  in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  in.open(terms_path, std::ios::binary);
  if (!in) fail(std::strerror(errno));

  TermbaseImportResult result;
  std::uintmax_t read_bytes = 0;
  std::string line;
  while (std::getline(in, line)) {
    // The size was checked before reading; a file that grew since is held to it too.
    read_bytes += line.size() + 1;
    // The extra 1 covers a last line without LF, which is counted one byte too long: a file of
    // exactly 104,857,600 bytes still passes.
    if (read_bytes > kMaxTermsBytes + 1) fail(kTermsTooLargeMessage);
    if (cancel.load()) fail_cancelled();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      result.concepts.push_back(parse_concept_line(line));
    } catch (const Json::exception& parse_error) {
      fail(parse_error.what());
    }
  }
  // The loop also ends at the normal end of the file; bad() singles out a real read error, so a
  // partial list is not returned as complete.
  if (in.bad()) fail("Could not read terms.jsonl.");
  if (result.concepts.empty()) fail("No paired terms found for the selected source and target languages.");
  result.total = count_or_zero(summary, "total");
  result.skipped = count_or_zero(summary, "skipped");
  result.size = termbase_size;
  return result;
}

}  // namespace sorvantide::termbase
