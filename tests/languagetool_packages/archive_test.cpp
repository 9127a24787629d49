/*
 * Checks the handling of package archives from the resume header of a download to the files on
 * disk. Range headers are parsed from response heads built in memory, while each extraction case
 * writes a built zip into its own test folder, unpacks it and looks at what is left there. The
 * functions under test report refusals as returned text, so the cases compare messages instead of
 * catching exceptions. The fixture at the end describes a generated package by its catalog entry
 * and stores the same bytes as a local file, so that a case can break one of the two and see which
 * check answers.
 */
#include "languagetool_packages/archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "languagetool_packages/fixture_packages.hpp"
#include "support/test_folder.hpp"
#include "support/zip_builder.hpp"

namespace sorvantide::languagetool_packages {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;
using testing::ZipBuilder;
using testing::ZipEntry;

TEST(ContentRange, ReadsTheRangeOrNamesWhatIsWrong) {
  struct Case {
    std::optional<std::string> header;
    // The alternative held here selects the branch in the loop: a ContentRange means the parse
    // must succeed with these numbers, a string is the exact error text.
    std::variant<ContentRange, std::string> expected;
  };
  // The last position is inclusive, so with a total of 200 the highest accepted value is 199 and
  // 200 is refused. 18446744073709551616 is 2^64, one more than an unsigned 64-bit number holds,
  // and has to be an invalid total instead of wrapping to 0. The row with the control character
  // splits its literal because the hex escape would otherwise take in the digits after it.
  const Case cases[] = {
      {"bytes 100-199/200", ContentRange{100, 199, 200}},
      {"bytes +100-+199/+200", ContentRange{100, 199, 200}},
      {"bytes 100-99/200", "服务器续传响应的字节范围无效。"},
      {"bytes 100-200/200", "服务器续传响应的字节范围无效。"},
      {"bytes 100-199/*", "服务器续传响应的总大小无效。"},
      {"bytes -199/200", "服务器续传响应的起始位置无效。"},
      {"bytes 100-x/200", "服务器续传响应的结束位置无效。"},
      {"bytes 100-199/18446744073709551616", "服务器续传响应的总大小无效。"},
      {"100-199/200", "服务器续传响应的 Content-Range 格式无效。"},
      {"bytes 100-199", "服务器续传响应的 Content-Range 格式无效。"},
      {"bytes 100/200", "服务器续传响应的 Content-Range 格式无效。"},
      {"bytes 100-199/2\x01" "00", "服务器续传响应缺少有效的 Content-Range。"},
      {std::nullopt, "服务器续传响应缺少有效的 Content-Range。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.value_or("(none)"));
    util::HttpResponseHead head;
    head.status = 206;
    // The row without a value adds no header at all, and it shares its message with the row whose
    // value holds a control character.
    if (c.header) head.headers.emplace_back("content-range", *c.header);
    const auto result = parse_content_range(head);
    if (const auto* range = std::get_if<ContentRange>(&c.expected)) {
      // The streamed error text is evaluated only when the assertion fails, so std::get does not
      // throw on a successful parse.
      ASSERT_TRUE(std::holds_alternative<ContentRange>(result)) << std::get<std::string>(result);
      const auto& got = std::get<ContentRange>(result);
      EXPECT_EQ(got.first, range->first);
      EXPECT_EQ(got.last, range->last);
      EXPECT_EQ(got.complete_length, range->complete_length);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result));
      EXPECT_EQ(std::get<std::string>(result), std::get<std::string>(c.expected));
    }
  }
}

// A folder that was never created counts as empty, because a refusal may come before the output
// folder is made. The error_code overloads report a file system problem without throwing.
bool folder_is_empty(const fs::path& folder) {
  std::error_code error;
  return !fs::exists(folder, error) || fs::is_empty(folder, error);
}

