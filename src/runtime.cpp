/*
 * Spreads work over single-threaded contexts: next_worker picks one in turn, start_workers gives
 * each its thread, and shut_down stops and joins them.
 */
#include "src/runtime.hpp"

#include <sched.h>

#include <boost/asio/executor_work_guard.hpp>

namespace viewer {

Runtime::Runtime(unsigned workers) : main_(1) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i)
    workers_.push_back(std::make_unique<boost::asio::io_context>(1));
}

Runtime::~Runtime() {
  shut_down();
}

boost::asio::any_io_executor Runtime::next_worker() {
  // Needs at least one worker. With three, successive calls give 0, 1, 2, 0.
  auto index = next_.fetch_add(1, std::memory_order_relaxed) % workers_.size();
  return workers_[index]->get_executor();
}

void Runtime::start_workers(const WorkerRun& run) {
  for (auto& context : workers_) {
    threads_.emplace_back([ctx = context.get(), run] {
      // Without the guard, run() would return as soon as the context had no task.
      auto guard = boost::asio::make_work_guard(*ctx);
      run(*ctx);
    });
  }
}

void Runtime::shut_down() {
  // Stopping comes before joining, since the guards keep idle workers running. A second call, as
  // from the destructor, finds no threads left.
  for (auto& context : workers_) context->stop();
  threads_.clear();  // joins
}

unsigned available_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  unsigned hardware = std::thread::hardware_concurrency();
  return hardware ? hardware : 1;
}

}  // namespace viewer
