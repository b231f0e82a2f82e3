#include "java/java_probe.hpp"
#include "java/runtime_archive.hpp"
#include "app/command_table.hpp"

#include "instance/archive_fixtures.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <thread>

namespace vantor::java {
namespace {

namespace fs = std::filesystem;
using test::dir_entry;
using test::file_entry;
using test::hardlink_entry;
using test::symlink_entry;

constexpr int kAdoptiumPort = 27114;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// A runtime laid out as Temurin lays out its JRE archives.
std::vector<test::ArchiveEntry> runtime_entries(const std::string& top, const std::string& version) {
  return {dir_entry(top + "/"),
          dir_entry(top + "/bin/"),
          file_entry(top + "/bin/java", test::fake_java_script(version), 0755),
          dir_entry(top + "/legal/java.base/"),
          file_entry(top + "/legal/java.base/LICENSE", "GPLv2 with the classpath exception"),
          dir_entry(top + "/legal/java.desktop/"),
          symlink_entry(top + "/legal/java.desktop/LICENSE", "../java.base/LICENSE"),
          file_entry(top + "/release", "JAVA_VERSION=\"" + version + "\"\n"),
          file_entry(top + "/lib/modules", std::string(4096, 'm'))};
}

// The runtime archives, the directory the hostile one aims at, and the Adoptium stand-in serving
// them, shared by every test of the binary.
struct Adoptium {
  Adoptium();
  test::TempDir root;
  test::TempDir outside;
  std::unique_ptr<test::Services> services;
};

Adoptium::Adoptium() {
  auto put = [&](const std::string& name, const std::string& bytes) { test::write_file(root.path() / name, bytes); };
  put("jre21.tar.gz", test::make_tar_gz(runtime_entries("jdk-21.0.2+13-jre", "21.0.2")));

  auto hostile = runtime_entries("jdk-20.0.2+9-jre", "20.0.2");
  const std::string top = "jdk-20.0.2+9-jre";
  std::string escape = fs::relative(outside.path(), root.path()).string();
  for (auto entry : std::vector<test::ArchiveEntry>{
           file_entry("../escaped", "climbs out"),
           file_entry(top + "/../../escaped-too", "climbs out"),
           file_entry("/" + top + "/absolute", "leading slash dropped"),
           symlink_entry(top + "/legal/out", "../../../../../../../../../.." + outside.path().string()),
           symlink_entry(top + "/legal/abs", outside.path().string()),
           file_entry(top + "/legal/out/planted", "through an escaping link"),
           hardlink_entry(top + "/lib/hard", top + "/release"),
           hardlink_entry(top + "/lib/hard-out", "../outside"),
           dir_entry(top + "/conf/", 0555),
           file_entry(top + "/conf/security", "written before the directory turns read-only"),
           file_entry(top + "/lib/jspawnhelper", "helper", 04755),
       }) {
    hostile.push_back(entry);
  }
  put("jre20.tar.gz", test::make_tar_gz(hostile));

  put("jre17.zip", test::make_zip(runtime_entries("jdk-17.0.10+7-jre", "17.0.10")));
  put("jre18.tar.gz", test::make_tar_gz({file_entry("jdk-18/bin/java", test::fake_java_script("11.0.22"), 0755)}));
  // A few KiB that claim 2 GiB: a file whose header declares it, after a real java.
  put("jre13.tar.gz", test::gzip_bytes(test::tar_header("jdk-13/lib/modules", std::uint64_t{2} << 30) + std::string(8192, '\0')));

  json runtimes = {
      {"21", {{"file", "jre21.tar.gz"}, {"name", "OpenJDK21U-jre_x64_linux_hotspot_21.0.2_13.tar.gz"}}},
      {"20", {{"file", "jre20.tar.gz"}, {"name", "OpenJDK20U-jre_x64_linux_hotspot_20.0.2_9.tar.gz"}}},
      {"17", {{"file", "jre17.zip"}, {"name", "OpenJDK17U-jre_x64_linux_hotspot_17.0.10_7.zip"}}},
      {"18", {{"file", "jre18.tar.gz"}, {"name", "OpenJDK18U-jre_x64_linux_hotspot_18.0.2_9.tar.gz"}}},
      {"22", {{"file", "jre21.tar.gz"}, {"name", "OpenJDK22U-jre.tar.gz"}, {"checksum", std::string(64, 'a')}}},
      {"19", {{"file", "jre21.tar.gz"}, {"name", "OpenJDK19U-jre.tar.gz"}, {"checksum", nullptr}}},
      {"16", {{"body", "<html>upstream timeout</html>"}}},
      {"15", {{"body", R"([{"binary":{"package":{"name":"x.tar.gz"}}}])"}}},
      {"13", {{"file", "jre13.tar.gz"}, {"name", "OpenJDK13U-jre_x64_linux_hotspot_13.0.2_8.tar.gz"}}},
      {"14", {{"file", "jre21.tar.gz"}, {"name", "OpenJDK14U-jre.tar.gz"},
              {"link", "/redirect?to=http://127.0.0.1:1/OpenJDK14U-jre.tar.gz"}}},
  };
  services = std::make_unique<test::Services>(std::vector<std::string>{fmt::format("adoptium:{}", kAdoptiumPort)},
                                              json{{"root", root.path().string()}, {"runtimes", runtimes}});
}

const Adoptium& adoptium() {
  static const Adoptium started;
  return started;
}

class BundledJava : public testing::Test {
 protected:
  void SetUp() override { adoptium().services->clear_requests("adoptium"); }

