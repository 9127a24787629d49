#include "termbase/work_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "termbase/records.hpp"
#include "util/uuid.hpp"

namespace sorvantide::termbase {

WorkFolder::WorkFolder(const std::filesystem::path& temp_folder)
    : path_(temp_folder / ("sorvantide-sdltb-" + util::random_uuid_v4())) {
  // mkdir, not create_directories: an existing name (someone else's folder or link in a
  // shared temporary folder) is refused instead of used.
  if (::mkdir(path_.c_str(), S_IRWXU) != 0) fail(std::strerror(errno));
  // The process umask may have taken rights away; the owner needs all three.
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace sorvantide::termbase
