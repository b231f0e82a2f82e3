// The last test of the suite: the title bar's Close ends the real program, and it ends well.

#include "page_it/page_session.hpp"

#include <gtest/gtest.h>

namespace vantor::page_it {
namespace {

TEST(PageFoundationClose, CloseEndsTheProgramWithStatusZero) {
  auto& run = PageRun::get();
  // Clicked after the script has answered: the program may be gone before it could answer.
  bool found = run.page(
      "const b = document.querySelector('.gnome-ctl button[aria-label=\"Close\"]');"
      "if (!b) return false; setTimeout(() => b.click(), 50); return true;");
  ASSERT_TRUE(found) << "no Close button in the title bar";
  test::eventually([&] { return run.exit_status().has_value(); });
  auto status = run.exit_status();
  ASSERT_TRUE(status.has_value()) << "the program did not end after Close";
  EXPECT_EQ(*status, 0);
  run.forget_ended_program();
}

}  // namespace
}  // namespace vantor::page_it