  Result<Reply> ensure(std::uint32_t major) {
    return run_command("java_ensure", {{"major", major}, {"preferBundled", true}}, t_.ctx);
  }
  fs::path runtimes() const { return home_.data_dir() / "runtimes"; }
  static std::vector<std::string> requests() { return test::request_urls(adoptium().services->requests("adoptium")); }

  test::ScopedDataHome home_;
  test::TestContext t_;
};

TEST_F(BundledJava, DownloadsVerifiesUnpacksAndConfirmsARuntime) {
  auto answer = ensure(21);
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  fs::path top = runtimes() / "21/jdk-21.0.2+13-jre";
  EXPECT_EQ(*answer, Reply((top / "bin/java").string()));
  EXPECT_EQ(requests(), (std::vector<std::string>{
                            "/v3/assets/latest/21/hotspot?image_type=jre&os=linux&architecture=x64&vendor=eclipse",
                            "/binary/jre21.tar.gz"}));
  EXPECT_EQ(mode_of(top / "bin/java"), 0755u);
  EXPECT_TRUE(fs::is_symlink(top / "legal/java.desktop/LICENSE")) << "links inside the runtime are kept";
  EXPECT_EQ(test::read_file(top / "legal/java.desktop/LICENSE"), "GPLv2 with the classpath exception");
  EXPECT_FALSE(fs::exists(runtimes() / "21.tmp"));
  EXPECT_EQ(std::distance(fs::directory_iterator(runtimes()), fs::directory_iterator()), 1)
      << "the downloaded archive is not kept";

  auto reused = ensure(21);
  ASSERT_TRUE(reused.ok());
  EXPECT_EQ(*reused, *answer);
  EXPECT_EQ(requests().size(), 2u) << "a runtime that passes the reuse test costs no request";
}

TEST_F(BundledJava, ARuntimeOfAnotherMajorIsReplaced) {
  test::write_file(runtimes() / "21/old/bin/java", test::fake_java_script("11.0.2"));
  fs::permissions(runtimes() / "21/old/bin/java", fs::perms::owner_all);
  auto answer = ensure(21);
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  EXPECT_FALSE(fs::exists(runtimes() / "21/old"));
  EXPECT_TRUE(fs::exists(runtimes() / "21/jdk-21.0.2+13-jre/bin/java"));
}

TEST_F(BundledJava, HostileTarEntriesAreSkippedAndTheInstallGoesOn) {
  auto answer = ensure(20);
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  fs::path installed = runtimes() / "20";
  fs::path top = installed / "jdk-20.0.2+9-jre";
  EXPECT_FALSE(fs::exists(runtimes() / "escaped"));
  EXPECT_FALSE(fs::exists(home_.data_dir() / "escaped-too"));
  EXPECT_TRUE(fs::is_empty(adoptium().outside.path())) << "nothing was written through an escaping link";
  EXPECT_FALSE(fs::exists(top / "legal/abs"));
  EXPECT_FALSE(fs::is_symlink(top / "legal/out"));
  EXPECT_EQ(test::read_file(top / "legal/out/planted"), "through an escaping link") << "it landed inside instead";
  EXPECT_EQ(test::read_file(top / "absolute"), "leading slash dropped");
  EXPECT_EQ(test::read_file(top / "lib/hard"), "JAVA_VERSION=\"20.0.2\"\n");
  EXPECT_FALSE(fs::exists(top / "lib/hard-out"));
  EXPECT_EQ(test::read_file(top / "conf/security"), "written before the directory turns read-only");
  EXPECT_EQ(mode_of(top / "conf"), 0555u);
  EXPECT_EQ(mode_of(top / "lib/jspawnhelper"), 0755u) << "set-user-id is dropped";
  fs::permissions(top / "conf", fs::perms::owner_all);  // so the scratch directory can be removed
}

TEST_F(BundledJava, AZipRuntimeCarriesNoExecuteBits) {
  auto answer = ensure(17);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "downloaded Java is not version 17");
  fs::path java = runtimes() / "17/jdk-17.0.10+7-jre/bin/java";
  ASSERT_TRUE(fs::exists(java)) << "the installed directory stays";
  EXPECT_EQ(mode_of(java) & 0111, 0u);
  EXPECT_FALSE(fs::is_symlink(runtimes() / "17/jdk-17.0.10+7-jre/legal/java.desktop/LICENSE"));
}

TEST_F(BundledJava, ARuntimeReportingAnotherMajorIsRefusedAfterInstalling) {
  auto answer = ensure(18);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "downloaded Java is not version 18");
  EXPECT_TRUE(fs::exists(runtimes() / "18/jdk-18/bin/java"));
}

