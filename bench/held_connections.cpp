// Resident memory of a server while connections hold it and once they have gone:
// opens COUNT connections to SOCKET and, on each, either sends a GET of TARGET and
// reads nothing of its answer ("stall:TARGET") or sends BYTES of a request head that
// never ends ("unfinished-head:BYTES"); keeps them for SECONDS, then closes them all.
// Prints the summed VmRSS (kB) of the given processes before, at its highest while the
// connections were held, and 5 s after they closed.
//
//   bench_held_connections SOCKET COUNT MODE SECONDS PID...

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client_probe.hpp"

namespace {

using bench::connect_to;
using bench::resident_kb;

// Sends all of `bytes`, waiting while the server has not read them yet.
bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s SOCKET COUNT stall:TARGET|unfinished-head:BYTES SECONDS PID...\n",
                 argv[0]);
    return 2;
  }
  int count = std::atoi(argv[2]);
  std::string mode = argv[3];
  std::string bytes;
  if (mode.rfind("stall:", 0) == 0) {
    bytes = "GET " + mode.substr(6) + " HTTP/1.1\r\nHost: bench\r\n\r\n";
  } else if (mode.rfind("unfinished-head:", 0) == 0) {
    bytes = "GET /health HTTP/1.1\r\nHost: bench\r\nX-Pad: ";
    bytes.append(std::strtoul(mode.c_str() + 16, nullptr, 10), 'p');
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  double seconds = std::atof(argv[4]);
  std::vector<int> pids;
  for (int i = 5; i < argc; ++i) pids.push_back(std::atoi(argv[i]));

  long before = resident_kb(pids);
  std::vector<int> connections;
  for (int i = 0; i < count; ++i) {
    int fd = connect_to(argv[1]);
    if (!send_all(fd, bytes)) {
      std::fprintf(stderr, "connection %d: send failed\n", i);
      return 1;
    }
    connections.push_back(fd);
  }
  long highest = resident_kb(pids);
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    highest = std::max(highest, resident_kb(pids));
  }
  for (int fd : connections) ::close(fd);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  std::printf("%ld %ld %ld\n", before, highest, resident_kb(pids));
}
