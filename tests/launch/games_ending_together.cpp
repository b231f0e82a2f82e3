// The output pumps of COUNT games whose streams all end in one moment, as when the games exit
// together: each game's standard output and standard error are pipes held here, a few lines are
// written into each, then every write end is closed at once. Waits until each pump's thread is
// gone and exits 0 when all of that went well. A test runs it many times, a fresh process each
// time: what can go wrong as pumps end together goes wrong the first time a process's pumps end.
//
//   games_ending_together COUNT

#include "launch/launch_log_buffer.hpp"
#include "launch/output_pump.hpp"
#include "lib/command.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

class NoPage : public vantor::EventSink {
 public:
  void emit(std::string_view, vantor::Reply) override {}
  void emit_texts(std::string_view, vantor::EventTexts) override {}
};

std::set<std::string> threads() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(entry.path().filename());
  return ids;
}

int fail(const char* why) {
  std::fprintf(stderr, "games_ending_together: %s\n", why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc == 2 ? std::atoi(argv[1]) : 0;
  if (count <= 0) return fail("usage: games_ending_together COUNT");

  NoPage page;
  // A sanitizer's own thread starts with the process's first other thread: not one of the pumps.
  std::thread([] {}).join();
  auto before = threads();
  std::vector<std::shared_ptr<vantor::launch::LaunchLogBuffer>> tails;
  std::vector<int> write_ends;
  for (int game = 0; game < count; ++game) {
    auto tail = std::make_shared<vantor::launch::LaunchLogBuffer>();
    for (const char* stream : {"stdout", "stderr"}) {
      int fds[2];
      if (pipe(fds) != 0) return fail("no pipe");
      const std::string lines = std::string(stream) + " line 1\n" + stream + " line 2\n";
      if (write(fds[1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) return fail("no write");
      vantor::launch::start_pump(fds[0], {static_cast<std::uint64_t>(game), stream, tail, nullptr, &page, nullptr});
      write_ends.push_back(fds[1]);
    }
    tails.push_back(std::move(tail));
  }
  std::set<std::string> pumps;
  std::ranges::set_difference(threads(), before, std::inserter(pumps, pumps.end()));
  for (int fd : write_ends) close(fd);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto pumps_running = [&] {
    auto now = threads();
    return std::ranges::any_of(pumps, [&](const std::string& id) { return now.contains(id); });
  };
  // Until each pump's thread is gone: the C library tidies a thread's heap as it ends.
  while (pumps_running()) {
    if (std::chrono::steady_clock::now() > deadline) return fail("the output pumps did not end");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (const auto& tail : tails) {
    if (tail.use_count() != 1 || tail->snapshot().size() != 4) return fail("a pump lost lines");
  }
  return 0;
}
