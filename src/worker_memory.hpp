#pragma once
// serve's policy for the allocator's memory on its worker threads. Memory that answers
// leave with the allocator stays there for the next one, so that a busy worker does
// not fault it in again page by page; once a worker has begun no request and ended no
// connection for a second, with none being answered, the allocator's free memory goes
// back to the system. Connections count as well as requests: one that never finished
// a request (a large head cut short, a slow one) may have left the most memory behind.
//
// It relies on each worker thread running its own io_context, and each context being
// run by that one thread: a worker's counts and its idle timer live on the thread and
// are only ever touched from it (by its connections' reports and by the timer's
// handler), so they need no locking.

#include <boost/asio/io_context.hpp>

namespace viewer {

// Once, before the workers start: large blocks come from the allocator's heaps, not
// from fresh mappings, and freeing one does not shrink a heap.
void keep_freed_memory_for_reuse();

// Runs `context` on the calling thread, its one thread, with the memory of the
// requests and connections served there watched: what Runtime::start_workers runs on
// each worker for serve.
void run_with_worker_memory(boost::asio::io_context& context);

}  // namespace viewer