struct RefusalCase {
  const char* name;
  std::uint32_t major;
  const char* refusal;  // a prefix
};

class BundledRefusals : public BundledJava, public testing::WithParamInterface<RefusalCase> {};

TEST_P(BundledRefusals, LeaveNoRuntimeBehind) {
  auto answer = ensure(GetParam().major);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text.rfind(GetParam().refusal, 0), 0u) << answer.error().text;
  EXPECT_FALSE(fs::exists(runtimes() / std::to_string(GetParam().major)));
  EXPECT_FALSE(fs::exists(runtimes() / fmt::format("{}.tmp", GetParam().major)));
  if (fs::exists(runtimes())) {
    EXPECT_TRUE(fs::is_empty(runtimes())) << "no archive stays";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BundledRefusals,
    testing::Values(RefusalCase{"wrong_checksum", 22, "downloaded Java failed checksum verification"},
                    RefusalCase{"no_checksum", 19, "downloaded Java failed checksum verification"},
                    RefusalCase{"no_release", 23, "no Adoptium JRE 23 for this platform"},
                    RefusalCase{"not_json", 16, "parse Adoptium response: "},
                    RefusalCase{"missing_field", 15, "parse Adoptium response: missing field `link`"},
                    RefusalCase{"expands_past_the_bound", 13, "extract tar.gz: archive expands to more than 1024 MiB"},
                    RefusalCase{"redirect_to_http", 14,
                                "download Java: error sending request for url (https://127.0.0.1:27114/redirect?to=http://127.0.0.1:1/"
                                "OpenJDK14U-jre.tar.gz): Protocol \"http\" not supported"}),
    [](const auto& info) { return info.param.name; });

TEST_F(BundledJava, TwoCallsForOneMajorInstallItOnce) {
  Result<Reply> first = error_text("not run");
  Result<Reply> second = error_text("not run");
  test::TestContext other;
  std::thread a([&] { first = ensure(21); });
  std::thread b([&] { second = run_command("java_ensure", {{"major", 21u}, {"preferBundled", true}}, other.ctx); });
  a.join();
  b.join();
  ASSERT_TRUE(first.ok()) << first.error().text;
  ASSERT_TRUE(second.ok()) << second.error().text;
  EXPECT_EQ(*first, *second);
  auto seen = requests();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "/binary/jre21.tar.gz"), 1);
}

