#include "src/runtime.hpp"

#include <malloc.h>
#include <sched.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace viewer {

namespace {

Runtime* current_runtime = nullptr;

// Freed by the idle release: more than any block a worker's answers leave free.
constexpr std::size_t release_probe_bytes = 128 * 1024;
constexpr auto idle_before_release = std::chrono::seconds(1);

// What one worker thread knows about its own requests; lives on its stack.
struct WorkerMemory {
  explicit WorkerMemory(boost::asio::io_context& context) : timer(context) {}
  boost::asio::steady_timer timer;
  unsigned busy = 0;
  std::uint64_t requests = 0;  // begun so far; unchanged over a second means idle
  bool holding = false;        // memory freed since the last release may be held
  bool armed = false;
};

thread_local WorkerMemory* worker_memory = nullptr;

constexpr int kept_free_bytes = 1024 * 1024 * 1024;

// malloc_trim gives back the free blocks inside every heap, but the free top of a
// thread's own heap only shrinks when a free finds it above the trim threshold: so
// the threshold drops for one free made here, on the worker whose heap it is.
void release_free_memory() {
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  void* volatile block = malloc(release_probe_bytes);  // volatile: the pair is not elided
  free(block);
  mallopt(M_TRIM_THRESHOLD, kept_free_bytes);
  malloc_trim(0);
}

void check_idle(WorkerMemory& memory, std::uint64_t requests_then) {
  memory.armed = true;
  memory.timer.expires_after(idle_before_release);
  memory.timer.async_wait([&memory, requests_then](boost::system::error_code error) {
    memory.armed = false;
    if (error) return;
    if (memory.busy == 0 && memory.requests == requests_then) {
      memory.holding = false;
      release_free_memory();
    } else {
      check_idle(memory, memory.requests);
    }
  });
}

}  // namespace

void request_began() {
  if (WorkerMemory* memory = worker_memory) {
    ++memory->busy;
    ++memory->requests;
  }
}

void request_ended() {
  WorkerMemory* memory = worker_memory;
  if (!memory) return;
  --memory->busy;
  memory->holding = true;
  if (!memory->armed) check_idle(*memory, memory->requests);
}

Runtime::Runtime(unsigned workers) : main_(1) {
  // Large blocks come from the allocator's heaps, not from fresh mappings, and freeing
  // one does not shrink a heap: reused memory costs no page faults. Workers hand it
  // back when idle (see request_ended).
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, kept_free_bytes);
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i)
    workers_.push_back(std::make_unique<boost::asio::io_context>(1));
}

Runtime::~Runtime() {
  shut_down();
}

boost::asio::any_io_executor Runtime::next_worker() {
  auto index = next_.fetch_add(1, std::memory_order_relaxed) % workers_.size();
  return workers_[index]->get_executor();
}

void Runtime::start_workers() {
  for (auto& context : workers_) {
    threads_.emplace_back([ctx = context.get()] {
      auto guard = boost::asio::make_work_guard(*ctx);
      WorkerMemory memory(*ctx);
      worker_memory = &memory;
      ctx->run();
      worker_memory = nullptr;
    });
  }
}

void Runtime::shut_down() {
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

Runtime& runtime() {
  return *current_runtime;
}
void set_runtime(Runtime* runtime) {
  current_runtime = runtime;
}

}  // namespace viewer
