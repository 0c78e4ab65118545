#pragma once
// The allocator's memory on the worker threads. Memory that answers leave with the
// allocator stays there for the next one, so that a busy worker does not fault it in
// again page by page; once a worker has begun no request and ended no connection for a
// second, with none being answered, the allocator's free memory goes back to the
// system. Connections count as well as requests: one that never finished a request
// (a large head cut short, a slow one) may have left the most memory behind.

#include <boost/asio/io_context.hpp>
#include <memory>

namespace viewer {

// Once, before the workers start: large blocks come from the allocator's heaps, not
// from fresh mappings, and freeing one does not shrink a heap.
void keep_freed_memory_for_reuse();

// For the life of a worker thread running `context`: its requests are counted.
class WorkerMemoryScope {
 public:
  explicit WorkerMemoryScope(boost::asio::io_context& context);
  ~WorkerMemoryScope();
  WorkerMemoryScope(const WorkerMemoryScope&) = delete;
  WorkerMemoryScope& operator=(const WorkerMemoryScope&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Marks a request being answered on the calling worker thread (no-ops elsewhere).
void request_began();
void request_ended();
// A connection served on the calling worker thread has ended (a no-op elsewhere).
void connection_ended();

// A request being answered for the life of this object, however it ends.
class RequestInProgress {
 public:
  RequestInProgress() { request_began(); }
  ~RequestInProgress() { request_ended(); }
  RequestInProgress(const RequestInProgress&) = delete;
  RequestInProgress& operator=(const RequestInProgress&) = delete;
};

}  // namespace viewer
