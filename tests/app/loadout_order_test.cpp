// A listing runs off the main loop; the removals on the same instance wait for it without holding
// the loop, and the calls on one instance are answered in the order they came.

#include "app/command_table.hpp"

#include "support/test_support.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vantor {
namespace {

namespace fs = std::filesystem;

struct Answer {
  std::string label;
  bool ok = false;
  Reply value;
};

class RecordingResponder : public Responder {
 public:
  RecordingResponder(std::string label, std::vector<Answer>& answers) : label_(std::move(label)), answers_(answers) {}
  void resolve(Reply value) override { answers_.push_back({label_, true, std::move(value)}); }
  void reject(std::string text) override { answers_.push_back({label_, false, Reply(text)}); }

 private:
  std::string label_;
  std::vector<Answer>& answers_;
};

class LoadoutOrder : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 300; ++i) test::write_file(instance("pack") / "assets" / std::to_string(i % 16) / std::to_string(i), "x");
    test::write_file(instance("pack") / "mods/a.jar", "jar");
    test::write_file(instance("pack") / "mods/b.jar", "jar");
    test::write_file(instance("other") / "mods/c.jar", "jar");
  }

  fs::path instance(const std::string& id) const { return home_.data_dir() / "instances" / id; }

  void send(const std::string& label, const std::string& command, json payload) {
    ASSERT_TRUE(dispatch_command({command, std::move(payload), std::make_shared<RecordingResponder>(label, answers_)}, t_.ctx));
  }

  // Runs the main loop until `count` calls are answered.
  void answered(std::size_t count) {
    ASSERT_TRUE(test::eventually([&] {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      return answers_.size() >= count;
    })) << answers_.size() << " of " << count << " answered";
  }

  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& a : answers_) out.push_back(a.label);
    return out;
  }

  const Answer& answer_of(const std::string& label) const {
    for (const auto& a : answers_) {
      if (a.label == label) return a;
    }
    throw std::logic_error("no answer " + label);
  }

  static std::set<std::string> listed(const Answer& answer) {
    std::set<std::string> paths;
    for (const auto& entry : answer.value) paths.insert(entry["path"].get<std::string>());
    return paths;
  }

  test::ScopedDataHome home_;
  test::TestContext t_;
  std::vector<Answer> answers_;
};

TEST_F(LoadoutOrder, CallsOnOneInstanceWaitForTheListingAndKeepTheirOrder) {
  json pack = {{"loadoutId", "pack"}};
  send("list 1", "instance_list", pack);
  send("remove a", "instance_remove", {{"loadoutId", "pack"}, {"path", "mods/a.jar"}});
  send("list 2", "instance_list", pack);
  send("clear", "instance_clear_cache", pack);
  send("list 3", "instance_list", pack);
  send("remove b", "instance_remove", {{"loadoutId", "pack"}, {"path", "mods/b.jar"}});
  send("delete", "instance_delete", pack);

  // Nothing of the instance can have run yet: the first listing answers through the main loop,
  // which has not turned, and the removals wait behind it without having held the loop.
  EXPECT_TRUE(answers_.empty());
  EXPECT_TRUE(fs::exists(instance("pack") / "mods/a.jar"));

  answered(7);
  EXPECT_EQ(labels(), (std::vector<std::string>{"list 1", "remove a", "list 2", "clear", "list 3", "remove b", "delete"}));
  for (const auto& a : answers_) EXPECT_TRUE(a.ok) << a.label << ": " << a.value;
  EXPECT_TRUE(listed(answer_of("list 1")).contains("mods/a.jar"));
  EXPECT_EQ(listed(answer_of("list 1")).size(), 302u);
  EXPECT_FALSE(listed(answer_of("list 2")).contains("mods/a.jar"));
  EXPECT_TRUE(listed(answer_of("list 2")).contains("mods/b.jar"));
  EXPECT_TRUE(listed(answer_of("list 3")).empty()) << "the cache was cleared before";
  EXPECT_FALSE(fs::exists(instance("pack")));
}

TEST_F(LoadoutOrder, AnotherInstanceDoesNotWaitForTheListing) {
  send("list pack", "instance_list", {{"loadoutId", "pack"}});
  send("remove other", "instance_remove", {{"loadoutId", "other"}, {"path", "mods/c.jar"}});
  send("platform", "launcher_platform", json::object());
  // Answered at once, while the listing of pack is in flight.
  EXPECT_EQ(labels(), (std::vector<std::string>{"remove other", "platform"}));
  EXPECT_FALSE(fs::exists(instance("other") / "mods/c.jar"));
  answered(3);
  EXPECT_EQ(listed(answer_of("list pack")).size(), 302u);
}

TEST_F(LoadoutOrder, ArgumentErrorsAnswerWithTheirTextsAndHoldNothingUp) {
  send("list without id", "instance_list", json::object());
  send("remove without id", "instance_remove", {{"path", "mods/a.jar"}});
  answered(2);
  EXPECT_EQ(answer_of("remove without id").value,
            "invalid args `loadoutId` for command `instance_remove`: command instance_remove missing required key loadoutId");
  EXPECT_EQ(answer_of("list without id").value,
            "invalid args `loadoutId` for command `instance_list`: command instance_list missing required key loadoutId");
  // The queue of the instance is free for the next calls.
  send("list", "instance_list", {{"loadoutId", "pack"}});
  send("remove", "instance_remove", {{"loadoutId", "pack"}, {"path", "mods/a.jar"}});
  answered(4);
  EXPECT_EQ(labels().back(), "remove");
}

TEST_F(LoadoutOrder, AFailedListingStillLetsTheWaitingCallsRun) {
  send("list bad", "instance_list", {{"loadoutId", "../x"}});
  send("remove bad", "instance_remove", {{"loadoutId", "../x"}, {"path", "mods/a.jar"}});
  answered(2);
  EXPECT_EQ(labels(), (std::vector<std::string>{"list bad", "remove bad"}));
  EXPECT_EQ(answer_of("list bad").value, R"(invalid loadout id: "../x")");
}

}  // namespace
}  // namespace vantor
