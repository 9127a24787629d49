#pragma once
// The import's private work folder: "sorvantide-sdltb-<uuid>" under the temporary
// folder, mode 0700, removed with everything in it when the import ends.
#include <filesystem>

namespace sorvantide::termbase {

class WorkFolder {
 public:
  // Creates the folder (not its parents); throws TermbaseFailure with the system's text.
  explicit WorkFolder(const std::filesystem::path& temp_folder);
  // Removes it; failures are ignored (nothing the user can act on).
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace sorvantide::termbase