TEST(RuntimeArchive, ZipEntriesThatClimbOutAreSkipped) {
  test::TempDir dir;
  test::TempDir outside;
  std::string zip = test::make_zip({file_entry("../up", "x"), file_entry("a/../b", "inside"),
                                    file_entry((outside.path() / "abs").string(), "x"), dir_entry("empty/"),
                                    file_entry("META-INF/MANIFEST.MF", "kept here")});
  test::write_file(dir.path() / "rt.zip", zip);
  auto unpacked = extract_runtime_archive(dir.path() / "out", dir.path() / "rt.zip", true);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error().text;
  EXPECT_EQ(test::read_file(dir.path() / "out/b"), "inside");
  EXPECT_TRUE(fs::is_directory(dir.path() / "out/empty"));
  EXPECT_TRUE(fs::exists(dir.path() / "out/META-INF/MANIFEST.MF"));
  EXPECT_FALSE(fs::exists(dir.path() / "up"));
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(RuntimeArchive, ABrokenArchiveFailsWithTheReadersText) {
  test::TempDir dir;
  test::write_file(dir.path() / "broken.tar.gz", "\x1f\x8b not really gzip");
  auto tar = extract_runtime_archive(dir.path() / "out", dir.path() / "broken.tar.gz", false);
  ASSERT_FALSE(tar.ok());
  EXPECT_EQ(tar.error().text.rfind("extract tar.gz: ", 0), 0u) << tar.error().text;
  auto zip = extract_runtime_archive(dir.path() / "out", dir.path() / "broken.tar.gz", true);
  ASSERT_FALSE(zip.ok());
  EXPECT_EQ(zip.error().text.rfind("read zip: ", 0), 0u) << zip.error().text;
}

// Every link beneath `root` that, followed as the system follows it, leads outside.
std::vector<std::string> links_leading_out(const fs::path& root) {
  std::vector<std::string> out;
  fs::path top = fs::canonical(root);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_symlink()) continue;
    fs::path reached = fs::weakly_canonical(it->path());
    auto rel = reached.lexically_relative(top);
    if (rel.empty() || *rel.begin() == "..") out.push_back(fs::relative(it->path(), root).string());
  }
  return out;
}

