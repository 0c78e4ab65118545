/*
 * Speaks raw bytes over a non-blocking Unix stream socket and cuts HTTP/1 responses out of what
 * comes back. Reads go through read_some, which appends to one buffer; the public read calls then
 * take their part from its front, or all of it. What a response read leaves over stays there for
 * the next call, so pipelined answers come out in order. Waits run against a deadline fixed when
 * the call starts, so several reads in one call share a single limit. Connecting, sending and
 * reading return failures as text, while get_once reports them to GoogleTest.
 */
#include "tests/support/raw_unix_client.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>
#include <utility>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

std::string system_error(std::string_view step) {
  return std::string(step) + ": " + std::strerror(errno);
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped at 0 because poll takes a negative timeout as "wait forever".
  return static_cast<int>(std::max<long long>(left.count(), 0));
}

// Waits for `events` on `fd` until `deadline`; false on timeout.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    // The time left is worked out again on each turn, so an interrupting signal does not lengthen
    // the wait.
    int ready = ::poll(&entry, 1, remaining_ms(deadline));
    // An error or hang-up counts as ready too; the send or recv that follows reports it.
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::optional<std::string> RawResponse::header(std::string_view name) const {
  std::string_view rest = head;
  while (!rest.empty()) {
    auto end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    auto colon = line.find(':');
    // A status line such as "HTTP/1.1 200 OK" has no colon and is skipped here.
    if (colon == std::string_view::npos || !iequals(line.substr(0, colon), name)) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

std::expected<RawUnixClient, std::string> RawUnixClient::connect(const std::string& path,
                                                                 std::chrono::milliseconds limit) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating null must fit as well: with a 108-byte sun_path the longest accepted path is
  // 107 bytes.
  if (path.size() >= sizeof(address.sun_path)) return std::unexpected("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(system_error("socket"));
  // From here the client owns the descriptor, so the error returns below close it.
  RawUnixClient client(fd);
  auto deadline = Clock::now() + limit;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return client;
    if (errno == EINTR) continue;
    // A full backlog: the listener has not caught up yet.
    if (errno != EAGAIN || Clock::now() >= deadline)
      return std::unexpected(system_error("connect"));
    // EAGAIN on a Unix socket leaves no connection in progress to poll for, so the whole attempt
    // is repeated.
    std::this_thread::sleep_for(5ms);
  }
}

// The source is left with -1, which keeps its destructor from closing the descriptor a second
// time.
RawUnixClient::RawUnixClient(RawUnixClient&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

RawUnixClient& RawUnixClient::operator=(RawUnixClient&& other) noexcept {
  // Without this check a self-move would close the descriptor the object goes on holding.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

RawUnixClient::~RawUnixClient() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> RawUnixClient::send(std::string_view bytes,
                                                     std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; the default SIGPIPE would
    // end the test process.
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      // The kernel may take part of the bytes: after 4096 of 10000 the loop goes on with the
      // remaining 5904.
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN) return std::unexpected(system_error("send"));
    if (!wait_for(fd_, POLLOUT, deadline)) return std::unexpected("send timed out");
  }
  return {};
}

// The peer sees end of stream, while its answers can still be read here.
void RawUnixClient::shutdown_write() {
  ::shutdown(fd_, SHUT_WR);
}

bool RawUnixClient::wait_for_hangup(std::chrono::milliseconds limit) {
  // A peer's close shows as a hang-up even while its bytes wait unread.
  auto deadline = Clock::now() + limit;
  for (;;) {
    // POLLIN is left out because unread bytes would make poll return at once, over and over.
    // POLLHUP and POLLERR are reported without being asked for.
    pollfd entry{fd_, POLLRDHUP, 0};
    int ready = ::poll(&entry, 1, remaining_ms(deadline));
    if (ready > 0 && (entry.revents & (POLLHUP | POLLRDHUP | POLLERR))) return true;
    if (ready == 0 || (ready < 0 && errno != EINTR)) return false;
  }
}

// Tries recv before looking at the clock, so bytes that have already arrived are taken even when
// the deadline has passed.
long RawUnixClient::read_some(Clock::time_point deadline, std::string& error) {
  char chunk[16384];
  for (;;) {
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(got));
      return got;
    }
    if (got == 0 || errno == ECONNRESET) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      error = system_error("recv");
      return -1;
    }
    if (!wait_for(fd_, POLLIN, deadline)) {
      error = "read timed out with " + std::to_string(buffer_.size()) + " bytes unread";
      return -1;
    }
  }
}

