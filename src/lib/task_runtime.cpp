#include "lib/task_runtime.hpp"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace vantor {

namespace {

constexpr std::size_t kMaxBlockingThreads = 512;
constexpr std::size_t kMaxWorkerThreads = 512;
constexpr auto kIdleTimeout = std::chrono::seconds(10);

// Tasks here do blocking network and file work (the native HTTP client is synchronous), so a pool
// as small as the core count would let two slow downloads hold back every other task; eight is the
// most downloads the page keeps in flight.
std::size_t default_worker_count() {
  return std::max<std::size_t>(8, std::thread::hardware_concurrency());
}

}  // namespace

TaskRuntime& TaskRuntime::instance() {
  // Deliberately never destroyed (see the header).
  alignas(TaskRuntime) static unsigned char storage[sizeof(TaskRuntime)];
  static TaskRuntime* runtime = new (storage) TaskRuntime();
  return *runtime;
}

TaskRuntime::TaskRuntime()
    : workers_(default_worker_count(), kMaxWorkerThreads),
      blocking_(0, kMaxBlockingThreads) {}

void TaskRuntime::spawn(std::function<void()> task) { workers_.submit(std::move(task)); }

TaskRuntime::Pool::Pool(std::size_t core, std::size_t max_threads) : core_(core), max_threads_(max_threads) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < core; ++i) start_thread();
}

void TaskRuntime::Pool::start_thread() {
  ++threads_;
  std::thread([this] { run(); }).detach();
}

void TaskRuntime::Pool::submit(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // Every queued job needs a thread of its own: an idle thread that has been signalled but not
  // woken yet still counts as idle, so compare with the queue length rather than with zero.
  if (jobs_.size() > idle_ && threads_ < max_threads_) {
    start_thread();
  } else {
    ready_.notify_one();
  }
}

void TaskRuntime::Pool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    bool woke = ready_.wait_for(lock, kIdleTimeout, [this] { return !jobs_.empty(); });
    --idle_;
    if (!woke) {
      if (threads_ > core_) {
        --threads_;
        return;
      }
      continue;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

std::string describe_exception(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "task failed";
  }
}

}  // namespace vantor
