// A download address that URL parsers read differently, handed to the real program through the
// page's own bridge: the file is asked of the host the page's check read in it, and of no other.

#include "e2e/webdriver_client.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace vantor::e2e {
namespace {

TEST(DownloadHost, TheCheckedHostIsTheOneAsked) {
  // The page reads the host 127.0.0.1:<echo> here; the path only names a file of the file server.
  test::Services services({"files", "echo"});
  std::string address = fmt::format("https://127.0.0.1:{}\\@127.0.0.1:{}/blob/64/lib.jar", services.port("echo"),
                                    services.port("files"));
  test::TempDir root;
  LauncherSession::Options options;
  options.env = test::own_home_env(root.path());
  auto session = LauncherSession::start(options);
  session->wait_for("return window.__VANTOR_SHELL__ !== undefined;");

  json checked = session->run("return new URL(arguments[0]).host;", json::array({address}));
  EXPECT_EQ(checked, fmt::format("127.0.0.1:{}", services.port("echo")));

  auto fetched = session->invoke(
      "instance_fetch",
      {{"loadoutId", "pack"},
       {"artifact", {{"kind", "library"}, {"path", "libraries/lib.jar"}, {"url", address}, {"sha1", std::string(40, 'a')}, {"sizeBytes", 64}}}});
  ASSERT_FALSE(fetched.ok) << "the echo server's answer is not the file";
  EXPECT_EQ(fetched.error, "sha1 mismatch for libraries/lib.jar");
  EXPECT_EQ(test::request_urls(services.requests("echo")),
            std::vector<std::string>{fmt::format("/@127.0.0.1:{}/blob/64/lib.jar", services.port("files"))});
  EXPECT_EQ(services.requests("files"), json::array()) << "the host the page did not check was asked";
}

}  // namespace
}  // namespace vantor::e2e