struct LinkCase {
  const char* name;
  std::vector<test::ArchiveEntry> entries;
  std::vector<std::string> kept;  // links that stay
  std::vector<std::string> gone;  // links that do not
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class HostileLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(HostileLinks, NoLinkLeadsOutOnceTheyAllExist) {
  const auto& c = GetParam();
  test::TempDir dir;
  test::write_file(dir.path() / "outside/secret", "above the runtime");
  test::write_file(dir.path() / "rt.tar.gz", test::make_tar_gz(c.entries));
  fs::path out = dir.path() / "runtimes/21.tmp";
  auto unpacked = extract_runtime_archive(out, dir.path() / "rt.tar.gz", false);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error().text;
  EXPECT_EQ(links_leading_out(out), std::vector<std::string>{});
  for (const auto& link : c.kept) EXPECT_TRUE(fs::is_symlink(out / link)) << link;
  for (const auto& link : c.gone) EXPECT_FALSE(fs::exists(fs::symlink_status(out / link))) << link;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileLinks,
    testing::Values(
        // Each alone stays inside; together t climbs to the runtime folder's grandparent.
        LinkCase{"a_later_link_turns_an_earlier_one_outward",
                 {dir_entry("top/x/"), symlink_entry("top/x/t", "s/../../.."), symlink_entry("top/x/s", "..")},
                 {"top/x/s"},
                 {"top/x/t"}},
        LinkCase{"the_same_links_in_the_other_order",
                 {dir_entry("top/x/"), symlink_entry("top/x/s", ".."), symlink_entry("top/x/t", "s/../../..")},
                 {"top/x/s"},
                 {"top/x/t"}},
        LinkCase{"a_deeper_chain",
                 {symlink_entry("top/a/b/l", "m/../../../../outside"), symlink_entry("top/a/b/m", "../.."),
                  file_entry("top/release", "JAVA_VERSION=\"21\"")},
                 {"top/a/b/m"},
                 {"top/a/b/l"}},
        LinkCase{"absolute_and_climbing_targets",
                 {symlink_entry("top/abs", "/etc"), symlink_entry("top/up", "../.."), symlink_entry("top/via", "abs/passwd")},
                 {"top/via"},
                 {"top/abs", "top/up"}}),
    [](const auto& info) { return info.param.name; });

TEST(RuntimeArchive, LinksInsideStillLeadToTheirFiles) {
  test::TempDir dir;
  test::write_file(dir.path() / "rt.tar.gz",
                   test::make_tar_gz({symlink_entry("top/legal/a/LICENSE", "../b/LICENSE"), symlink_entry("top/legal/b", "../../top/notices"),
                                      file_entry("top/notices/LICENSE", "GPLv2")}));
  ASSERT_TRUE(extract_runtime_archive(dir.path() / "out", dir.path() / "rt.tar.gz", false).ok());
  EXPECT_EQ(test::read_file(dir.path() / "out/top/legal/a/LICENSE"), "GPLv2");
}

struct BoundCase {
  const char* name;
  bool zip;
  std::vector<test::ArchiveEntry> entries;
  const char* refusal;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class ExpansionBounds : public testing::TestWithParam<BoundCase> {};

std::vector<test::ArchiveEntry> files_of(int count, std::size_t size) {
  std::vector<test::ArchiveEntry> out;
  for (int i = 0; i < count; ++i) out.push_back(file_entry("top/f" + std::to_string(i), std::string(size, 'z')));
  return out;
}

TEST_P(ExpansionBounds, AreRefusedAndLeaveNoFolder) {
  const auto& c = GetParam();
  test::TempDir dir;
  test::write_file(dir.path() / "rt", c.zip ? test::make_zip(c.entries) : test::make_tar_gz(c.entries));
  fs::path out = dir.path() / "runtimes/21.tmp";
  auto unpacked = extract_runtime_archive(out, dir.path() / "rt", c.zip, ArchiveLimits{.bytes = 1000, .entries = 4});
  ASSERT_FALSE(unpacked.ok());
  EXPECT_EQ(unpacked.error().text, c.refusal);
  EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExpansionBounds,
    testing::Values(BoundCase{"tar_entries", false, files_of(5, 1), "extract tar.gz: archive holds more than 4 entries"},
                    BoundCase{"tar_skipped_entries_count", false,
                              {file_entry("../a", "x"), file_entry("../b", "x"), file_entry("../c", "x"), file_entry("../d", "x"),
                               file_entry("../e", "x")},
                              "extract tar.gz: archive holds more than 4 entries"},
                    BoundCase{"tar_bytes", false, files_of(3, 400), "extract tar.gz: archive expands to more than 1000 bytes"},
                    BoundCase{"tar_one_big_file", false, files_of(1, 1001), "extract tar.gz: archive expands to more than 1000 bytes"},
                    BoundCase{"zip_entries", true, files_of(5, 1), "zip entry: archive holds more than 4 entries"},
                    BoundCase{"zip_bytes", true, files_of(3, 400), "zip entry: archive expands to more than 1000 bytes"}),
    [](const auto& info) { return info.param.name; });

// A disk that fills mid-unpack (here, the process's file-size limit): no half runtime stays.
TEST(RuntimeArchive, AFullDiskLeavesNoPartialRuntime) {
  test::TempDir dir;
  test::write_file(dir.path() / "rt.tar.gz",
                   test::make_tar_gz({file_entry("top/bin/java", "#!/bin/sh\n", 0755), file_entry("top/lib/modules", std::string(256 << 10, 'm'))}));
  fs::path out = dir.path() / "runtimes/21.tmp";
  struct rlimit before {};
  ::getrlimit(RLIMIT_FSIZE, &before);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 64 << 10;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto unpacked = extract_runtime_archive(out, dir.path() / "rt.tar.gz", false);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(unpacked.ok());
  EXPECT_EQ(unpacked.error().text.rfind("extract tar.gz: failed to unpack `top/lib/modules`", 0), 0u) << unpacked.error().text;
  EXPECT_FALSE(fs::exists(out));
}

// A real runtime, the machine's own JDK packed as Adoptium packs its archives, unpacks whole under
// the bounds and runs.
TEST(RuntimeArchive, ARealRuntimeUnpacksUnderTheBounds) {
  fs::path jdk;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/jvm", ec)) {
    if (!entry.is_symlink() && fs::exists(entry.path() / "bin/java") && fs::exists(entry.path() / "lib/modules")) {
      if (jdk.empty() || entry.path().filename().string().find("temurin") != std::string::npos) jdk = entry.path();
    }
  }
  if (jdk.empty()) GTEST_SKIP() << "no JDK in /usr/lib/jvm";
  test::TempDir dir;
  fs::path archive = dir.path() / "runtime.tar.gz";
  std::string pack = "tar -C '" + jdk.parent_path().string() + "' -cf - '" + jdk.filename().string() + "' | gzip -1 > '" +
                     archive.string() + "'";
  ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
  fs::path out = dir.path() / "runtimes/17.tmp";
  auto unpacked = extract_runtime_archive(out, archive, false);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error().text;
  fs::path java = out / jdk.filename() / "bin/java";
  auto version = run_java_version(java.string());
  ASSERT_TRUE(version.has_value());
  auto reference = run_java_version((jdk / "bin/java").string());
  EXPECT_EQ(parse_java_major(*version), parse_java_major(reference.value_or("")));
}

}  // namespace
}  // namespace vantor::java
