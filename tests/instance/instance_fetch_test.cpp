/*
 * Exercises the `instance_fetch` command against a local file service: each case places or picks
 * bytes on the served root, runs the command with a loadout id and an artifact object, then checks
 * the reply or error text, the files left under the instance directory and the request log of the
 * "files" service. The fixture builds artifact JSON, serves named files and lists every
 * non-directory file under the instance, so a case can prove no temporary file lingers. Cases
 * cover https-only URLs, path safety, SHA-1 checks (given, accepted lists, published `.sha1`
 * sidecars), HTTP statuses and redirects, and unpacking of natives jars. The request log is shared
 * served state, so cases that assert on `requests()` clear it first.
 */
#include "instance/instance_fetch.hpp"
#include "app/command_table.hpp"
#include "lib/download.hpp"

#include "blob.hpp"
#include "instance/archive_fixtures.hpp"
#include "instance/served_files.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

namespace vantor::instance {
namespace {

namespace fs = std::filesystem;
using download::Digest;
using download::digest_hex;

using test::served;

class InstanceFetch : public testing::Test {
 protected:
  // Appends `path` (which starts with a slash) to the base URL of the "files" service.
  static std::string url(const std::string& path) { return served().services.url("files") + path; }

  // Serves `bytes` at /files/<name>.
  static std::string serve(const std::string& name, const std::string& bytes) {
    // The file goes to the served root, yet the returned URL carries a `/files/` prefix, so the
    // service maps `/files/<name>` onto that root.
    test::write_file(served().root.path() / name, bytes);
    return url("/files/" + name);
  }

  // The default loadout "pack" is the one `instance()` points at; a different loadout would place
  // files elsewhere.
  Result<Reply> fetch(json artifact, const std::string& loadout = "pack") {
    return run_command("instance_fetch", {{"loadoutId", loadout}, {"artifact", std::move(artifact)}}, t_.ctx);
  }
  static json artifact(const std::string& kind, const std::string& path, const std::string& url,
                       std::optional<std::string> sha1 = std::nullopt) {
    // `sizeBytes` is always 1, whatever is served, so any size in the reply reflects what was
    // received rather than what was declared.
    json a = {{"kind", kind}, {"path", path}, {"url", url}, {"sizeBytes", 1}};
    // `sha1` is only set when given, which keeps an absent digest distinct from an empty string
    // (an empty string is still written as a field).
    if (sha1) a["sha1"] = *sha1;
    return a;
  }
  // Matches only the default loadout id used by `fetch`.
  fs::path instance() const { return home_.data_dir() / "instances" / "pack"; }

  static std::vector<std::string> requests() { return test::request_urls(served().services.requests("files")); }
  static void clear_requests() { served().services.clear_requests("files"); }

  // Every file under the instance, hidden temporary ones included.
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(instance())) {
      // Directories are skipped, so an empty folder left behind does not show up here;
      // `fs::exists` checks cover folders instead.
      if (!entry.is_directory()) out.insert(fs::relative(entry.path(), instance()).string());
    }
    return out;
  }

  // Declared before `t_`, so the data home is set up before the context is constructed.
  test::ScopedDataHome home_;
  test::TestContext t_;
};

TEST_F(InstanceFetch, PlacesAVerifiedFile) {
  std::string bytes = test::blob_bytes(70000, "client");
  // The `/blob/<n>/<tag>` route serves `test::blob_bytes(n, tag)`, so the expected digest can be
  // computed locally.
  auto answer = fetch(artifact("client", "client.jar", url("/blob/70000/client"), digest_hex(Digest::sha1, bytes)));
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  EXPECT_EQ(*answer, to_reply(json{{"sizeBytes", 70000}})) << "the size received, for sizes nobody declared";
  EXPECT_EQ(test::read_file(instance() / "client.jar"), bytes);
  EXPECT_EQ(files(), std::set<std::string>{"client.jar"});
  struct stat st {};
  ::stat((instance() / "client.jar").c_str(), &st);
  // `umask(0)` returns the current mask and the second call restores it; the file must carry plain
  // 0666 under that mask, e.g. 0644 for a mask of 022, with no execute or extra bits.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
}

