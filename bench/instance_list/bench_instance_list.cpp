// Lists an instance of 4,000 files (the layout of a vanilla install: asset objects in 256 fan-out
// directories, libraries in Maven paths, a few top-level files) through instance_list, many times,
// and prints the median time of one listing.
//
// Then lists an instance of 40,000 files through the dispatcher, as the page calls it, while a
// second thread keeps sending an unrelated command (instance_dir of another instance) through the
// main loop, one at a time, and records how long each waits for its answer: the longest wait
// during the listings, against the same command with no listing under way, and against a listing
// run on the main loop itself. The listing's answer is handed over as the shell does (written as
// JSON text in pieces on the task runtime), and that step's time is printed too.
//
// The instances live in a scratch directory removed at the end.
//
//   bench_instance_list [repetitions] [big-listings]

#include "app/command_table.hpp"
#include "lib/command.hpp"
#include "lib/json.hpp"
#include "lib/task_runtime.hpp"
#include "shell/main_thread.hpp"

#include <glib.h>

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;
using namespace vantor;

namespace {

struct NullSink : EventSink {
  void emit(std::string_view, Reply) override {}
};

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

class CallbackResponder : public Responder {
 public:
  explicit CallbackResponder(std::function<void(Reply)> on_answer) : on_answer_(std::move(on_answer)) {}
  void resolve(Reply value) override { on_answer_(std::move(value)); }
  void reject(std::string text) override {
    std::cerr << text << "\n";
    on_answer_(Reply());
  }

