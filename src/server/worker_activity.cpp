/*
 * Forwards each report to the watcher registered for the calling thread, if there is one.
 */
#include "src/server/worker_activity.hpp"

namespace viewer {

namespace {

thread_local WorkerActivity* watcher = nullptr;

}  // namespace

WatchWorkerActivity::WatchWorkerActivity(WorkerActivity& watcher_of_thread) : previous_(watcher) {
  watcher = &watcher_of_thread;
}

WatchWorkerActivity::~WatchWorkerActivity() {
  // Brings back the outer watcher, so nested watches must end in reverse order of their creation.
  watcher = previous_;
}

void request_began() {
  if (WorkerActivity* watching = watcher) watching->request_began();
}

void request_ended() {
  if (WorkerActivity* watching = watcher) watching->request_ended();
}

void connection_ended() {
  if (WorkerActivity* watching = watcher) watching->connection_ended();
}

}  // namespace viewer
