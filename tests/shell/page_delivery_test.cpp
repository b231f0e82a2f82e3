// How queued messages are joined into script calls: everything arrives once and in order, each call
// stays within its bounds, and payload texts pass through unchanged.

#include "shell/page_delivery.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace vantor::shell {
namespace {

struct Delivered {
  std::uint64_t channel;
  std::string message;  // its JSON text, compact
  bool operator==(const Delivered&) const = default;
};

struct Bounds {
  const char* name;
  std::size_t messages;
  std::size_t bytes;
};

PendingMessage event(std::string name, const std::vector<std::string>& payloads) {
  PendingMessage pending;
  pending.event = std::move(name);
  for (const auto& payload : payloads) {
    pending.payloads.open() += payload;
    pending.payloads.close();
  }
  return pending;
}

PendingMessage message(std::uint64_t channel, std::string text) {
  PendingMessage pending = event({}, {std::move(text)});
  pending.kind = PendingMessage::Kind::channel;
  pending.channel = channel;
  return pending;
}

class Batches : public testing::TestWithParam<Bounds> {};

// A random mix of emissions (of an event with one listener, one with two, one with none), channel
// messages and barriers, drained call by call.
TEST_P(Batches, DeliverEverythingOnceInOrderWithinTheirBounds) {
  const auto& bounds = GetParam();
  Listeners listeners;
  listeners["log"] = {{1, 7}};
  listeners["two"] = {{2, 8}, {3, 9}};
  std::deque<PendingMessage> queue;
  std::vector<Delivered> expected;
  std::vector<int> barriers_expected;
  std::mt19937 random(18);
  int barrier = 0;
  for (int i = 0; i < 400; ++i) {
    int kind = static_cast<int>(random() % 5);
    // Payloads of all sizes, some far over the byte bound, with text that must pass unchanged.
    auto payload = [&] {
      std::string line(random() % 3 == 0 ? random() % 300 : random() % 20, 'x');
      return "{\"n\":" + std::to_string(expected.size()) + ",\"line\":\"" + line + "\\u001f\\\"\"}";
    };
    if (kind == 0 || kind == 1) {
      std::vector<std::string> payloads(1 + random() % 30);
      for (auto& p : payloads) {
        p = payload();
        if (kind == 0) {
          expected.push_back({7, p});
        } else {
          expected.push_back({8, p});
          expected.push_back({9, p});
        }
      }
      queue.push_back(event(kind == 0 ? "log" : "two", payloads));
    } else if (kind == 2) {
      queue.push_back(event("nobody", {payload()}));
    } else if (kind == 3) {
      std::string p = payload();
      expected.push_back({42, p});
      queue.push_back(message(42, p));
    } else {
      PendingMessage pending;
      pending.kind = PendingMessage::Kind::barrier;
      pending.then = [&barriers_expected, n = barrier++] { barriers_expected.push_back(n); };
      queue.push_back(std::move(pending));
    }
  }

  std::vector<Delivered> got;
  std::size_t calls = 0;
  while (!queue.empty()) {
    DeliveryBatch batch = take_delivery_batch(queue, listeners, bounds.messages, bounds.bytes);
    ++calls;
    Reply entries = Reply::parse(batch.text);
    std::size_t count = 0;
    for (const auto& entry : entries) {
      ASSERT_GE(entry.size(), 2u) << batch.text;
      for (std::size_t i = 1; i < entry.size(); ++i) got.push_back({entry[0].get<std::uint64_t>(), dump_compact(entry[i])});
      count += entry.size() - 1;
    }
    EXPECT_EQ(count, batch.messages);
    EXPECT_LE(batch.messages, std::max<std::size_t>(bounds.messages, 2)) << "two listeners get one payload together";
    if (batch.messages > 2) {
      EXPECT_LE(batch.text.size(), bounds.bytes) << batch.text;
    }
    for (auto& then : batch.barriers) then();
    ASSERT_LT(calls, 100000u) << "no progress";
  }
  EXPECT_EQ(got, expected);
  std::vector<int> all(barrier);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(barriers_expected, all);
}

INSTANTIATE_TEST_SUITE_P(Table, Batches,
                         testing::Values(Bounds{"program", PageDelivery::kMaxMessagesPerCall, PageDelivery::kMaxBytesPerCall},
                                         Bounds{"few_messages", 3, 1 << 20}, Bounds{"few_bytes", 1000, 200},
                                         Bounds{"one_by_one", 1, 1}),
                         [](const auto& info) { return info.param.name; });

TEST(Batch, ConsecutiveMessagesOfOneChannelShareAnEntryAndKeepTheirText) {
  Listeners listeners;
  listeners["log"] = {{1, 7}};
  std::deque<PendingMessage> queue;
  queue.push_back(event("log", {R"({"line":"a\u0000"})", R"({"line":"b"})"}));
  queue.push_back(event("log", {R"({"line":"c"})"}));
  queue.push_back(message(5, "null"));
  queue.push_back(event("log", {"1"}));
  DeliveryBatch batch = take_delivery_batch(queue, listeners, 100, 1000);
  EXPECT_EQ(batch.text, R"([[7,{"line":"a\u0000"},{"line":"b"},{"line":"c"}],[5,null],[7,1]])");
  EXPECT_EQ(batch.messages, 5u);
  EXPECT_TRUE(queue.empty());
}

TEST(Batch, AFullCallLeavesTheRestOfAnEmissionAtTheFront) {
  Listeners listeners;
  listeners["log"] = {{1, 7}};
  std::deque<PendingMessage> queue;
  queue.push_back(event("log", {"1", "2", "3", "4", "5"}));
  EXPECT_EQ(take_delivery_batch(queue, listeners, 2, 1000).text, "[[7,1,2]]");
  ASSERT_EQ(queue.size(), 1u);
  // A listener that goes away meanwhile gets nothing more of it.
  listeners.clear();
  DeliveryBatch rest = take_delivery_batch(queue, listeners, 2, 1000);
  EXPECT_EQ(rest.messages, 0u);
  EXPECT_TRUE(queue.empty());
}

// A page that has fallen behind: emissions queue while it takes nothing, then it takes everything.
struct BehindPage {
  Listeners listeners{{"log", {{1, 7}}}, {"other", {{2, 7}}}};
  std::deque<PendingMessage> queue;
  std::deque<PendingMessage> staged;
  LaneLoads lanes;