std::expected<std::string, std::string> RawUnixClient::read_until_close(
    std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  std::string error;
  for (;;) {
    long got = read_some(deadline, error);
    if (got < 0) return std::unexpected(error);
    // Hands out bytes left from earlier reads too, and empties the buffer. After a timeout they
    // stay in it for the next call.
    if (got == 0) return std::exchange(buffer_, {});
  }
}

std::expected<std::string, std::string> RawUnixClient::read_at_least(
    std::size_t count, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  std::string error;
  // Bytes already held count first: with 8 held and a count of 10, one more read of up to 16384
  // bytes follows, and all of it is returned.
  while (buffer_.size() < count) {
    long got = read_some(deadline, error);
    if (got < 0) return std::unexpected(error);
    if (got == 0)
      return std::unexpected("connection closed after " + std::to_string(buffer_.size()) +
                             " bytes");
  }
  return std::exchange(buffer_, {});
}

std::expected<RawResponse, std::string> RawUnixClient::read_response_until(
    Clock::time_point deadline, bool with_body) {
  std::string error;
  std::size_t head_end;
  // Searches the joined buffer, so a blank line split between two reads is still found.
  while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    long got = read_some(deadline, error);
    if (got < 0) return std::unexpected(error);
    if (got == 0) return std::unexpected("connection closed before a complete response head");
  }

  RawResponse response;
  response.head = buffer_.substr(0, head_end);
  // "HTTP/1.1 200 OK": the status follows the first blank.
  auto blank = response.head.find(' ');
  if (blank == std::string::npos ||
      std::from_chars(response.head.data() + blank + 1, response.head.data() + response.head.size(),
                      response.status)
              .ec != std::errc{})
    return std::unexpected("malformed status line: " + response.head.substr(0, 80));

  // Stays 0 without a Content-Length or for a HEAD answer, which gives an empty body and leaves
  // the following bytes to the next response.
  std::size_t length = 0;
  if (auto value = response.header("Content-Length"); value && with_body) {
    if (std::from_chars(value->data(), value->data() + value->size(), length).ec != std::errc{})
      return std::unexpected("malformed Content-Length: " + *value);
  }
  std::size_t body_start = head_end + 4;
  // The blank line was found in the buffer, so its size is at least body_start and the unsigned
  // subtraction cannot wrap.
  while (buffer_.size() - body_start < length) {
    long got = read_some(deadline, error);
    if (got < 0) return std::unexpected(error);
    if (got == 0) return std::unexpected("connection closed inside a response body");
  }
  response.body = buffer_.substr(body_start, length);
  // Removes just this response: with a 40-byte head and a length of 5, body_start is 44 and 49
  // bytes go.
  buffer_.erase(0, body_start + length);
  return response;
}

std::expected<RawResponse, std::string> RawUnixClient::read_response(
    std::chrono::milliseconds limit, bool with_body) {
  return read_response_until(Clock::now() + limit, with_body);
}

std::expected<std::vector<RawResponse>, std::string> RawUnixClient::read_responses(
    std::size_t count, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  std::vector<RawResponse> responses;
  while (responses.size() < count) {
    // Expects a body as announced, so answers to HEAD requests do not fit here. A failure drops
    // the responses already collected and names the failing one, counted from 1.
    auto response = read_response_until(deadline, true);
    if (!response)
      return std::unexpected("response " + std::to_string(responses.size() + 1) + ": " +
                             response.error());
    responses.push_back(std::move(*response));
  }
  return responses;
}

RawResponse get_once(const std::string& socket_path, std::string_view target,
                     std::chrono::milliseconds limit) {
  auto client = RawUnixClient::connect(socket_path);
  EXPECT_TRUE(client) << client.error();
  // EXPECT_TRUE records the failure and carries on, so this return is what keeps the empty result
  // from being dereferenced below.
  if (!client) return {};
  EXPECT_TRUE(client->send("GET " + std::string(target) +
                           " HTTP/1.1\r\nHost: v\r\nConnection: close\r\n\r\n"));
  auto response = client->read_response(limit);
  EXPECT_TRUE(response) << response.error();
  return response.value_or(RawResponse{});
}

// A match counts when CRLF stands right before it, so neither the status line nor text inside a
// value does. "Set-Cookie:" in "HTTP/1.1 200 OK\r\nSet-Cookie: a\r\nSet-Cookie: b" gives 2. The
// prefix must not be empty, as the search advances by its length.
std::size_t count_lines_starting(std::string_view head, std::string_view prefix) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = head.find(prefix, at)) != std::string_view::npos;
       at += prefix.size())
    if (at >= 2 && head.substr(at - 2, 2) == "\r\n") ++count;
  return count;
}

}  // namespace support