 private:
  std::function<void(Reply)> on_answer_;
};

// What the shell does with a long answer, on the task runtime: writes it as JSON text in the
// pieces the page takes one script call at a time, and lets the tree go. Answers the milliseconds it
// took.
double hand_over(Reply value) {
  auto start = Clock::now();
  auto pieces = dump_compact_pieces(value, 64 * 1024);
  value = Reply();
  return ms_since(start);
}

void make_files(const fs::path& instance, int assets) {
  std::vector<fs::path> paths;
  for (int i = 0; i < assets; ++i) {
    std::string hash = fmt::format("{:040x}", static_cast<unsigned long long>(i) * 2654435761ull % 0xffffffffffull);
    paths.push_back(instance / "assets/objects" / fmt::format("{:02x}", i % 256) / hash);
  }
  for (int i = 0; i < 250; ++i) paths.push_back(instance / fmt::format("libraries/org/example/lib{0}/1.{1}/lib{0}-1.{1}.jar", i / 5, i % 5));
  for (int i = 0; i < 49; ++i) paths.push_back(instance / fmt::format("logs/log-{}.txt", i));
  paths.push_back(instance / "client.jar");
  for (const auto& path : paths) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
}

struct Waits {
  std::vector<double> probes;  // each unrelated call, sent to answered
  double longest() const { return probes.empty() ? 0 : *std::max_element(probes.begin(), probes.end()); }
  double median() const {
    if (probes.empty()) return 0;
    auto sorted = probes;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

// The unrelated call, from another thread through the main loop: sent, then waited for.
double probe(CommandContext& ctx) {
  auto sent = Clock::now();
  auto answered = std::make_shared<std::promise<double>>();
  auto future = answered->get_future();
  shell::post_to_main([&ctx, sent, answered] {
    InvokeMessage message{"instance_dir", json{{"loadoutId", "other"}},
                          std::make_shared<CallbackResponder>([sent, answered](Reply) { answered->set_value(ms_since(sent)); })};
    dispatch_command(std::move(message), ctx);
  });
  return future.get();
}

// Probes while `start` runs listings one after another on the main loop; `start` is handed the
// function to call when a listing is answered.
Waits probe_during(CommandContext& ctx, int listings, const std::function<void(std::function<void()>)>& start) {
  Waits waits;
  for (int i = 0; i < listings; ++i) {
    std::atomic<bool> done{false};
    shell::post_to_main([&] { start([&] { done = true; }); });
    while (!done) {
      waits.probes.push_back(probe(ctx));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return waits;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 201;
  std::string pattern = (fs::temp_directory_path() / "vantor-bench-list.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  fs::path scratch = pattern;
  setenv("XDG_DATA_HOME", scratch.c_str(), 1);
  NullSink sink;
  ManagedStates states;
  CommandContext ctx{sink, states};
  json args = {{"loadoutId", "bench"}};
  auto dir = run_command("instance_dir", args, ctx);
  fs::path instance = dir.value().get<std::string>();

  make_files(instance, 3700);
  const std::size_t expected = 4000;

  std::vector<double> times;
  std::size_t listed = 0;
  for (int i = 0; i < repetitions; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto answer = run_command("instance_list", args, ctx);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!answer.ok()) {
      std::cerr << answer.error().text << "\n";
      return 1;
    }
    listed = answer.value().size();
  }
  std::sort(times.begin(), times.end());
  std::cout << fmt::format("instance_list over {} files: median {:.2f} ms (fastest {:.2f} ms, slowest {:.2f} ms, {} runs)\n",
                           listed, times[times.size() / 2], times.front(), times.back(), times.size());
  if (listed != expected) return 1;

  // The big instance, and the main loop on this thread; the measuring runs on another.
  int big_listings = argc > 2 ? std::atoi(argv[2]) : 10;
  json big = {{"loadoutId", "big"}};
  fs::path big_dir = run_command("instance_dir", big, ctx).value().get<std::string>();
  make_files(big_dir, 39700);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::size_t big_listed = 0;
  std::vector<double> list_times;
  std::vector<double> hand_overs;
  Waits alone;
  Waits during;
  Waits on_main;
  std::thread measuring([&] {
    for (int i = 0; i < 300; ++i) {
      alone.probes.push_back(probe(ctx));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    during = probe_during(ctx, big_listings, [&](std::function<void()> done) {
      auto sent = Clock::now();
      InvokeMessage message{"instance_list", big, std::make_shared<CallbackResponder>([&, sent, done](Reply value) {
                              big_listed = value.size();
                              TaskRuntime::instance().spawn([&, sent, done, value = std::move(value)]() mutable {
                                double writing = hand_over(std::move(value));
                                shell::post_to_main([&, sent, done, writing] {
                                  hand_overs.push_back(writing);
                                  list_times.push_back(ms_since(sent));
                                  done();
                                });
                              });
                            })};
      dispatch_command(std::move(message), ctx);
    });
    // The listing as it was before: its body on the main loop.
    on_main = probe_during(ctx, std::max(1, big_listings / 3), [&](std::function<void()> done) {
      auto answer = run_command("instance_list", big, ctx);
      if (answer.ok()) hand_over(std::move(answer).value());
      done();
    });
    shell::post_to_main([loop] { g_main_loop_quit(loop); });
  });
  g_main_loop_run(loop);
  measuring.join();
  g_main_loop_unref(loop);
  fs::remove_all(scratch);

  std::sort(list_times.begin(), list_times.end());
  std::sort(hand_overs.begin(), hand_overs.end());
  std::cout << fmt::format("instance_list over {} files through the dispatcher: median {:.1f} ms to its answer, of which "
                           "{:.1f} ms (longest {:.1f} ms) writing it in pieces on the task runtime ({} listings)\n",
                           big_listed, list_times[list_times.size() / 2], hand_overs[hand_overs.size() / 2],
                           hand_overs.back(), list_times.size());
  std::cout << fmt::format("instance_dir of another instance alone: median {:.2f} ms, longest {:.2f} ms ({} calls)\n",
                           alone.median(), alone.longest(), alone.probes.size());
  std::cout << fmt::format("the same during the listing on the main loop (as a synchronous command): median {:.2f} ms, "
                           "longest {:.2f} ms ({} calls)\n",
                           on_main.median(), on_main.longest(), on_main.probes.size());
  std::cout << fmt::format("the same during the listings as a task: median {:.2f} ms, longest {:.2f} ms ({} calls)\n",
                           during.median(), during.longest(), during.probes.size());
  std::cout << fmt::format("longest wait of an unrelated command during a {}-file listing: {:.2f} ms, alone {:.2f} ms, "
                           "ratio {:.2f} (goal: at most 50 ms)\n",
                           big_listed, during.longest(), alone.longest(), during.longest() / std::max(alone.longest(), 1e-3));
  return big_listed == 40000 ? 0 : 1;
}
