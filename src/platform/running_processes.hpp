#pragma once
// Whether a program is running, asked of /proc: the stand-in for listing processes with
// Windows' tasklist by image name.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::platform {

// True when some process runs the program `image_name` (compared without ASCII letter
// case): the last path part of its first or its second argument (a script, or a program
// run under mono or wine, carries its own name in the second, after the interpreter),
// or the name of the file it executes.
// Processes that end while the list is read are skipped. An error text when the list of
// processes cannot be read at all. `proc_root` is the process file system's mount point.
std::variant<bool, std::string> is_program_running(std::string_view image_name,
                                                   const std::filesystem::path& proc_root = "/proc");

}  // namespace sorvantide::platform
