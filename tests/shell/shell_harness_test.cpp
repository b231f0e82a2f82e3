// The harness itself: a page script that outlives run()'s limit answers later, after run() has
// thrown, and that late answer must land nowhere harmful (a sanitizer build sees a write into
// run()'s gone frame).

#include "shell/shell_harness.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantor::test {
namespace {

TEST(ShellHarness, AScriptPastItsLimitAnswersLaterIntoNothingOfRunsFrame) {
  auto& shell = ShellHarness::get();
  shell.run("window.__late = { answered: false };");
  EXPECT_THROW(shell.run("await new Promise((done) => setTimeout(done, 2000));"
                         "window.__late.answered = true; return 'late';",
                         nullptr, std::chrono::seconds(1)),
               std::runtime_error);
  // Deeper frames than run()'s own, over its old place on the stack, while the late answer comes.
  ASSERT_TRUE(shell.turn_until([&] { return shell.run("return window.__late.answered;") == true; }));
  for (int i = 0; i < 20; ++i) shell.run("await new Promise((done) => setTimeout(done, 20));");
  EXPECT_EQ(shell.run("return 'after';"), "after");
}

}  // namespace
}  // namespace vantor::test
