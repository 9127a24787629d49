#include "languagetool/discovery.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <optional>

#include "languagetool/stand_in_install.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::languagetool {
namespace {

namespace fs = std::filesystem;
using sorvantide::testing::TestFolder;
using sorvantide::testing::write_text;

enum class PathJava { None, BannerOnErrorAndExit1, SilentFailure };

// The search path holds only a folder of ours, with or without a `java` in it.
class SearchPath {
 public:
  SearchPath(const fs::path& folder, PathJava java) : saved_(::getenv("PATH") ? ::getenv("PATH") : "") {
    fs::create_directories(folder);
    if (java != PathJava::None) {
      const std::string body = java == PathJava::BannerOnErrorAndExit1
                                   ? "#!/bin/sh\necho 'openjdk version \"17\"' >&2\nexit 1\n"
                                   : "#!/bin/sh\nexit 1\n";
      write_text(folder / "java", body);
      fs::permissions(folder / "java", fs::perms::owner_all);
    }
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~SearchPath() { ::setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

void distribution(const fs::path& folder, bool jar_in_server = true) {
  write_text(folder / "jre" / "bin" / "java", "");
  write_text(jar_in_server ? folder / "server" / "languagetool-server.jar" : folder / "languagetool-server.jar", "");
}

struct Case {
  const char* name;
  std::function<void(const std::vector<fs::path>& candidates, const fs::path& top)> build;
  PathJava path_java;
  int expected_root;                       // index into the candidate list
  std::optional<std::string> java;         // relative to the chosen root, or "java"
  std::optional<std::string> jar;          // relative to the chosen root
};

TEST(Discovery, CandidateRootsComeInTheirFixedOrder) {
  LtSearchBases bases{fs::path("/d/com.sorvantide.vexum"), fs::path("/h"), fs::path("/w"), fs::path("/x/bin/app")};
  const std::vector<fs::path> expected{"/d/com.sorvantide.vexum/extensions/languagetool",
                                       "/d/com.sorvantide.vexum/extensions/languagetool",
                                       "/d/Sorvantide/extensions/languagetool",
                                       "/h/.sorvantide/extensions/languagetool",
                                       "/w/extensions/languagetool",
                                       "/x/bin/extensions/languagetool"};
  EXPECT_EQ(lt_root_candidates(bases), expected);
  EXPECT_EQ(lt_root_candidates({std::nullopt, fs::path("/h"), std::nullopt, std::nullopt}),
            std::vector<fs::path>{"/h/.sorvantide/extensions/languagetool"});
  EXPECT_EQ(find_lt_root({}), fs::path("extensions/languagetool"));
}

TEST(Discovery, RootAndRuntimeFollowTheSearchRules) {
  const Case cases[] = {
      {"nothing anywhere, no java", [](auto&, auto&) {}, PathJava::None, 0, std::nullopt, std::nullopt},
      {"nothing anywhere, java on the search path", [](auto&, auto&) {}, PathJava::BannerOnErrorAndExit1, 0, "java",
       std::nullopt},
      {"a java that fails silently is no java", [](auto& c, auto&) { fs::create_directories(c[0]); },
       PathJava::SilentFailure, 0, std::nullopt, std::nullopt},
      {"managed install", [](auto& c, auto&) { distribution(c[0] / "core"); }, PathJava::None, 0,
       "core/jre/bin/java", "core/server/languagetool-server.jar"},
      {"core without jre falls back to the root's own layout",
       [](auto& c, auto&) {
         write_text(c[0] / "core" / "server" / "languagetool-server.jar", "");
         distribution(c[0], false);
       },
       PathJava::None, 0, "jre/bin/java", "languagetool-server.jar"},
      {"core wins over a complete sub-folder",
       [](auto& c, auto&) {
         distribution(c[0] / "core");
         distribution(c[0] / "LanguageTool-6.6");
       },
       PathJava::None, 0, "core/jre/bin/java", "core/server/languagetool-server.jar"},
      {"a distribution in a sub-folder", [](auto& c, auto&) { distribution(c[3] / "LanguageTool-6.6"); },
       PathJava::None, 3, "LanguageTool-6.6/jre/bin/java", "LanguageTool-6.6/server/languagetool-server.jar"},
      {"a jar and java on the search path win over an earlier empty root",
       [](auto& c, auto&) {
         fs::create_directories(c[0]);
         write_text(c[4] / "server" / "languagetool-server.jar", "");
       },
       PathJava::BannerOnErrorAndExit1, 4, "java", "server/languagetool-server.jar"},
      {"an earlier empty root wins when nothing is complete",
       [](auto& c, auto&) {
         fs::create_directories(c[2]);
         write_text(c[4] / "server" / "languagetool-server.jar", "");
       },
       PathJava::None, 2, std::nullopt, std::nullopt},
      {"a linked sub-folder is ignored",
       [](auto& c, auto& top) {
         distribution(top / "elsewhere");
         fs::create_directories(c[3]);
         fs::create_directory_symlink(top / "elsewhere", c[3] / "linked");
       },
       PathJava::None, 3, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder top("lt-discovery");
    LtSearchBases bases{top / "data" / "com.sorvantide.vexum", top / "home", top / "cwd", top / "bin" / "sorvantide"};
    const auto candidates = lt_root_candidates(bases);
    c.build(candidates, top.path());
    SearchPath path(top / "path", c.path_java);

    const fs::path root = find_lt_root(bases);
    EXPECT_EQ(root, candidates[c.expected_root]);
    const LtRuntime runtime = find_lt_runtime(root);
    const std::optional<fs::path> java =
        c.java ? std::optional<fs::path>(*c.java == std::string("java") ? fs::path("java") : root / *c.java)
               : std::nullopt;
    EXPECT_EQ(runtime.java_path, java);
    EXPECT_EQ(runtime.server_jar_path, c.jar ? std::optional<fs::path>(root / *c.jar) : std::nullopt);
  }
}

}  // namespace
}  // namespace sorvantide::languagetool
