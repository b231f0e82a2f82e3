#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vantor {
namespace {

namespace fs = std::filesystem;

// A game's two pumps reach the end of their streams in the same moment, and so do the games a
// player quits at once. When the C library's malloc is not the process's allocator (one preloaded,
// as players do, or a sanitizer's own) that moment once crashed the launcher, and only the first
// time in a process: each round is a fresh process.
TEST(GamesEndingTogether, NeverBringTheLauncherDownWhateverItsAllocator) {
  // A sanitizer build has its own allocator, and no other may come before it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const fs::path jemalloc = "/usr/lib/x86_64-linux-gnu/libjemalloc.so.2";
  if (!fs::exists(jemalloc)) GTEST_SKIP() << jemalloc << " is missing: scripts/setup-deps installs libjemalloc2";
  test::ScopedEnv preload("LD_PRELOAD", jemalloc.string());
#endif
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    auto [status, output] = test::run_process({VANTOR_GAMES_ENDING_TOGETHER, "16"});
    ASSERT_EQ(status, 0) << "round " << round + 1 << " of " << kRounds << " " << output;
  }
}

}  // namespace
}  // namespace vantor