  static std::shared_ptr<const EventLane> lane(std::size_t max_pending, std::size_t max_bytes) {
    return std::make_shared<EventLane>(EventLane{max_pending, max_bytes, [](std::size_t n) {
                                                   return "{\"dropped\":" + std::to_string(n) + "}";
                                                 }});
  }
  void emit(const std::shared_ptr<const EventLane>& in, int from, int count, std::string pad = {}) {
    std::vector<std::string> payloads;
    for (int i = from; i < from + count; ++i) payloads.push_back("\"" + pad + std::to_string(i) + "\"");
    PendingMessage pending = event("log", payloads);
    pending.lane = in;
    queue_message(queue, lanes, std::move(pending));
  }
  void other(std::string text) { queue_message(queue, lanes, event("other", {std::move(text)})); }
  // One call of at most `max_messages`, its messages as their texts.
  std::vector<std::string> call(std::size_t max_messages = 1000) {
    stage_messages(queue, lanes, staged, max_messages, 1 << 20);
    DeliveryBatch batch = take_delivery_batch(staged, listeners, max_messages, 1 << 20);
    std::vector<std::string> got;
    for (const auto& entry : Reply::parse(batch.text)) {
      for (std::size_t i = 1; i < entry.size(); ++i) got.push_back(dump_compact(entry[i]));
    }
    return got;
  }
};

using Texts = std::vector<std::string>;

TEST(Lane, ABehindPageGetsOneSummaryInPlaceOfTheOldestThenTheNewest) {
  BehindPage page;
  auto lane = BehindPage::lane(5, 1 << 20);
  page.emit(lane, 1, 4);
  page.other(R"("x")");
  page.emit(lane, 5, 4);
  page.emit(lane, 9, 4);
  EXPECT_EQ(page.call(), (Texts{R"({"dropped":7})", R"("x")", R"("8")", R"("9")", R"("10")", R"("11")", R"("12")"}));
  EXPECT_TRUE(page.lanes.empty());
  // A page that keeps up loses nothing.
  page.emit(lane, 13, 5);
  EXPECT_EQ(page.call(), (Texts{R"("13")", R"("14")", R"("15")", R"("16")", R"("17")"}));
}

TEST(Lane, WhatIsStagedForTheNextCallNoLongerCounts) {
  BehindPage page;
  auto lane = BehindPage::lane(3, 1 << 20);
  page.emit(lane, 1, 3);
  EXPECT_EQ(page.call(2), (Texts{R"("1")", R"("2")"}));
  page.emit(lane, 4, 4);
  EXPECT_EQ(page.call(), (Texts{R"("3")", R"({"dropped":1})", R"("5")", R"("6")", R"("7")"}));
}

TEST(Lane, BytesBoundItTooAndLanesAreApart) {
  BehindPage page;
  auto small = BehindPage::lane(100, 30);  // three payloads of 10 bytes with their commas
  auto other = BehindPage::lane(100, 1 << 20);
  page.emit(small, 1, 6, "aaaaaa");
  page.emit(other, 1, 6);
  page.emit(small, 7, 1, std::string(100, 'b'));  // over the bound alone: it still arrives
  EXPECT_EQ(page.call(), (Texts{R"({"dropped":6})", R"("1")", R"("2")", R"("3")", R"("4")", R"("5")", R"("6")",
                                "\"" + std::string(100, 'b') + "7\""}));
}

}  // namespace
}  // namespace vantor::shell
