#include "src/server/worker_memory.hpp"

#include <malloc.h>

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "core/json/document.hpp"

namespace viewer {

namespace {

// Freed by the idle release: more than any block a worker's answers leave free.
constexpr std::size_t release_probe_bytes = 128 * 1024;
constexpr auto idle_before_release = std::chrono::seconds(1);

// What one worker thread knows about its own requests, for the life of the thread.
struct WorkerMemory {
  explicit WorkerMemory(boost::asio::io_context& context) : timer(context) {}
  boost::asio::steady_timer timer;
  unsigned busy = 0;
  // Requests begun and connections ended so far; unchanged over a second means idle.
  std::uint64_t events = 0;
  bool armed = false;
};

thread_local WorkerMemory* worker_memory = nullptr;

constexpr int kept_free_bytes = 1024 * 1024 * 1024;

// malloc_trim gives back the free blocks inside every heap, but the free top of a
// thread's own heap only shrinks when a free finds it above the trim threshold: so
// the threshold drops for one free made here, on the worker whose heap it is. The
// trim goes first, as it merges the heaps' small free blocks: in the other order, now
// and then one heap kept a free top of several MB (after one load in about five).
void release_free_memory() {
  arko::json::release_thread_parser();
  malloc_trim(0);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  void* volatile block = malloc(release_probe_bytes);  // volatile: the pair is not elided
  free(block);
  mallopt(M_TRIM_THRESHOLD, kept_free_bytes);
}

void check_idle(WorkerMemory& memory, std::uint64_t events_then) {
  memory.armed = true;
  memory.timer.expires_after(idle_before_release);
  memory.timer.async_wait([&memory, events_then](boost::system::error_code error) {
    memory.armed = false;
    if (error) return;
    if (memory.busy == 0 && memory.events == events_then) {
      release_free_memory();
    } else {
      check_idle(memory, memory.events);
    }
  });
}

}  // namespace

struct WorkerMemoryScope::State : WorkerMemory {
  using WorkerMemory::WorkerMemory;
};

void keep_freed_memory_for_reuse() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, kept_free_bytes);
}

WorkerMemoryScope::WorkerMemoryScope(boost::asio::io_context& context)
    : state_(std::make_unique<State>(context)) {
  worker_memory = state_.get();
}

WorkerMemoryScope::~WorkerMemoryScope() {
  worker_memory = nullptr;
}

void request_began() {
  if (WorkerMemory* memory = worker_memory) {
    ++memory->busy;
    ++memory->events;
  }
}

void request_ended() {
  WorkerMemory* memory = worker_memory;
  if (!memory) return;
  --memory->busy;
  if (!memory->armed) check_idle(*memory, memory->events);
}

void connection_ended() {
  WorkerMemory* memory = worker_memory;
  if (!memory) return;
  ++memory->events;
  if (!memory->armed) check_idle(*memory, memory->events);
}

}  // namespace viewer
