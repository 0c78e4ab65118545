// A fixed-answer HTTP/1.1 upstream on a Unix socket for the benchmarks: every
// request, whatever its target, gets the same 200 answer (one file as the body),
// and the connection is closed once the answer is written. Both sides of a
// pass-through comparison talk to the same instance, so it must be cheap: one
// epoll loop per thread, all threads accepting on the one listening socket.
//
//   bench_fixed_answer_upstream SOCKET BODY_FILE CONTENT_TYPE THREADS

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Connection {
  int fd;
  std::string in;
  std::size_t need = 0;  // bytes of head plus body, once the head is complete
  std::size_t sent = 0;
  bool answering = false;
};

std::string answer;  // the whole response, built once

std::size_t content_length(std::string_view head) {
  std::size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string_view::npos) {
    at += 2;
    std::string_view line = head.substr(at, head.find("\r\n", at) - at);
    if (line.size() > 15 && strncasecmp(line.data(), "content-length:", 15) == 0) {
      std::string_view value = line.substr(15);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      std::size_t length = 0;
      std::from_chars(value.data(), value.data() + value.size(), length);
      return length;
    }
  }
  return 0;
}

void close_connection(int epoll, Connection* connection) {
  epoll_ctl(epoll, EPOLL_CTL_DEL, connection->fd, nullptr);
  ::close(connection->fd);
  delete connection;
}

// Writes what the socket takes; true when the answer is complete.
bool write_some(Connection* connection) {
  while (connection->sent < answer.size()) {
    ssize_t n = ::send(connection->fd, answer.data() + connection->sent,
                       answer.size() - connection->sent, MSG_NOSIGNAL);
    if (n < 0) return errno != EAGAIN;  // a real error ends the connection too
    connection->sent += static_cast<std::size_t>(n);
  }
  return true;
}

void on_readable(int epoll, Connection* connection) {
  char chunk[16384];
  for (;;) {
    ssize_t n = ::recv(connection->fd, chunk, sizeof chunk, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN)) return close_connection(epoll, connection);
    if (n < 0) break;
    connection->in.append(chunk, static_cast<std::size_t>(n));
  }
  if (connection->need == 0) {
    auto end = connection->in.find("\r\n\r\n");
    if (end == std::string::npos) return;
    connection->need = end + 4 + content_length(std::string_view(connection->in).substr(0, end));
  }
  if (connection->in.size() < connection->need) return;
  connection->answering = true;
  if (write_some(connection)) return close_connection(epoll, connection);
  epoll_event event{EPOLLOUT, {.ptr = connection}};
  epoll_ctl(epoll, EPOLL_CTL_MOD, connection->fd, &event);
}

void serve(int listener) {
  int epoll = epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{EPOLLIN | EPOLLEXCLUSIVE, {.ptr = nullptr}};
  epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);
  epoll_event ready[256];
  for (;;) {
    int count = epoll_wait(epoll, ready, 256, -1);
    for (int i = 0; i < count; ++i) {
      auto* connection = static_cast<Connection*>(ready[i].data.ptr);
      if (connection == nullptr) {
        for (;;) {
          int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (fd < 0) break;
          epoll_event in{EPOLLIN, {.ptr = new Connection{fd, {}, 0, 0, false}}};
          epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &in);
        }
      } else if (connection->answering) {
        if (write_some(connection)) close_connection(epoll, connection);
      } else {
        on_readable(epoll, connection);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s SOCKET BODY_FILE CONTENT_TYPE THREADS\n", argv[0]);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::ifstream file(argv[2], std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  answer = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(argv[3]) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  ::unlink(argv[1]);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4096) != 0) {
    std::perror("bind");
    return 1;
  }
  int threads = std::max(1, std::atoi(argv[4]));
  std::vector<std::jthread> workers;
  for (int i = 1; i < threads; ++i) workers.emplace_back(serve, listener);
  serve(listener);
}
