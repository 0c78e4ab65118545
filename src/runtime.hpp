#pragma once
// The process's one multi-threaded runtime: the main thread drives the command on its
// own context; one worker thread per available CPU runs every spawned task, each on
// its own context so that a connection and its outgoing calls stay on one thread.
// The workers start when the command asks for them (serve does), with what it runs
// on each of them.

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace viewer {

class Runtime {
 public:
  explicit Runtime(unsigned workers);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& main_context() { return main_; }
  // Round-robin choice of the worker that takes the next task.
  boost::asio::any_io_executor next_worker();

  // What a worker thread runs: its context's run(), with whatever the thread needs
  // held around it (serve's worker memory); it returns when the context stops.
  using WorkerRun = std::function<void(boost::asio::io_context&)>;
  // One thread per worker, each running `run` with its own context.
  void start_workers(const WorkerRun& run);
  // Stops the workers and drops their pending tasks.
  void shut_down();

 private:
  boost::asio::io_context main_;
  std::vector<std::unique_ptr<boost::asio::io_context>> workers_;
  std::vector<std::jthread> threads_;
  std::atomic<unsigned> next_{0};
};

// CPUs this process may run on (its affinity mask), at least 1.
unsigned available_cpus();

}  // namespace viewer