// `name` becomes the test-name suffix through the lambda given to the instantiation.
struct RefusalCase {
  const char* name;
  const char* url;
  const char* refusal;
};

class NonHttps : public InstanceFetch, public testing::WithParamInterface<RefusalCase> {};

TEST_P(NonHttps, IsRefusedBeforeTheInstanceExists) {
  // A well-formed 40-character digest is supplied so that only the URL scheme can cause the
  // refusal.
  auto answer = fetch(artifact("library", "libraries/x.jar", GetParam().url, std::string(40, 'a')));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, GetParam().refusal);
  // The scheme is checked before anything touches the disk, so not even the instance folder is
  // created.
  EXPECT_FALSE(fs::exists(instance()));
}

// The upper-case case shows the https check is case-sensitive on the scheme.
INSTANTIATE_TEST_SUITE_P(Table, NonHttps,
                         testing::Values(RefusalCase{"http", "http://127.0.0.1/x.jar", "refusing non-https download: http://127.0.0.1/x.jar"},
                                         RefusalCase{"upper_case", "HTTPS://127.0.0.1/x.jar", "refusing non-https download: HTTPS://127.0.0.1/x.jar"},
                                         RefusalCase{"file", "file:///etc/passwd", "refusing non-https download: file:///etc/passwd"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(InstanceFetch, UnsafePathsAreRefusedAfterTheInstanceExists) {
  for (auto [path, refusal] : std::vector<std::pair<std::string, std::string>>{
           {"../x", "unsafe path: ../x"}, {"/x", "unsafe path: /x"}, {"./x", "unsafe path: ./x"}, {"", "empty path"}}) {
    // All four refusals happen after the instance folder is created, unlike the scheme refusal.
    auto answer = fetch(artifact("asset", path, url("/blob/3/x")));
    ASSERT_FALSE(answer.ok()) << path;
    EXPECT_EQ(answer.error().text, refusal);
  }
  EXPECT_TRUE(fs::is_directory(instance()));
  // Doubled slashes and a `.` segment inside the path are normalised to `a/b`; only a leading
  // `./`, `..` or a leading slash is refused.
  ASSERT_TRUE(fetch(artifact("asset", "a//./b", url("/blob/3/x"))).ok());
  EXPECT_EQ(test::read_file(instance() / "a/b"), "x\nx");
}

TEST_F(InstanceFetch, DigestsMatchInEitherCaseAndAnEmptyOneNever) {
  // Upper-casing the hex shows digest comparison ignores case.
  std::string upper = digest_hex(Digest::sha1, test::blob_bytes(20, "lib"));
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_TRUE(fetch(artifact("library", "libraries/lib.jar", url("/blob/20/lib"), upper)).ok());

  // An empty `sha1` counts as a given digest that nothing matches, not as an absent one; the
  // 21-byte body would differ from the 20-byte file already there.
  auto empty = fetch(artifact("library", "libraries/lib.jar", url("/blob/21/lib"), std::string()));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().text, "sha1 mismatch for libraries/lib.jar");
  // A failed check leaves the earlier file in place, so the write goes through a temporary that
  // replaces the target only after verification.
  EXPECT_EQ(test::read_file(instance() / "libraries/lib.jar"), test::blob_bytes(20, "lib")) << "the old file survives";
  EXPECT_EQ(files(), std::set<std::string>{"libraries/lib.jar"}) << "no temporary file stays";
}

TEST_F(InstanceFetch, StatusesOutsideSuccessAreRefused) {
  // 304 is refused too: only success statuses count, and a redirect status without a target is not
  // followed.
  for (int code : {304, 404, 500}) {
    std::string u = url(fmt::format("/status/{}", code));
    auto answer = fetch(artifact("asset", "assets/x", u));
    ASSERT_FALSE(answer.ok());
    // The message carries the full URL and `status_text`, which gives "<code> <reason>" as the
    // next check shows.
    EXPECT_EQ(answer.error().text, fmt::format("download {} -> {}", u, http::status_text(code)));
  }
  EXPECT_EQ(http::status_text(304), "304 Not Modified");
  EXPECT_FALSE(fs::exists(instance() / "assets")) << "a refused answer creates nothing";
}

TEST_F(InstanceFetch, AnEmptyBodyWritesAnEmptyFile) {
  ASSERT_TRUE(fetch(artifact("asset", "assets/empty", url("/empty"))).ok());
  EXPECT_EQ(fs::file_size(instance() / "assets/empty"), 0u);
  // Forty `a`s are not the SHA-1 of an empty body, so even a zero-length download is checked.
  auto digest = fetch(artifact("asset", "assets/empty2", url("/empty"), std::string(40, 'a')));
  ASSERT_FALSE(digest.ok());
  EXPECT_EQ(digest.error().text, "sha1 mismatch for assets/empty2");
  EXPECT_TRUE(fetch(artifact("asset", "assets/empty3", url("/empty"), digest_hex(Digest::sha1, ""))).ok());
}

TEST_F(InstanceFetch, RedirectsAreFollowedOnlyToHttps) {
  std::string bytes = test::blob_bytes(9, "r");
  // A relative redirect target on the same https service is followed.
  ASSERT_TRUE(fetch(artifact("asset", "assets/r", url("/redirect?to=/blob/9/r"), digest_hex(Digest::sha1, bytes))).ok());

  // "files:http" names a plain-http endpoint of the same service; the redirect points there.
  std::string to_http = url("/redirect?to=" + served().services.url("files:http") + "/blob/9/r");
  auto downgraded = fetch(artifact("asset", "assets/d", to_http, digest_hex(Digest::sha1, bytes)));
  ASSERT_FALSE(downgraded.ok());
  // `rfind(prefix, 0) == 0` is a starts-with check; the tail of the client error text is not
  // pinned.
  EXPECT_EQ(downgraded.error().text.rfind("download " + to_http + ": error sending request for url", 0), 0u)
      << downgraded.error().text;
  EXPECT_FALSE(fs::exists(instance() / "assets/d"));

  // `/loop/0` keeps redirecting; only the message prefix naming the original URL is asserted.
  auto loop = fetch(artifact("asset", "assets/l", url("/loop/0")));
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error().text.rfind("download " + url("/loop/0") + ": ", 0), 0u) << loop.error().text;
}

TEST_F(InstanceFetch, CodeWithoutADigestIsCheckedAgainstThePublishedOne) {
  clear_requests();
  // Published as "<hex>  <name>", the way many repositories write it.
  ASSERT_TRUE(fetch(artifact("loader", "libraries/fabric.jar", url("/blob/5000/fabric.jar"))).ok());
  EXPECT_EQ(test::read_file(instance() / "libraries/fabric.jar"), test::blob_bytes(5000, "fabric.jar"));
  // Without a digest, code kinds fetch `<url>.sha1` first and only then the artifact itself, in
  // that order.
  EXPECT_EQ(requests(), (std::vector<std::string>{"/blob/5000/fabric.jar.sha1", "/blob/5000/fabric.jar"}));

  std::string upper = digest_hex(Digest::sha1, "mod code");
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  std::string u = serve("checked.jar", "mod code");
  // Leading whitespace, a trailing newline and upper-case hex are all accepted in the sidecar.
  serve("checked.jar.sha1", "\n  " + upper + "\n");
  ASSERT_TRUE(fetch(artifact("mod", "mods/checked.jar", u)).ok());
  EXPECT_EQ(test::read_file(instance() / "mods/checked.jar"), "mod code");
}

TEST_F(InstanceFetch, AnyOneOfTheAcceptedDigestsPasses) {
  std::string bytes = "library built twice";
  std::string right = digest_hex(Digest::sha1, bytes);
  std::string other = digest_hex(Digest::sha1, "the other build");
  std::string u = serve("twice.jar", bytes);
  struct Case {
    const char* name;
    std::optional<std::string> sha1;
    json accepted;
    bool passes;
  };
  for (const Case& c : {
           // An accepted list alone suffices; the matching entry may sit anywhere in it.
           Case{"second of the list", std::nullopt, json::array({other, right}), true},
           Case{"first of the list, upper case", std::nullopt, json::array({[&] {
                                                                   std::string upper = right;
                                                                   for (auto& ch : upper) ch = static_cast<char>(std::toupper(ch));
                                                                   return upper;
                                                                 }()}),
                true},
           Case{"the single digest beside a list", right, json::array({other}), true},
           Case{"none of them", std::nullopt, json::array({other}), false},
           Case{"a wrong single digest and a list without the file's", other, json::array({other}), false},
           // Entries that are no digest are dropped; a list with the right one still passes.
           Case{"junk entries dropped", std::nullopt, json::array({"TODO", 3, right.substr(1), right}), true},
       }) {
    // Each case starts from an empty log and no `libraries` folder, so the existence check
    // reflects only this case.
    clear_requests();
    // Without removal, a file placed by an earlier passing case would survive a later failing one
    // and mask the result.
    fs::remove_all(instance() / "libraries");
    json a = artifact("library", "libraries/twice.jar", u, c.sha1);
    a["acceptedSha1s"] = c.accepted;
    auto answer = fetch(a);
    EXPECT_EQ(answer.ok(), c.passes) << c.name << (answer.ok() ? "" : ": " + answer.error().text);
    EXPECT_EQ(fs::exists(instance() / "libraries/twice.jar"), c.passes) << c.name;
    // The mismatch text is only checked when the fetch failed, so a wrongly passing case is
    // reported by the earlier expectations instead.
    if (!c.passes && !answer.ok()) EXPECT_EQ(answer.error().text, "sha1 mismatch for libraries/twice.jar") << c.name;
    // A given digest is the check: the repository's own is not asked for.
    EXPECT_EQ(requests(), std::vector<std::string>{"/files/twice.jar"}) << c.name;
  }
}

TEST_F(InstanceFetch, AListOfNoDigestsFallsBackToThePublishedOne) {
  clear_requests();
  json a = artifact("loader", "libraries/fabric.jar", url("/blob/5000/fabric.jar"));
  // A list whose entries are all dropped as non-digests behaves as if no list were given, so the
  // sidecar is fetched.
  a["acceptedSha1s"] = json::array({"TODO"});
  ASSERT_TRUE(fetch(a).ok());
  EXPECT_EQ(requests(), (std::vector<std::string>{"/blob/5000/fabric.jar.sha1", "/blob/5000/fabric.jar"}));
}

TEST_F(InstanceFetch, APublishedDigestThatDiffersIsAMismatch) {
  std::string u = serve("tampered.jar", "tampered code");
  // The sidecar holds a well-formed digest of different bytes, so the body fails verification
  // rather than the sidecar being unreadable.
  serve("tampered.jar.sha1", digest_hex(Digest::sha1, "original code"));
  auto answer = fetch(artifact("library", "libraries/org/x/tampered.jar", u));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "sha1 mismatch for libraries/org/x/tampered.jar");
  EXPECT_FALSE(fs::exists(instance() / "libraries")) << "a refused download makes no folders";
  // `recursive_directory_iterator` throws on a missing folder, so the instance folder itself
  // exists here, but it is empty.
  EXPECT_EQ(files(), std::set<std::string>{});
}

