#pragma once
// libarchive's message for its last error; it has none for some failures (a truncated
// zip among them), and a null message must not reach a string.
#include <archive.h>

namespace sorvantide::glossary {

inline const char* archive_message(archive* handle) {
  const char* message = archive_error_string(handle);
  return message != nullptr ? message : "the archive is damaged";
}

}  // namespace sorvantide::glossary
