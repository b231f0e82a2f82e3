#include "lib/download.hpp"
#include "app/command_table.hpp"

#include "blob.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace vantor::download {
namespace {

namespace fs = std::filesystem;
using Kind = Failure::Kind;

class Downloads : public testing::Test {
 protected:
  static void SetUpTestSuite() { services_ = new test::Services({"files", "files:0:http", "echo"}); }
  static void TearDownTestSuite() {
    delete services_;
    services_ = nullptr;
  }
  static std::string url(const std::string& path) { return services_->url("files") + path; }

  // Only the target and nothing else: no temporary file stays behind.
  std::vector<std::string> names_in(const fs::path& dir) const {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static test::Services* services_;
  test::TempDir dir_;
};

test::Services* Downloads::services_ = nullptr;

TEST_F(Downloads, AVerifiedFileLandsAtItsTargetWithItsDigests) {
  std::string bytes = test::blob_bytes(300000, "lib.jar");
  fs::path target = dir_.path() / "deep/er/lib.jar";
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
  Spec spec{.url = url("/blob/300000/lib.jar"),
            .expected = {{Digest::sha1, digest_hex(Digest::sha1, bytes)}, {Digest::sha256, digest_hex(Digest::sha256, bytes)}},
            .progress = [&](std::uint64_t got, std::optional<std::uint64_t> total) { progress.emplace_back(got, total); }};
  auto fetched = download_file(spec, target);
  ASSERT_TRUE(fetched.ok()) << fetched.error().cause;
  EXPECT_EQ(fetched.value().size, bytes.size());
  EXPECT_EQ(test::read_file(target), bytes);
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"lib.jar"});
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, bytes.size());
  EXPECT_EQ(progress.back().second, bytes.size());
}

TEST_F(Downloads, AMismatchDiscardsTheDownloadAndKeepsTheOldFile) {
  fs::path target = dir_.path() / "client.jar";
  test::write_file(target, "the old client");
  auto fetched = download_file({.url = url("/blob/5000/client.jar"), .expected = {{Digest::sha1, std::string(40, '0')}}}, target);
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error().kind, Kind::digest);
  EXPECT_EQ(fetched.error().actual, digest_hex(Digest::sha1, test::blob_bytes(5000, "client.jar")));
  EXPECT_EQ(test::read_file(target), "the old client");
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"client.jar"});
}

TEST_F(Downloads, DigestsCompareWithoutCase) {
  std::string upper = digest_hex(Digest::sha1, test::blob_bytes(10, "a"));
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  auto fetched = download_file({.url = url("/blob/10/a"), .expected = {{Digest::sha1, upper}}}, dir_.path() / "a");
  EXPECT_TRUE(fetched.ok());
  EXPECT_FALSE(same_hex("abc", "abcd"));
  EXPECT_FALSE(same_hex("", digest_hex(Digest::sha1, "")));
}

TEST_F(Downloads, ARefusedStatusLeavesNothingBehind) {
  fs::path target = dir_.path() / "new/dir/file";
  auto fetched = download_file({.url = url("/status/404")}, target);
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error().kind, Kind::status);
  EXPECT_EQ(fetched.error().status, 404);
  EXPECT_FALSE(fs::exists(dir_.path() / "new")) << "not even the directory";
}

TEST_F(Downloads, AnyStatusIsTakenWhenAskedAndTheDigestDecides) {
  auto body = fetch_bytes({.url = url("/status/404"), .require_success = false});
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(body.value().bytes, "status 404");
  EXPECT_EQ(body.value().fetched.head.status, 404);
}

TEST_F(Downloads, AnEmptyBodyMakesAnEmptyFile) {
  fs::path target = dir_.path() / "empty";
  auto fetched = download_file({.url = url("/empty"), .expected = {{Digest::sha1, digest_hex(Digest::sha1, "")}}}, target);
  ASSERT_TRUE(fetched.ok()) << fetched.error().cause;
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(Downloads, RedirectsStayOnHttpsAndAreBounded) {
  auto https = fetch_bytes({.url = url("/redirect?to=/blob/4/x")});
  ASSERT_TRUE(https.ok()) << https.error().cause;
  EXPECT_EQ(https.value().bytes, "x\nx\n");

  std::string to_http = services_->url("files:http") + "/blob/4/x";
  auto downgraded = fetch_bytes({.url = url("/redirect?to=" + to_http)});
  ASSERT_FALSE(downgraded.ok());
  EXPECT_EQ(downgraded.error().kind, Kind::send);

  auto plain = fetch_bytes({.url = to_http});
  ASSERT_FALSE(plain.ok()) << "the first request is https too";
  EXPECT_EQ(plain.error().kind, Kind::send);

  auto loop = fetch_bytes({.url = url("/loop/0")});
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error().kind, Kind::send);
}

TEST_F(Downloads, MemoryBodiesHaveALimit) {
  auto body = fetch_bytes({.url = url("/blob/5000/big")}, 4096);
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().kind, Kind::too_large);
}