TEST_F(InstanceFetch, CodeWithoutAnyReadableDigestIsRefused) {
  std::string u = url("/empty");
  auto refused = fetch(artifact("mod", "mods/m.jar", u));
  ASSERT_FALSE(refused.ok());
  // `/empty.sha1` is not served, so the refusal names the sidecar URL and its 404 status.
  EXPECT_EQ(refused.error().text,
            "refusing unverified download " + u + ": no readable SHA-1 at " + u + ".sha1 (404 Not Found)");
  EXPECT_FALSE(fs::exists(instance() / "mods"));

  // The sidecar exists but holds no hex digest; `odd.jar` itself is never written to the served
  // root.
  serve("odd.jar.sha1", "checksum: unknown");
  std::string odd = url("/files/odd.jar");
  auto garbled = fetch(artifact("installer", "installers/odd.jar", odd));
  ASSERT_FALSE(garbled.ok());
  EXPECT_EQ(garbled.error().text,
            "refusing unverified download " + odd + ": no readable SHA-1 at " + odd + ".sha1 (not a SHA-1 digest)");
}

TEST_F(InstanceFetch, AssetsWithoutADigestAreTakenAsTheyAre) {
  clear_requests();
  ASSERT_TRUE(fetch(artifact("asset", "assets/indexes/5.json", url("/blob/12/index"))).ok());
  // Assets without a digest trigger no sidecar request and are stored unchecked.
  EXPECT_EQ(requests(), std::vector<std::string>{"/blob/12/index"});
}

