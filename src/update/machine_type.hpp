#pragma once
// The processor an executable was built for, read from its header: the machine field
// of a Windows executable's file header (the release format of the update protocol)
// and the `e_machine` field of an ELF executable (what the Linux build runs as). The
// installation refuses a release built for another processor than the running build.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace sorvantide::update {

inline constexpr const char* kNotAnExecutable = "下载文件不是有效的 Windows 程序。";
inline constexpr const char* kInvalidProgramHeader = "下载文件的程序头无效。";

// The 16-bit machine field of a Windows executable, or a message text.
std::variant<std::uint16_t, std::string> pe_machine_type(const std::filesystem::path& path);

// The 16-bit `e_machine` field of an ELF file (either byte order), or a message text.
std::variant<std::uint16_t, std::string> elf_machine_type(const std::filesystem::path& path);

enum class ExecutableFormat { Pe, Elf };
struct MachineType {
  ExecutableFormat format;
  std::uint16_t machine;
  bool operator==(const MachineType&) const = default;
};

// The format by its magic bytes ("\x7fELF" or "MZ"), then its machine field. A file
// that is neither reads as not an executable.
std::variant<MachineType, std::string> executable_machine_type(const std::filesystem::path& path);

}  // namespace sorvantide::update
