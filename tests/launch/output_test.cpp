#include "launch/game_log_file.hpp"
#include "launch/game_process.hpp"
#include "launch/launch_spec.hpp"
#include "launch/launch_state.hpp"
#include "launch/output_pump.hpp"
#include "launch/stand_in_game.hpp"
#include "lib/text.hpp"
#include "shell/page_delivery.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <mutex>

namespace vantor {
namespace {

namespace fs = std::filesystem;

struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> lines;
};

// What the splitter hands out, as text: a cut line as its first part, "<cut>", the rest of it as it
// streamed through and "<end>" at its line feed.
struct Collected {
  std::vector<std::string> lines;
  void line(std::string_view text) { lines.emplace_back(text); }
  void cut(std::string_view first) { lines.push_back(std::string(first) + "<cut>"); }
  void rest(std::string_view bytes) {
    EXPECT_FALSE(bytes.empty());
    lines.back().append(bytes);
  }
  void rest_end() { lines.back() += "<end>"; }
};

constexpr std::size_t kLimit = launch::LineSplitter::kLineLimit;
const std::string kFull(kLimit, 'x');

class LineSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitting, FollowsLineFeedsAcrossChunks) {
  launch::LineSplitter splitter;
  Collected out;
  for (auto chunk : GetParam().chunks) {
    splitter.feed(chunk, out);
    std::fill(chunk.begin(), chunk.end(), '#');  // the bytes of a read are gone after it
  }
  splitter.end(out);
  EXPECT_EQ(out.lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineSplitting,
    testing::Values(
        SplitCase{"crlf_and_lone_cr", {"a\r\nb\rc\n"}, {"a", "b\rc"}},
        SplitCase{"one_cr_only", {"a\r\r\n"}, {"a\r"}},
        SplitCase{"empty_lines", {"\n\nx\n"}, {"", "", "x"}},
        SplitCase{"last_line_without_feed", {"a\nlast"}, {"a", "last"}},
        SplitCase{"cr_at_the_very_end_stays", {"a\r"}, {"a\r"}},
        SplitCase{"split_everywhere", {"ab", "c\r", "\nd", "", "e\n"}, {"abc", "de"}},
        SplitCase{"invalid_bytes_repaired", {"ok \xff\xfe!\n\xe2\x82\n"}, {"ok \xEF\xBF\xBD\xEF\xBF\xBD!", "\xEF\xBF\xBD"}},
        SplitCase{"multibyte_split_across_chunks", {"\xe2\x82", "\xac\n"}, {"\xe2\x82\xac"}},
        SplitCase{"truncated_sequence_at_the_end", {"x\xe2\x82"}, {"x\xEF\xBF\xBD"}},
        SplitCase{"nul_is_text", {std::string("a\0b\n", 4)}, {std::string("a\0b", 3)}},
        SplitCase{"one_line_over_many_chunks", {"a", "b", "c", "d\r", "\n", "e", "\n"}, {"abcd", "e"}},
        SplitCase{"repaired_and_spanning", {"\xff", "x\n\xfe\n"}, {"\xEF\xBF\xBDx", "\xEF\xBF\xBD"}},
        // Lines at and over the limit.
        SplitCase{"exactly_the_limit_is_whole", {kFull + "\r", "\nnext\n"}, {kFull, "next"}},
        SplitCase{"one_over_the_limit_is_cut", {kFull + "yz\r\nnext\n"}, {kFull + "<cut>yz<end>", "next"}},
        SplitCase{"cut_as_soon_as_it_passes", {kFull, "ab", "cd\r", "\n"}, {kFull + "<cut>abcd<end>"}},
        SplitCase{"cut_line_without_feed_at_the_end", {kFull + "tail"}, {kFull + "<cut>tail<end>"}},
        SplitCase{"cut_before_a_character_on_the_limit",
                  {std::string(kLimit - 1, 'x') + "\xe2\x82\xac!\n"},
                  {std::string(kLimit - 1, 'x') + "<cut>\xe2\x82\xac!<end>"}},
        SplitCase{"rest_keeps_a_character_split_by_a_read",
                  {kFull + "a\xe2", "\x82\xac\n"},
                  {kFull + "<cut>a\xe2\x82\xac<end>"}},
        SplitCase{"rest_is_repaired", {kFull + "a\xff", "b\n"}, {kFull + "<cut>a\xEF\xBF\xBD" "b<end>"}},
        SplitCase{"a_cut_carriage_return_stays_inside", {kFull + "a\r", "b\n"}, {kFull + "<cut>a\rb<end>"}}),
    [](const auto& info) { return info.param.name; });

class GameOutput : public testing::Test {
 protected:
  ~GameOutput() override { test::end_all_launches(t.states.get<launch::LaunchState>()); }