TEST_F(InstanceFetch, NativesJarsAreUnpackedSafely) {
  test::TempDir outside;
  // The entries mix ordinary files, a manifest folder, a directory entry, a `..` climb, an
  // absolute path and a path that climbs back inside.
  std::string jar = test::make_zip({
      test::file_entry("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"),
      test::dir_entry("linux/"),
      test::file_entry("libfoo.so", "foo"),
      test::file_entry("linux/x64/liblwjgl.so", "lwjgl"),
      test::file_entry("../evil.so", "climbs out"),
      test::file_entry((outside.path() / "abs.so").string(), "absolute"),
      test::file_entry("a/../b.so", "back in"),
      test::file_entry("META-INF.txt", "not the manifest dir"),
  });
  std::string u = serve("natives-linux.jar", jar);
  std::string path = "libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar";
  auto answer = fetch(artifact("natives", path, u, digest_hex(Digest::sha1, jar)));
  // Entries that would land outside are skipped silently: the fetch still succeeds.
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  EXPECT_EQ(test::read_file(instance() / path), jar);
  EXPECT_EQ(test::read_file(instance() / "natives/libfoo.so"), "foo");
  EXPECT_EQ(test::read_file(instance() / "natives/linux/x64/liblwjgl.so"), "lwjgl");
  // `a/../b.so` is normalised and lands at `natives/b.so`.
  EXPECT_EQ(test::read_file(instance() / "natives/b.so"), "back in");
  // Only the `META-INF` folder is skipped; a file whose name merely starts with it is kept.
  EXPECT_EQ(test::read_file(instance() / "natives/META-INF.txt"), "not the manifest dir");
  EXPECT_FALSE(fs::exists(instance() / "natives/META-INF"));
  EXPECT_FALSE(fs::exists(instance() / "evil.so"));
  EXPECT_FALSE(fs::exists(outside.path() / "abs.so"));
  // The jar stays in place next to the unpacked files, and nothing else is written.
  EXPECT_EQ(files(), (std::set<std::string>{path, "natives/libfoo.so", "natives/linux/x64/liblwjgl.so", "natives/b.so",
                                            "natives/META-INF.txt"}));
}

