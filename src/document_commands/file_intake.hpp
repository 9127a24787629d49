#pragma once
// Translation file intake: every file the review workspace opens by path, and every
// re-read before a check run, passes these checks before its text is read.
#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::document_commands {

// 512 MiB; a file of exactly this size is accepted.
inline constexpr std::uint64_t kMaxTranslationFileBytes = 536870912;

struct IntakeFailure {
  std::string message;
};

struct ValidatedFile {
  std::string canonical_path;
};

// Checks, in order: not blank, absolute, a .sdlxliff/.xliff extension, resolvable,
// the resolved path's extension too (a link must lead to a translation file), a regular
// file, within the size limit. The first failing check gives the message.
std::variant<ValidatedFile, IntakeFailure> validate_translation_file(std::string_view path);

// Validates, then reads the whole file as UTF-8 text (a byte-order mark stays). At most
// one byte over the limit is ever read, so a file that grows meanwhile is refused
// rather than read without bound.
// The file is opened without following a link and without waiting on a FIFO or a
// device, and the opened file is checked again: a path swapped after the checks gives
// an error, never a hang or another file's text.
std::variant<std::string, IntakeFailure> read_check_file(std::string_view path);

// The same read, also giving the canonical path the text came from.
struct CheckFileText {
  std::string canonical_path;
  std::string text;
};
// Told how many bytes of a long read are in, and how many are expected, after each piece;
// answering false stops the read (which then fails).
using ReadObserver = std::function<bool(std::size_t bytes_read, std::size_t expected)>;

std::variant<CheckFileText, IntakeFailure> read_check_file_at(std::string_view path, const ReadObserver& observer = {});

// The read alone, of a canonical path that passed validate_translation_file; what is
// there now may differ from what was checked.
std::variant<std::string, IntakeFailure> read_validated_file(const std::string& canonical_path,
                                                             const ReadObserver& observer = {});

// Whether `path` is absolute in the Windows sense: a drive letter, a colon and a
// separator; a network share (\\server\share); or an extended-length path (\\?\).
// "C:file" (no separator after the colon) is relative.
bool is_windows_absolute_path(std::string_view path);

// The file name's extension as the checks see it: after the last '.', none for a name
// that starts with its only '.'; trailing separators are ignored.
std::string_view file_extension(std::string_view path);

// Whether `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace sorvantide::document_commands