  std::uint64_t spawn(const std::vector<std::string>& commands, const fs::path& game_dir) {
    auto handle = t.call("launch_spawn", {{"spec", test::stand_in_spec(commands, game_dir)}});
    if (!handle) throw std::runtime_error(handle.error().text);
    return handle.value()["id"].get<std::uint64_t>();
  }
  std::int64_t wait(std::uint64_t id) { return t.call("launch_wait", {{"id", id}}).value().get<std::int64_t>(); }
  std::vector<std::string> tail(std::uint64_t id) {
    auto answer = t.call("launch_log_tail", {{"id", id}});
    std::vector<std::string> lines;
    for (const auto& line : answer.value()) lines.push_back(line.get<std::string>());
    return lines;
  }
  std::vector<std::string> lines(std::uint64_t id, const char* stream) { return test::logged_lines(t.events, id, stream); }
  std::string log_file() const { return test::read_file(dir.path() / "logs" / "vantor-launcher.log"); }

  test::ScopedInstanceDir dir;
  test::TestContext t{test::with_managed_states};
};

TEST_F(GameOutput, EveryLineGoesToTheTailTheLogAndThePage) {
  // "a\r\n" "\n" "c\rd\n" then "last" without a line feed, on stdout.
  auto id = spawn({"raw-out:610d0a0a630d640a", "raw-out:6c617374"}, dir.path());
  EXPECT_EQ(wait(id), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(id, "stdout").size() == 4; }));
  std::vector<std::string> expected = {"a", "", "c\rd", "last"};
  EXPECT_EQ(tail(id), expected);
  EXPECT_EQ(log_file(), "a\n\nc\rd\nlast\n");
  auto events = t.events.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].first, "launch-log");
  EXPECT_EQ(dump_compact(events[0].second), R"({"id":0,"stream":"stdout","line":"a"})");
}

// The pumps write each event's JSON text themselves: it must be exactly what the JSON library
// writes for the record {id, stream, line}, whatever bytes the game prints.
TEST_F(GameOutput, EventTextIsWhatTheJsonLibraryWrites) {
  std::string every_byte;  // 0x00 to 0x7F but the line feed, then invalid and valid UTF-8
  for (int c = 0; c < 0x80; ++c) {
    if (c != '\n') every_byte.push_back(static_cast<char>(c));
  }
  every_byte += "\xC0\x80\xED\xA0\x80\xE2\x82" "A\xF0\x9F\x98\x80\u2028\xFF";
  std::string hex;
  for (unsigned char c : every_byte + "\n" + "plain\r\n" + "\xE2\x82") hex += fmt::format("{:02x}", c);
  auto id = spawn({"raw-err:" + hex}, dir.path());
  EXPECT_EQ(wait(id), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(id, "stderr").size() == 3; }));
  std::vector<std::string> expected;
  for (const std::string& line : {to_valid_utf8(every_byte), std::string("plain"), std::string("\xEF\xBF\xBD")}) {
    Reply payload = Reply::object();
    payload["id"] = id;
    payload["stream"] = "stderr";
    payload["line"] = line;
    expected.push_back(dump_compact(payload));
  }
  EXPECT_EQ(t.events.texts(), expected);
  EXPECT_EQ(tail(id), (std::vector<std::string>{to_valid_utf8(every_byte), "plain", "\xEF\xBF\xBD"}));
}

// Longer than many a read of the pipe, within the line limit.
TEST_F(GameOutput, LinesUpToTheLimitArriveWholeAndInOrder) {
  const std::string long_text(60000, 'x');
  auto id = spawn({"out:3:" + long_text, "out:2000:short"}, dir.path());
  EXPECT_EQ(wait(id), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(id, "stdout").size() == 2003; }));
  auto got = lines(id, "stdout");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], long_text + " " + std::to_string(i + 1));
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(got[3 + i], "short " + std::to_string(i + 1));
  auto kept = tail(id);
  EXPECT_EQ(kept.front(), "short 1001");
  EXPECT_EQ(kept.back(), "short 2000");
  EXPECT_EQ(log_file().substr(0, long_text.size() + 3), long_text + " 1\n");
}

TEST_F(GameOutput, TheTailKeepsTheLastThousandLinesAndTheLogAll) {
  auto id = spawn({"out:1500"}, dir.path());
  EXPECT_EQ(wait(id), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(id, "stdout").size() == 1500; }));
  auto kept = tail(id);
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.front(), "line 501");
  EXPECT_EQ(kept.back(), "line 1500");
  std::string all;
  for (int i = 1; i <= 1500; ++i) all += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(log_file(), all);
}