TEST_F(InstanceFetch, OnlyTheExactNativesKindIsUnpacked) {
  std::string jar = test::make_zip({test::file_entry("libfoo.so", "foo")});
  std::string u = serve("case.jar", jar);
  // The kind match is case-sensitive: "Natives" is stored as a plain file and not unpacked.
  ASSERT_TRUE(fetch(artifact("Natives", "libraries/case.jar", u, digest_hex(Digest::sha1, jar))).ok());
  EXPECT_TRUE(fs::exists(instance() / "libraries/case.jar"));
  EXPECT_FALSE(fs::exists(instance() / "natives"));
}

TEST_F(InstanceFetch, NativesNeverGoThroughLinksThatLeaveTheInstance) {
  test::TempDir outside;
  test::write_file(outside.path() / "victim.so", "untouched");
  fs::create_directories(instance() / "natives");
  // A file link inside `natives` pointing outside the instance.
  fs::create_symlink(outside.path() / "victim.so", instance() / "natives/libfoo.so");

  std::string jar = test::make_zip({test::file_entry("libfoo.so", "new foo")});
  std::string u = serve("link.jar", jar);
  ASSERT_TRUE(fetch(artifact("natives", "libraries/link.jar", u, digest_hex(Digest::sha1, jar))).ok());
  EXPECT_EQ(test::read_file(outside.path() / "victim.so"), "untouched");
  // The link itself is replaced by a regular file; writing through it would have changed the
  // outside file.
  EXPECT_FALSE(fs::is_symlink(instance() / "natives/libfoo.so")) << "the link is replaced, not written through";
  EXPECT_EQ(test::read_file(instance() / "natives/libfoo.so"), "new foo");

  // A directory link, by contrast, is treated as an unsafe path and fails the whole fetch.
  fs::create_directory_symlink(outside.path(), instance() / "natives/linux");
  std::string escaping = test::make_zip({test::file_entry("linux/x64/liblwjgl.so", "lwjgl")});
  std::string v = serve("escape.jar", escaping);
  auto refused = fetch(artifact("natives", "libraries/escape.jar", v, digest_hex(Digest::sha1, escaping)));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "unsafe path: natives/linux/x64/liblwjgl.so");
  EXPECT_FALSE(fs::exists(outside.path() / "x64"));
  // When unpacking fails, the downloaded jar is not put in place either.
  EXPECT_FALSE(fs::exists(instance() / "libraries/escape.jar")) << "a jar whose natives failed is not kept";
}