TEST(Extraction, RefusesHostileArchivesBeforeWritingAnything) {
  struct Case {
    const char* name;
    ZipBuilder zip;
    std::string reason;
  };
  auto file = [](std::string name) { return ZipBuilder().file("ok.txt", "fine").file(std::move(name), "payload"); };
  // A backslash counts as a separator: server\..\..\x climbs out just as the slash form does, and
  // a\b.txt names the same target as a/b.txt, which makes it a duplicate. Links and devices are
  // recognised by the file type in the entry's mode, whatever their name.
  Case cases[] = {
      {"traversal", file("../x"), "Zip entry contains an unsafe path."},
      {"nested traversal", file("server/../../x"), "Zip entry contains an unsafe path."},
      {"absolute", file("/etc/x"), "Zip entry contains an unsafe path."},
      {"drive", file("C:\\x"), "Zip entry contains an unsafe path."},
      {"backslash rooted", file("\\x"), "Zip entry contains an unsafe path."},
      {"backslash traversal", file("server\\..\\..\\x"), "Zip entry contains an unsafe path."},
      {"symlink", ZipBuilder().file("ok.txt", "fine").add(ZipEntry{"jre/bin/java", "/bin/sh", false, S_IFLNK | 0777, {}}),
       "Zip entry is a link or a special file."},
      {"device", ZipBuilder().add(ZipEntry{"dev", "", false, S_IFCHR | 0644, {}}), "Zip entry is a link or a special file."},
      {"duplicate", ZipBuilder().file("a/b.txt", "1").file("a\\b.txt", "2"), "Zip entry appears more than once."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder top("lt-extract");
    c.zip.write(top / "bad.zip");
    // The archive's own declared total is passed as the catalog size, so a size mismatch cannot be
    // the reason for the refusal.
    const auto failure = extract_lt_archive(top / "bad.zip", top / "out", c.zip.declared_total());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "LanguageTool 压缩包解压失败: " + c.reason);
    EXPECT_TRUE(folder_is_empty(top / "out"));
    // One level above the output folder is where ../x and server/../../x would land.
    EXPECT_FALSE(fs::exists(top / "x"));
  }
}

TEST(Extraction, HoldsTheCatalogSizeAgainstHeadersAndData) {
  TestFolder top("lt-extract-size");
  ZipBuilder zip;
  zip.file("a.txt", std::string(1000, 'a')).file("b.txt", std::string(24, 'b'));
  zip.write(top / "ok.zip");
  // The contents are 1000 + 24 bytes, and a catalog size just one above the declared total is
  // already a mismatch.
  EXPECT_EQ(extract_lt_archive(top / "ok.zip", top / "one-more", zip.declared_total() + 1),
            "LanguageTool 压缩包解压失败: Zip uncompressed size does not match the catalog.");
  EXPECT_TRUE(folder_is_empty(top / "one-more"));

  // Headers that add up past 1 GiB are refused before anything is inflated.
  ZipBuilder huge;
  // Each entry alone stays under the limit of 1,073,741,824 bytes, but together they declare
  // 1,400,000,000, so the limit has to apply to the sum. The catalog size passed below differs
  // from that sum too, yet the limit's message is the one expected.
  huge.add(ZipEntry{"a.bin", "x", false, S_IFREG | 0644, 700'000'000u}).add(ZipEntry{"b.bin", "x", false, S_IFREG | 0644, 700'000'000u});
  huge.write(top / "huge.zip");
  EXPECT_EQ(extract_lt_archive(top / "huge.zip", top / "huge", 1'073'741'824),
            "LanguageTool 压缩包解压失败: Zip expands beyond the allowed size.");

  // A bomb whose headers lie: 10 bytes declared, 8 MiB of zeros inside. At most the
  // declared bytes reach the disk.
  ZipBuilder bomb;
  bomb.add(ZipEntry{"bomb.bin", std::string(8 << 20, '\0'), true, S_IFREG | 0644, 10u});
  bomb.write(top / "bomb.zip");
  // The catalog size agrees with the false header, so comparing declared sizes finds nothing and
  // only counting the inflated bytes can stop this archive.
  const auto failure = extract_lt_archive(top / "bomb.zip", top / "bomb", 10);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->rfind("LanguageTool 压缩包解压失败: Zip ", 0), 0u) << *failure;
  std::error_code error;
  // For a missing file file_size returns the largest possible value, so this also requires that
  // the file is there.
  EXPECT_LE(fs::file_size(top / "bomb" / "bomb.bin", error), 10u);
}

