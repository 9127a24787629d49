#pragma once
// The one way the core reads a file it keeps, or one another program left for it (the
// whitelist, the update records and cache, the predecessor's settings and storage log,
// install records, a helper program's output). The file is opened without blocking, so
// a FIFO or a device put in its place cannot stall the caller; only a regular file is
// read, and only when it is no larger than the caller's cap, which is checked before a
// byte is read and again while reading (the file may grow meanwhile).
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace sorvantide::util {

enum class StoredFileProblem {
  missing,      // no file at the path (or a folder on the way is missing)
  not_regular,  // a folder, FIFO, socket or device
  too_large,    // more than the cap
  unreadable,   // any other error: permissions, I/O
};

struct StoredFileError {
  StoredFileProblem problem;
  // The reason without the path, for the caller's own message: "not a regular file",
  // "larger than <cap> bytes", or the system's error text ("No such file or directory").
  std::string reason;
};

// The whole content, or why it was not read.
std::variant<std::string, StoredFileError> read_stored_file(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes);

}  // namespace sorvantide::util