// The zip's method field of every entry set to `method` (12 bzip2, 14 LZMA, 93 Zstandard).
std::string with_method(std::string zip, std::uint16_t method) {
  // Overwrites the two-byte little-endian compression-method field after every header signature
  // found; 93 becomes bytes 0x5D, 0x00.
  auto patch = [&](const std::string& signature, std::size_t offset) {
    for (auto at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
      zip[at + offset] = static_cast<char>(method & 0xFF);
      zip[at + offset + 1] = static_cast<char>(method >> 8);
    }
  };
  // Local file header: the method field sits 8 bytes after the signature.
  patch(std::string("PK\x03\x04", 4), 8);
  // Central directory header: the method field sits 10 bytes after the signature.
  patch(std::string("PK\x01\x02", 4), 10);
  return zip;
}

TEST_F(InstanceFetch, OnlyStoredAndDeflatedEntriesAreRead) {
  // The `true` argument builds stored entries, so patching the method field leaves the data itself
  // unchanged.
  std::string stored = test::make_zip({test::file_entry("libfoo.so", "native code")}, true);
  for (std::uint16_t method : {12, 14, 93}) {
    std::string jar = with_method(stored, method);
    std::string u = serve("method.jar", jar);
    auto refused = fetch(artifact("natives", "libraries/method.jar", u, digest_hex(Digest::sha1, jar)));
    ASSERT_FALSE(refused.ok()) << method;
    // All three methods fail with the same message, and the jar is not kept.
    EXPECT_EQ(refused.error().text, "jar entry: Compression method not supported") << method;
  }
  EXPECT_FALSE(fs::exists(instance() / "natives"));
  EXPECT_FALSE(fs::exists(instance() / "libraries/method.jar"));
}