// Stored modes are reduced to two results: entries with execute bits become 0755 and the others
// 0644. So 06777 and 04755 both end as 0755, and 0666 loses its write bits for group and others.
TEST(Extraction, WritesPlainFilesWithExplicitPermissions) {
  TestFolder top("lt-extract-ok");
  ZipBuilder zip;
  zip.add(testing::zip_folder("server/"))
      .add(ZipEntry{"jre/bin/java", "#!/bin/sh\n", true, S_IFREG | 06777, {}})
      .add(ZipEntry{"server\\lib\\tool.sh", "echo", false, S_IFREG | 04755, {}})
      .add(ZipEntry{"server/languagetool-server.jar", "jar", true, S_IFREG | 0666, {}});
  zip.write(top / "core.zip");
  ASSERT_EQ(extract_lt_archive(top / "core.zip", top / "out", zip.declared_total()), std::nullopt);
  auto mode = [&](const char* name) {
    struct stat info {};
    ::stat((top / "out" / name).c_str(), &info);
    // The mask keeps the set-user, set-group and sticky bits, so one that survived extraction
    // would make the comparison fail.
    return info.st_mode & 07777;
  };
  EXPECT_EQ(mode("jre/bin/java"), 0755u);
  EXPECT_EQ(mode("server/lib/tool.sh"), 0755u);  // the other separator, executable, no set-user bit
  EXPECT_EQ(mode("server/languagetool-server.jar"), 0644u);
  EXPECT_EQ(testing::read_file(top / "out" / "jre/bin/java"), "#!/bin/sh\n");
  // The same folder passes as core but not as de, because the content check depends on the
  // component id. Removing java alone is then enough to fail the core check.
  EXPECT_EQ(check_package_content("core", top / "out"), std::nullopt);
  EXPECT_EQ(check_package_content("de", top / "out"), "de 语言包缺少语法规则。");
  fs::remove(top / "out" / "jre/bin/java");
  EXPECT_EQ(check_package_content("core", top / "out"), "Core 包缺少 Java 或 LanguageTool 服务端文件。");
}

// Each case gets its own folder, package and catalog entry. The entry is made from the package
// before the bytes are stored, so size and hash agree until a case changes one side.
class LocalArchive : public ::testing::Test {
 protected:
  LocalArchive() : top_("lt-local") {
    package_ = testing::language_package("de");
    component_ = testing::component_json(package_).get<LtPackageComponent>();
    std::ofstream(top_ / "lang-de.zip", std::ios::binary) << package_.bytes;
  }
  std::optional<std::string> verify(const fs::path& file) {
    return verify_local_archive([this](const LtPackageProgress& p) { reports_.push_back(p); }, component_, file,
                                top_ / "copy.zip");
  }
  TestFolder top_;
  testing::FixturePackage package_;
  LtPackageComponent component_;
  std::vector<LtPackageProgress> reports_;
};

TEST_F(LocalArchive, CopiesAVerifiedArchiveAndReportsProgress) {
  // The hash comparison has to ignore case. The cast to unsigned char is needed because toupper is
  // undefined for negative values.
  for (auto& c : component_.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(verify(top_ / "lang-de.zip"), std::nullopt);
  EXPECT_EQ(testing::read_file(top_ / "copy.zip"), package_.bytes);
  ASSERT_GE(reports_.size(), 2u);
  EXPECT_EQ(reports_.front().phase, "verify");
  EXPECT_EQ(reports_.front().downloaded_bytes, 0u);
  EXPECT_EQ(reports_.back().downloaded_bytes, package_.bytes.size());
  EXPECT_EQ(reports_.back().message, "正在校验本地压缩包…");
}

// The size is compared before the hash: one extra byte gives the size message although the hash is
// wrong as well. A folder gets that message too, while a missing file gets a read error.
TEST_F(LocalArchive, RefusesWhatDoesNotMatchTheCatalog) {
  const std::string size_message = "所选压缩包大小与 lang-de.zip 的下载清单不符。请选取同版本的官方包。";
  std::ofstream(top_ / "longer.zip", std::ios::binary) << package_.bytes << "x";
  EXPECT_EQ(verify(top_ / "longer.zip"), size_message);
  fs::create_directories(top_ / "folder.zip");
  EXPECT_EQ(verify(top_ / "folder.zip"), size_message);
  EXPECT_EQ(verify(top_ / "missing.zip").value_or("").rfind("无法读取本地压缩包：", 0), 0u);
  std::string changed = package_.bytes;
  // Flipping one bit keeps the length, so only the hash can tell this file from the real one.
  changed[changed.size() / 2] ^= 1;
  std::ofstream(top_ / "changed.zip", std::ios::binary) << changed;
  EXPECT_EQ(verify(top_ / "changed.zip"), "本地压缩包的 SHA-256 校验失败，请重新获取该版本的压缩包。");
}

}  // namespace
}  // namespace sorvantide::languagetool_packages