// Invalid UTF-8 no longer ends the stream: the line is kept, repaired, and what follows (often the
// crash report) still arrives. Standard output is unaffected either way.
TEST_F(GameOutput, ALineThatIsNotUtf8IsKeptRepairedAndTheStreamReadOn) {
  auto id = spawn({"err:2:before", "raw-err:626164ff20627974650a", "err:2:after", "out:3:fine"}, dir.path());
  EXPECT_EQ(wait(id), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(id, "stderr").size() == 5 && lines(id, "stdout").size() == 3; }));
  std::vector<std::string> expected = {"before 1", "before 2", "bad\xEF\xBF\xBD byte", "after 1", "after 2"};
  EXPECT_EQ(lines(id, "stderr"), expected);
  EXPECT_EQ(lines(id, "stdout"), (std::vector<std::string>{"fine 1", "fine 2", "fine 3"}));
  auto kept = tail(id);
  EXPECT_NE(std::find(kept.begin(), kept.end(), "bad\xEF\xBF\xBD byte"), kept.end());
  EXPECT_NE(log_file().find("bad\xEF\xBF\xBD byte\nafter 1\nafter 2\n"), std::string::npos);
}

TEST_F(GameOutput, ANewLaunchEmptiesTheLogOfItsDirectory) {
  EXPECT_EQ(wait(spawn({"out:3:first"}, dir.path())), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(0, "stdout").size() == 3; }));
  auto second = spawn({"out:2:second"}, dir.path());
  EXPECT_EQ(wait(second), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(second, "stdout").size() == 2; }));
  EXPECT_EQ(log_file(), "second 1\nsecond 2\n");
  // The first launch's tail is still there.
  EXPECT_EQ(tail(0).size(), 3u);
}

TEST_F(GameOutput, TwoGamesOfOneDirectoryNeverWriteOverEachOther) {
  auto go_on = dir.path() / "go-on";
  auto first = spawn({"out:200:early line of the first game", "await:" + go_on.string(), "out:1:late"}, dir.path());
  ASSERT_TRUE(test::eventually([&] { return lines(first, "stdout").size() == 200; }));
  auto second = spawn({"out:2:second"}, dir.path());
  EXPECT_EQ(wait(second), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(second, "stdout").size() == 2; }));
  test::write_file(go_on, "");
  EXPECT_EQ(wait(first), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(first, "stdout").size() == 201; }));
  // Appended after the second game's lines, not written at the first game's old offset.
  EXPECT_EQ(log_file(), "second 1\nsecond 2\nlate 1\n");
}

TEST_F(GameOutput, WithoutALogFileTheGameStillRunsAndReports) {
  test::write_file(dir.path() / "logs", "a file where the directory would go");
  auto id = spawn({"out:2"}, dir.path());
  EXPECT_EQ(wait(id), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(id, "stdout").size() == 2; }));
  EXPECT_EQ(tail(id), (std::vector<std::string>{"line 1", "line 2"}));
  EXPECT_EQ(launch::GameLogFile::open(ContainedDir::open(dir.path()).value()), nullptr);
}

TEST_F(GameOutput, BothStreamsShareTheTailAndTheLog) {
  auto id = spawn({"out:300:o", "err:300:e"}, dir.path());
  EXPECT_EQ(wait(id), 0);
  ASSERT_TRUE(test::eventually([&] { return lines(id, "stdout").size() == 300 && lines(id, "stderr").size() == 300; }));
  EXPECT_EQ(tail(id).size(), 600u);
  std::string log = log_file();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 600);
  EXPECT_NE(log.find("o 300\n"), std::string::npos);
  EXPECT_NE(log.find("e 300\n"), std::string::npos);
}

// Something other than a log file where the log goes: replaced, as a link is, and the launch goes
// on as usual; a FIFO is never waited on.
struct LogPlaceCase {
  const char* name;
  std::function<void(const fs::path& log, int& reader)> make;
};

class LogInAnOddPlace : public GameOutput, public testing::WithParamInterface<LogPlaceCase> {};