TEST_F(Downloads, APendingFileIsCommittedOnlyOnRequest) {
  fs::path target = dir_.path() / "mods/mod.jar";
  {
    auto pending = fetch_file({.url = url("/blob/100/mod.jar")}, target);
    ASSERT_TRUE(pending.ok());
    fs::path temp = pending.value().temp_path();
    EXPECT_EQ(temp.parent_path(), dir_.path()) << "it waits in the deepest directory that exists";
    EXPECT_EQ(temp.filename().string().front(), '.');
    EXPECT_NE(temp.extension(), ".jar");
    EXPECT_FALSE(fs::exists(target.parent_path())) << "the target's directory is made at commit";
  }
  EXPECT_TRUE(names_in(dir_.path()).empty()) << "dropped uncommitted, it is gone";
}

TEST_F(Downloads, AnUnreachableServerIsASendFailure) {
  auto fetched = download_file({.url = "https://127.0.0.1:1/x"}, dir_.path() / "x");
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error().kind, Kind::send);
  EXPECT_NE(fetched.error().cause.find("https://127.0.0.1:1/x"), std::string::npos);
}

// Two stand-ins, the file server (A) and the echo server (B), both on 127.0.0.1. Each address is
// one that URL parsers can read differently; the request must reach the host that a browser reads
// in it (the one the page checked), or no host at all, and never the other one.
struct HostCase {
  const char* name;
  const char* address;  // {A} and {B}: the two stand-ins' ports
  bool reaches_a;       // false: refused or unreachable, and B gets nothing either
};

class ReadsTheCheckedHost : public Downloads, public testing::WithParamInterface<HostCase> {
 protected:
  static std::string filled(std::string text) {
    for (auto [mark, service] : {std::pair{"{A}", "files"}, std::pair{"{B}", "echo"}}) {
      for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
        text.replace(at, 3, std::to_string(services_->port(service)));
      }
    }
    return text;
  }
};

TEST_P(ReadsTheCheckedHost, AndNoOther) {
  const auto& c = GetParam();
  services_->clear_requests("files");
  services_->clear_requests("echo");
  auto body = fetch_bytes({.url = filled(c.address), .require_success = false});
  EXPECT_EQ(services_->requests("echo"), json::array()) << "the other host was asked";
  if (c.reaches_a) {
    EXPECT_TRUE(body.ok()) << body.error().cause;
    EXPECT_EQ(services_->requests("files").size(), 1u);
  } else {
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().kind, Kind::send);
    EXPECT_EQ(services_->requests("files"), json::array());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadsTheCheckedHost,
    testing::Values(HostCase{"backslash_before_at", "https://127.0.0.1:{A}\\@127.0.0.1:{B}/x", true},
                    HostCase{"userinfo", "https://127.0.0.1:{B}@127.0.0.1:{A}/x", true},
                    HostCase{"two_ats", "https://127.0.0.1:{B}@x@127.0.0.1:{A}/x", true},
                    HostCase{"percent_encoded_host", "https://%31%32%37.0.0.%31:{A}/x", true},
                    HostCase{"percent_encoded_at", "https://127.0.0.1%40127.0.0.1:{B}/x", false},
                    HostCase{"upper_case_host", "HTTPS://LocalHost:{A}/x", true},
                    HostCase{"trailing_dot", "https://127.0.0.1.:{A}/x", true},
                    HostCase{"tab_inside", "https://127.0\t.0.1:{A}\t\\@127.0.0.1:{B}/x", true},
                    HostCase{"line_break_inside", "https://127.0.0.1:{A}\r\n\\@127.0.0.1:{B}/x", true},
                    HostCase{"ipv6_literal", "https://[::ffff:7f00:1]:{A}\\@127.0.0.1:{B}/x", false},
                    HostCase{"decimal_ipv4", "https://2130706433:{A}/x", true},
                    HostCase{"one_slash", "https:/127.0.0.1:{A}/x", true},
                    HostCase{"backslashes", "https:\\\\127.0.0.1:{A}\\@127.0.0.1:{B}/x", true},
                    HostCase{"plain_http_behind_https", "http://127.0.0.1:{B}\\@127.0.0.1:{A}/x", false}),
    [](const auto& info) { return info.param.name; });

// The published digest of a file without one comes from the file's own host, read the same way.
TEST_F(Downloads, AnArtifactAndItsDigestComeFromTheCheckedHost) {
  test::ScopedDataHome home;
  test::TestContext context;
  services_->clear_requests("files");
  services_->clear_requests("echo");
  std::string confused = fmt::format("https://127.0.0.1:{}\\@127.0.0.1:{}/blob/64/lib.jar", services_->port("echo"),
                                     services_->port("files"));
  json artifact = {{"kind", "library"}, {"path", "libraries/lib.jar"}, {"url", confused}, {"sizeBytes", 64}};
  auto fetched = run_command("instance_fetch", {{"loadoutId", "pack"}, {"artifact", artifact}}, context.ctx);
  ASSERT_FALSE(fetched.ok()) << "the echo server publishes no digest";
  EXPECT_EQ(fetched.error().text.rfind("refusing unverified download ", 0), 0u) << fetched.error().text;
  EXPECT_EQ(services_->requests("files"), json::array());
  EXPECT_EQ(test::request_urls(services_->requests("echo")),
            std::vector<std::string>{fmt::format("/@127.0.0.1:{}/blob/64/lib.jar.sha1", services_->port("files"))});
  EXPECT_FALSE(fs::exists(home.data_dir() / "instances/pack/libraries/lib.jar"));
}

}  // namespace
}  // namespace vantor::download
