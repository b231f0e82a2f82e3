// The main of every native suite: makes sure the loopback CA exists and is trusted through
// SSL_CERT_FILE before any HTTP client is built, then runs the tests.

#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  if (std::getenv("VANTOR_BUILD_DIR") != nullptr && std::getenv("VANTOR_SOURCE_DIR") != nullptr) {
    auto ca = vantor::test::test_ca_file();
    if (!std::filesystem::exists(ca)) {
      // serve.mjs without services makes the CA and exits when its input closes.
      vantor::test::run_process({"sh", "-c",
                                 "node \"$VANTOR_SOURCE_DIR/tests/services/serve.mjs\" --ca-dir "
                                 "\"$VANTOR_BUILD_DIR/test-ca\" </dev/null >/dev/null"});
    }
    setenv("SSL_CERT_FILE", ca.c_str(), 1);
  }
  return RUN_ALL_TESTS();
}
