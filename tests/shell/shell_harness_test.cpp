// The harness itself: a page script that outlives run()'s limit still answers, after run() has
// thrown. That late answer must reach no later run, which takes the same place on the stack.

#include "shell/shell_harness.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantor::test {
namespace {

TEST(ShellHarness, AScriptPastItsLimitAnswersIntoNoLaterRun) {
  auto& shell = ShellHarness::get();
  shell.run("window.__late = false;");
  EXPECT_THROW(shell.run("await new Promise((done) => setTimeout(done, 2000)); window.__late = true; return 'late';",
                         nullptr, std::chrono::seconds(1)),
               std::runtime_error);
  // Runs one after another while the late answer comes in. Answers reach the shell in the order
  // the scripts end, so once a run has seen the late script end, its answer has been handled.
  int after_it = 0;
  for (int round = 0; round < 400 && after_it < 3; ++round) {
    json answer = shell.run("await new Promise((done) => setTimeout(done, 20)); return { late: window.__late };");
    ASSERT_TRUE(answer.is_object()) << "round " << round << " got " << answer;
    if (answer.at("late") == true) ++after_it;
  }
  EXPECT_EQ(after_it, 3);
}

}  // namespace
}  // namespace vantor::test
