#pragma once
// What the connections on a worker thread report of their work: a request began or
// ended, a connection ended. Whoever runs the worker thread may watch it (serve's
// worker memory does); on a thread with no watcher every report is a no-op. Each
// connection runs on one thread and reports there, so a watcher sees only its own
// thread's reports and needs no locking.

namespace viewer {

// Told of one worker thread's activity, on that thread.
class WorkerActivity {
 public:
  virtual void request_began() = 0;
  virtual void request_ended() = 0;
  virtual void connection_ended() = 0;

 protected:
  ~WorkerActivity() = default;
};

// `watcher` is told of the calling thread's activity for the life of this object.
class WatchWorkerActivity {
 public:
  explicit WatchWorkerActivity(WorkerActivity& watcher);
  ~WatchWorkerActivity();
  WatchWorkerActivity(const WatchWorkerActivity&) = delete;
  WatchWorkerActivity& operator=(const WatchWorkerActivity&) = delete;

 private:
  WorkerActivity* previous_;
};

// Marks a request being answered on the calling thread.
void request_began();
void request_ended();
// A connection served on the calling thread has ended.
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
