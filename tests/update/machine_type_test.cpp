// Reading the processor an executable was built for.
#include <gtest/gtest.h>

#include "pe_fixture.hpp"
#include "update/machine_type.hpp"
#include "update_test_support.hpp"

namespace sorvantide::update {
namespace {

// Writes small made-up program headers into a temporary folder and reads them back through
// pe_machine_type and executable_machine_type. Both return a variant that holds either the machine
// or an error text, so a row can compare success and failure alike. Each test walks a table, and
// every row overwrites the same file.
TEST(MachineType, WindowsExecutableHeaders) {
  testing::TestFolder folder("sorvantide-pe");
  const struct {
    const char* name;
    std::string bytes;
    // The fixture is 1024 bytes long, and signature plus machine field take six. Offset 1018 is
    // therefore the last that fits (1018 + 6 = 1024), while 1019 has to be refused.
    std::variant<std::uint16_t, std::string> expected;
  } cases[] = {
      {"x64", testing::pe_fixture(0x8664), std::uint16_t{0x8664}},
      {"x86", testing::pe_fixture(0x014C), std::uint16_t{0x014C}},
      {"header at the very end", testing::pe_fixture(0xAA64, 1018), std::uint16_t{0xAA64}},
      {"not MZ", std::string(64, 'x'), std::string(kNotAnExecutable)},
      {"offset past the end", testing::pe_fixture(0x8664, 1019), std::string(kInvalidProgramHeader)},
      {"offset far past the end", testing::pe_fixture(0x8664, 0xFFFFFFF0u), std::string(kInvalidProgramHeader)},
      {"bad signature", testing::pe_fixture(0x8664, 128, false), std::string(kInvalidProgramHeader)},
      {"shorter than a DOS header", std::string("MZ", 2), std::string("failed to fill whole buffer")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / "file.exe";
    testing::write_file(path, c.bytes);
    EXPECT_EQ(pe_machine_type(path), c.expected);
  }
  EXPECT_TRUE(std::holds_alternative<std::string>(pe_machine_type(folder / "missing.exe")));
}

TEST(MachineType, FormatIsPartOfTheMachine) {
  testing::TestFolder folder("sorvantide-machine");
  const struct {
    const char* name;
    std::string bytes;
    // nullopt stands for the kNotAnExecutable text. The big-endian row stores 0x2B as 00 2B; read
    // in the wrong order it would come out as 0x2B00.
    std::optional<MachineType> expected;
  } cases[] = {
      {"ELF x86-64", testing::elf_fixture(62), MachineType{ExecutableFormat::Elf, 62}},
      {"ELF big-endian", testing::elf_fixture(0x2B, false), MachineType{ExecutableFormat::Elf, 0x2B}},
      {"PE x64", testing::pe_fixture(0x8664), MachineType{ExecutableFormat::Pe, 0x8664}},
      {"neither", std::string(200, 'z'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / "file";
    testing::write_file(path, c.bytes);
    const auto got = executable_machine_type(path);
    if (c.expected) {
      ASSERT_TRUE(std::holds_alternative<MachineType>(got)) << std::get<std::string>(got);
      EXPECT_EQ(std::get<MachineType>(got), *c.expected);
    } else {
      // The extra parentheses keep the comma in the template arguments from splitting the macro's
      // arguments.
      EXPECT_EQ(got, (std::variant<MachineType, std::string>(std::string(kNotAnExecutable))));
    }
  }
  // The test program itself is a real ELF executable of this machine.
  const auto self = executable_machine_type("/proc/self/exe");
  ASSERT_TRUE(std::holds_alternative<MachineType>(self));
  EXPECT_EQ(std::get<MachineType>(self).format, ExecutableFormat::Elf);
}

}  // namespace
}  // namespace sorvantide::update