TEST_P(LogInAnOddPlace, IsReplacedAndTheLaunchGoesOn) {
  fs::path log = dir.path() / "logs" / "vantor-launcher.log";
  fs::create_directories(log.parent_path());
  int reader = -1;
  GetParam().make(log, reader);
  auto id = spawn({"out:3"}, dir.path());
  EXPECT_EQ(wait(id), 0);
  test::wait_output_ended(t.states.get<launch::LaunchState>(), id);
  if (reader >= 0) ::close(reader);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
  EXPECT_EQ(log_file(), "line 1\nline 2\nline 3\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogInAnOddPlace,
    testing::Values(LogPlaceCase{"fifo", [](const fs::path& log, int&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
                    LogPlaceCase{"fifo_someone_reads",
                                 [](const fs::path& log, int& reader) {
                                   ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
                                   reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                                   ASSERT_GE(reader, 0);
                                 }},
                    LogPlaceCase{"link_to_a_fifo",
                                 [](const fs::path& log, int&) {
                                   ASSERT_EQ(::mkfifo((log.parent_path() / "pipe").c_str(), 0600), 0);
                                   fs::create_symlink(log.parent_path() / "pipe", log);
                                 }},
                    LogPlaceCase{"link_to_dev_null", [](const fs::path& log, int&) { fs::create_symlink("/dev/null", log); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A line over the pumps' limit stays whole in the file while the other stream prints up to the 1 MiB
// held for it; past that the file splits the line there and says so.
struct HeldCase {
  const char* name;
  std::size_t burst;  // what the other stream prints while the long line is open
  bool split;
};

class LongLineAndABurst : public testing::TestWithParam<HeldCase> {};

TEST_P(LongLineAndABurst, TheFileSaysWhereALineWasSplit) {
  test::TempDir dir;
  auto root = ContainedDir::open(dir.path()).value();
  auto log = launch::GameLogFile::open(root);
  ASSERT_NE(log, nullptr);
  using W = launch::GameLogFile::Writer;
  const std::string head(70 * 1024, 'a');  // over the 64 KiB line limit, so streamed open
  const std::string rest(5000, 'z');
  std::string burst;
  for (std::size_t n = 0; burst.size() < GetParam().burst; ++n) burst += fmt::format("{:0>99}\n", n);
  burst.resize(GetParam().burst);

  log->write(W::first, head, true);
  // As the other pump hands it over: a read of up to 64 KiB at a time, each ending on a line end.
  for (std::size_t at = 0; at < burst.size();) {
    std::size_t size = std::min<std::size_t>(64000, burst.size() - at);
    log->write(W::second, std::string_view(burst).substr(at, size), false);
    at += size;
  }
  log->write(W::first, rest + "\n", false);
  log.reset();

  std::string expected = GetParam().split
                             ? head + "\n[vantor-launcher] line continues below\n" + burst + rest + "\n"
                             : head + rest + "\n" + burst;
  std::string got = test::read_file(dir.path() / "logs" / "vantor-launcher.log");
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the split, if any, is where the marker says";
}

INSTANTIATE_TEST_SUITE_P(Table, LongLineAndABurst,
                         testing::Values(HeldCase{"a_burst_of_half_a_mib", 512 * 1000, false},
                                         HeldCase{"just_under_the_hold", 1024 * 1024 - 1000, false},
                                         HeldCase{"a_burst_of_1_5_mib", 1536 * 1000, true},
                                         HeldCase{"a_burst_of_3_mib", 3 * 1024 * 1024, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page that takes nothing while the game prints: what waits for it is the page delivery's queue,
// taken at the end.
class BehindPage : public EventSink {
 public:
  void emit(std::string_view, Reply) override { ADD_FAILURE() << "a pump emits JSON text"; }
  void emit_texts(std::string_view event, EventTexts payloads) override { emit_lane_texts(event, std::move(payloads), nullptr); }
  void emit_lane_texts(std::string_view event, EventTexts payloads, const std::shared_ptr<const EventLane>& lane) override {
    shell::PendingMessage pending;
    pending.event = event;
    pending.payloads = std::move(payloads);
    pending.lane = lane;
    std::lock_guard lock(mutex_);
    shell::queue_message(queue_, lanes_, std::move(pending));
  }
  // Everything that waited, as the page gets it.
  std::vector<Reply> take() {
    std::lock_guard lock(mutex_);
    shell::Listeners listeners{{"launch-log", {{1, 7}}}};
    std::deque<shell::PendingMessage> staged;
    std::vector<Reply> got;
    while (!queue_.empty() || !staged.empty()) {
      shell::stage_messages(queue_, lanes_, staged, shell::PageDelivery::kMaxMessagesPerCall, shell::PageDelivery::kMaxBytesPerCall);
      auto batch = shell::take_delivery_batch(staged, listeners, shell::PageDelivery::kMaxMessagesPerCall,
                                              shell::PageDelivery::kMaxBytesPerCall);
      for (const auto& entry : Reply::parse(batch.text)) {
        for (std::size_t i = 1; i < entry.size(); ++i) got.push_back(entry[i]);
      }
    }
    return got;
  }

 private:
  std::mutex mutex_;
  std::deque<shell::PendingMessage> queue_;
  shell::LaneLoads lanes_;
};

TEST(BehindPageOutput, ThePageGetsTheNewestLinesAfterOneCountOfTheRestAndTheTailAndLogKeepAll) {
  test::ScopedInstanceDir dir;
  BehindPage page;
  launch::LaunchState state;
  auto spec = ArgReader<launch::LaunchSpecDto>::read(test::stand_in_spec({"out:5000", "err:3:e"}, dir.path())).value();
  auto handle = launch::launch_spawn(state, page, spec);
  ASSERT_TRUE(handle) << handle.error().text;
  EXPECT_EQ(launch::launch_wait(state, handle->id).value(), 0);
  test::wait_output_ended(state, handle->id);

  auto got = page.take();
  const std::size_t shown = launch::kPageLines;
  ASSERT_EQ(got.size(), shown + 1);
  Reply summary = Reply::object();
  summary["id"] = handle->id;
  summary["stream"] = "stdout";
  summary["line"] = "[vantor-launcher] 4403 lines not shown here; the log file has them";
  EXPECT_EQ(dump_compact(got.front()), dump_compact(summary));
  // The newest lines, in order, whichever stream printed them last.
  std::vector<std::string> lines;
  for (std::size_t i = 1; i < got.size(); ++i) {
    if (got[i]["stream"] == "stdout") lines.push_back(got[i]["line"].get<std::string>());
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "line 5000");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], "line " + std::to_string(5000 - lines.size() + 1 + i)) << i;
  }

  auto kept = launch::launch_log_tail(state, handle->id);
  ASSERT_EQ(kept.size(), launch::LaunchLogBuffer::kCapacity);
  std::string log = test::read_file(dir.path() / "logs" / "vantor-launcher.log");
  for (int i = 1; i <= 5000; ++i) ASSERT_NE(log.find("line " + std::to_string(i) + "\n"), std::string::npos) << i;
  EXPECT_NE(log.find("e 3\n"), std::string::npos);
}

// A game may print anything: the tail keeps within its lines and bytes, a line over the limit
// reaches the tail and the page cut with the marker, and the log file has every line whole.
struct HostileCase {
  const char* name;
  std::string command;  // the stand-in's fill-out
  std::size_t lines;
  std::size_t size;  // of each line
};

class HostileOutput : public GameOutput, public testing::WithParamInterface<HostileCase> {};

std::string fill(std::size_t size) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST_P(HostileOutput, TheTailStaysBoundedAndTheLogFileHasEverything) {
  const auto& c = GetParam();
  auto id = spawn({c.command}, dir.path());
  EXPECT_EQ(wait(id), 0);
  test::wait_output_ended(t.states.get<launch::LaunchState>(), id);
  const std::string whole = fill(c.size);
  const bool cut = c.size > launch::LineSplitter::kLineLimit;
  const std::string shown = cut ? whole.substr(0, launch::LineSplitter::kLineLimit) + std::string(launch::kCutMarker) : whole;

  auto kept = tail(id);
  ASSERT_FALSE(kept.empty());
  EXPECT_LE(kept.size(), launch::LaunchLogBuffer::kCapacity);
  std::size_t bytes = 0;
  for (const auto& line : kept) {
    bytes += line.size();
    ASSERT_EQ(line, shown);
  }
  EXPECT_LE(bytes, launch::LaunchLogBuffer::kMaxBytes);
  // Bounded by bytes, not only by lines: as many of the last lines as fit.
  std::size_t fit = std::min({c.lines, launch::LaunchLogBuffer::kCapacity, launch::LaunchLogBuffer::kMaxBytes / shown.size()});
  EXPECT_GE(kept.size() + 1, fit) << "kept " << kept.size() << " lines of " << shown.size() << " bytes";

  auto page = lines(id, "stdout");
  ASSERT_EQ(page.size(), c.lines);
  EXPECT_EQ(page.back(), shown);

  std::string log = log_file();
  ASSERT_EQ(log.size(), c.lines * (c.size + 1));
  for (std::size_t i = 0; i < c.lines; ++i) {
    ASSERT_EQ(std::string_view(log).substr(i * (c.size + 1), c.size + 1), whole + "\n") << "line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileOutput,
    testing::Values(HostileCase{"long_lines", "fill-out:80:300000", 80, 300000},
                    HostileCase{"no_line_feed_at_all", "fill-out:1:6000000:-", 1, 6000000},
                    HostileCase{"many_mid_size_lines", "fill-out:1500:9000", 1500, 9000}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantor
