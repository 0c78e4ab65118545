// Resident memory of a server holding idle keep-alive connections: reads the
// summed VmRSS of the given processes, opens COUNT connections to SOCKET, sends one
// GET of TARGET on each and reads its answer, waits a moment for the server to
// settle, reads VmRSS again and prints both figures (kB) on one line.
//
//   bench_idle_connections SOCKET COUNT TARGET PID...

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

// Reads until the answer's head and its Content-Length worth of body are in.
bool read_answer(int fd) {
  std::string in;
  char chunk[4096];
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 10'000) <= 0) return false;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    in.append(chunk, static_cast<std::size_t>(n));
    auto end = in.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    auto at = in.find("content-length:");
    if (at == std::string::npos) at = in.find("Content-Length:");
    std::size_t length = at < end ? std::strtoul(in.c_str() + at + 15, nullptr, 10) : 0;
    if (in.size() >= end + 4 + length) return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s SOCKET COUNT TARGET PID...\n", argv[0]);
    return 2;
  }
  int count = std::atoi(argv[2]);
  std::string request = std::string("GET ") + argv[3] + " HTTP/1.1\r\nHost: bench\r\n\r\n";
  std::vector<int> pids;
  for (int i = 4; i < argc; ++i) pids.push_back(std::atoi(argv[i]));

  long before = resident_kb(pids);
  std::vector<int> connections;
  connections.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    int fd = connect_to(argv[1]);
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()) ||
        !read_answer(fd)) {
      std::fprintf(stderr, "connection %d got no answer\n", i);
      return 1;
    }
    connections.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long after = resident_kb(pids);
  std::printf("%ld %ld\n", before, after);
  for (int fd : connections) ::close(fd);
}
