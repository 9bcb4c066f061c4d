// The pieces of an install that need no server: the setup program's command line,
// the endpoint placeholders, and unpacking a ZIP.
#include <gtest/gtest.h>

#include "test_files.hpp"
#include "test_zip.hpp"
#include "updater/update_flow.hpp"
#include "updater/zip_archive.hpp"

namespace velmo::updater {
namespace {

using testing::make_zip;
using testing::ScratchDir;
using Args = std::vector<std::string>;

TEST(InstallerArguments, PassiveRestartPassesTheProgramArguments) {
  EXPECT_EQ(installer_arguments(InstallMode::Passive, true, {"--flag", "two words"}),
            (Args{"/P", "/UPDATE", "/R", "/ARGS", "--flag", "two words"}));
  EXPECT_EQ(installer_arguments(InstallMode::Passive, true, {}), (Args{"/P", "/UPDATE", "/R", "/ARGS"}));
  EXPECT_EQ(installer_arguments(InstallMode::Quiet, false, {"--flag"}), (Args{"/S", "/UPDATE"}));
  EXPECT_EQ(installer_arguments(InstallMode::BasicUi, false, {}), (Args{"/UPDATE"}));
}

TEST(EndpointPlaceholders, AreFilledPlainAndPercentEncoded) {
  SemVer running = parse_release_version("0.3.5").value();
  EXPECT_EQ(expand_endpoint("https://h/v1/desktop/update", running), "https://h/v1/desktop/update");
  EXPECT_EQ(expand_endpoint("https://h/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}", running),
            "https://h/windows/x86_64/0.3.5?b=nsis");
  EXPECT_EQ(expand_endpoint("https://h/%7B%7Bcurrent_version%7D%7D/%7b%7barch%7d%7d", running),
            "https://h/0.3.5/x86_64");
  EXPECT_EQ(expand_endpoint("https://h/{{unknown}}", running), "https://h/{{unknown}}");
}

class ZipArchive : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::filesystem::path out = dir.path() / "setup";

  host::Status extract(const std::string& zip, std::uint64_t max = 1 << 20) {
    return extract_setup_program(dir.write("package", zip), out, max);
  }
};

TEST_F(ZipArchive, ExtractsTheOneFileStoredOrDeflated) {
  std::string program = "#!/bin/sh\n" + std::string(5000, '#') + "\nexit 0\n";
  for (bool deflate : {true, false}) {
    std::string zip = make_zip({{"Velmo/", "", false}, {"Velmo/../../escape/setup.exe", program, deflate}});
    ASSERT_TRUE(is_zip_archive(dir.write("package", zip)));
    host::Status done = extract(zip);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(testing::read_text(out), program);
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape"));  // names are never paths
  }
  EXPECT_FALSE(is_zip_archive(dir.write("plain", "#!/bin/sh\n")));
}

TEST_F(ZipArchive, RefusesArchivesWithoutExactlyOneSoundFile) {
  std::string program(3000, 'p');
  std::string good = make_zip({{"setup.exe", program}});
  std::size_t central = good.size() - 22 - (46 + 9);  // the one directory record
  auto spoiled = [&](std::size_t at, char value) {
    std::string zip = good;
    zip[at] = value;
    return zip;
  };
  struct Case {
    const char* what;
    std::string zip;
  } cases[] = {
      {"empty archive", make_zip({})},
      {"folders only", make_zip({{"a/", "", false}})},
      {"two files", make_zip({{"setup.exe", program}, {"readme.txt", "hi"}})},
      {"truncated", good.substr(0, good.size() / 2)},
      {"bad CRC", spoiled(central + 16, static_cast<char>(good[central + 16] ^ 1))},
      {"size differs from the data", spoiled(central + 24, static_cast<char>(good[central + 24] ^ 1))},
      {"damaged deflate data", spoiled(40, static_cast<char>(good[40] ^ 0x55))},
      {"encrypted", spoiled(central + 8, 1)},
      {"unknown method", spoiled(central + 10, 12)},
      {"local header offset past the end", spoiled(central + 45, 0x7f)},
      {"directory offset past the end", spoiled(good.size() - 3, 0x7f)},
      {"not a zip", std::string("PK\x03\x04 and nothing more")},
  };
  for (const Case& c : cases) EXPECT_FALSE(extract(c.zip).ok()) << c.what;
  EXPECT_FALSE(extract(good, 100).ok()) << "larger than allowed";
  EXPECT_TRUE(extract(good).ok());
}

}  // namespace
}  // namespace velmo::updater
