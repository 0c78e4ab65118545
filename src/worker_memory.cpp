#include "src/worker_memory.hpp"

#include <malloc.h>

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "core/json/document.hpp"
#include "src/server/worker_activity.hpp"

namespace viewer {

namespace {

// Blocks below this come from the heaps and are kept there once freed: the largest
// threshold the allocator accepts on a 64-bit system, above any answer's buffers.
constexpr int heap_block_limit_bytes = 32 * 1024 * 1024;
// While serving, a heap's free top is kept up to this size rather than given back.
constexpr int kept_free_bytes = 1024 * 1024 * 1024;
// The threshold of the idle release (the allocator's default): a free top above it
// goes back to the system.
constexpr int released_above_bytes = 128 * 1024;
// Freed by the idle release: more than any block a worker's answers leave free.
constexpr std::size_t release_probe_bytes = 128 * 1024;
constexpr auto idle_before_release = std::chrono::seconds(1);

// The trim threshold is one setting of the whole process, lowered below for one probe
// free and then restored: two workers releasing at once could interleave, so that one
// probe ran under the other's restored threshold and its heap kept its free top. The
// release runs only on an idle worker, so waiting here delays no request.
std::mutex release_lock;

// malloc_trim gives back the free blocks inside every heap, but the free top of a
// thread's own heap only shrinks when a free finds it above the trim threshold: so
// the threshold drops for one free made here, on the worker whose heap it is. The
// trim goes first, as it merges the heaps' small free blocks: in the other order, now
// and then one heap kept a free top of several MB (after one load in about five).
void release_free_memory() {
  arko::json::release_thread_parser();
  std::lock_guard lock(release_lock);
  malloc_trim(0);  // no spare room kept at the top of the main heap
  mallopt(M_TRIM_THRESHOLD, released_above_bytes);
  void* volatile block = malloc(release_probe_bytes);  // volatile: the pair is not elided
  free(block);
  mallopt(M_TRIM_THRESHOLD, kept_free_bytes);
}

// What one worker thread knows about its own requests, for the life of the thread.
class WorkerMemory final : public WorkerActivity {
 public:
  explicit WorkerMemory(boost::asio::io_context& context) : timer_(context) {}

  void request_began() override {
    ++busy_;
    ++events_;
  }

  void request_ended() override {
    --busy_;
    if (!armed_) check_idle(events_);
  }

  void connection_ended() override {
    ++events_;
    if (!armed_) check_idle(events_);
  }

 private:
  void check_idle(std::uint64_t events_then) {
    armed_ = true;
    timer_.expires_after(idle_before_release);
    timer_.async_wait([this, events_then](boost::system::error_code error) {
      armed_ = false;
      if (error) return;
      if (busy_ == 0 && events_ == events_then) {
        release_free_memory();
      } else {
        check_idle(events_);
      }
    });
  }

  boost::asio::steady_timer timer_;
  unsigned busy_ = 0;
  // Requests begun and connections ended so far; unchanged over a second means idle.
  std::uint64_t events_ = 0;
  bool armed_ = false;
};

}  // namespace

void keep_freed_memory_for_reuse() {
  mallopt(M_MMAP_THRESHOLD, heap_block_limit_bytes);
  mallopt(M_TRIM_THRESHOLD, kept_free_bytes);
}

void run_with_worker_memory(boost::asio::io_context& context) {
  WorkerMemory memory(context);
  WatchWorkerActivity watch(memory);
  context.run();
}

}  // namespace viewer