TEST_F(InstanceFetch, AJarThatFailsToUnpackIsNotPutInPlace) {
  // Stored entries put the literal text in the archive, so it can be found and altered below.
  std::string jar = test::make_zip({test::file_entry("libok.so", "fine"), test::file_entry("libbad.so", "SOME NATIVE CODE")}, true);
  auto at = jar.find("SOME NATIVE CODE");
  ASSERT_NE(at, std::string::npos);
  jar[at] = 's';  // the stored data no longer matches its CRC-32
  std::string u = serve("crc.jar", jar);
  std::string path = "libraries/crc.jar";
  auto answer = fetch(artifact("natives", path, u, digest_hex(Digest::sha1, jar)));
  ASSERT_FALSE(answer.ok());
  // The error names the target path of the failing entry; the reason after the colon is left open.
  EXPECT_EQ(answer.error().text.rfind("extract " + (instance() / "natives/libbad.so").string() + ": ", 0), 0u)
      << answer.error().text;
  EXPECT_FALSE(fs::exists(instance() / path));
  EXPECT_FALSE(fs::exists(instance() / "natives/libbad.so"));
  // Entries unpacked before the failure are not rolled back, but the failing entry leaves no file.
  EXPECT_EQ(test::read_file(instance() / "natives/libok.so"), "fine") << "what came before the failure stays";

  std::string junk = "not a zip at all";
  std::string w = serve("junk.jar", junk);
  auto unreadable = fetch(artifact("natives", "libraries/junk.jar", w, digest_hex(Digest::sha1, junk)));
  ASSERT_FALSE(unreadable.ok());
  // A body that is no zip fails while opening the archive, with a "read jar: " prefix.
  EXPECT_EQ(unreadable.error().text.rfind("read jar: ", 0), 0u) << unreadable.error().text;
  EXPECT_FALSE(fs::exists(instance() / "libraries/junk.jar"));
}

TEST_F(InstanceFetch, ANativesJarThatExpandsPastItsBoundIsRefused) {
  // 65 MiB of zeros deflate to a jar of some 64 KiB.
  std::string jar = test::make_zip({test::file_entry("libfoo.so", "foo"), test::file_entry("libbomb.so", std::string(65 << 20, '\0'))});
  // Keeps the download under 1 MiB, so the refusal can only come from the expansion bound.
  ASSERT_LT(jar.size(), 1u << 20);
  std::string u = serve("bomb.jar", jar);
  auto answer = fetch(artifact("natives", "libraries/bomb.jar", u, digest_hex(Digest::sha1, jar)));
  ASSERT_FALSE(answer.ok());
  // 65 MiB exceeds the 64 MiB bound for the whole archive, although the first entry was written
  // before it was hit.
  EXPECT_EQ(answer.error().text, "jar entry: archive expands to more than 64 MiB");
  EXPECT_FALSE(fs::exists(instance() / "libraries/bomb.jar"));
  EXPECT_FALSE(fs::exists(instance() / "natives/libbomb.so"));
  // The partly written entry and the jar are both removed; only the entry finished before it
  // stays.
  EXPECT_EQ(files(), std::set<std::string>{"natives/libfoo.so"}) << "no temporary file stays";
}

TEST_F(InstanceFetch, ArgumentsAreReadAsArtifactDto) {
  auto missing = fetch(json{{"kind", "asset"}, {"url", "https://x"}});
  ASSERT_FALSE(missing.ok());
  // The message names the argument and the command, then the decoder's own reason, here the
  // missing `path` field.
  EXPECT_EQ(missing.error().text, "invalid args `artifact` for command `instance_fetch`: missing field `path`");
  // A string where an object is expected fails on type, before any field is looked at.
  auto wrong = fetch(json("text"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().text,
            "invalid args `artifact` for command `instance_fetch`: invalid type: string \"text\", expected struct ArtifactDto");
}

}  // namespace
}  // namespace vantor::instance
