#pragma once
// A raw byte client for a Unix stream socket: sends exactly the bytes a test gives
// and reads answers back with bounded waits. HTTP responses are framed by their
// Content-Length only (no chunked bodies).

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

using namespace std::chrono_literals;

struct RawResponse {
  int status = 0;
  std::string head;  // status line and header lines, without the blank line
  std::string body;
  // First header of that name, compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
};

class RawUnixClient {
 public:
  static std::expected<RawUnixClient, std::string> connect(const std::string& path,
                                                           std::chrono::milliseconds limit = 5s);
  RawUnixClient(RawUnixClient&& other) noexcept;
  RawUnixClient& operator=(RawUnixClient&& other) noexcept;
  ~RawUnixClient();

  std::expected<void, std::string> send(std::string_view bytes,
                                        std::chrono::milliseconds limit = 5s);
  void shutdown_write();
  // Waits, reading nothing, until the peer has closed the connection; false after `limit`.
  bool wait_for_hangup(std::chrono::milliseconds limit);

  // Everything the peer sends until it closes (a reset counts as a close).
  std::expected<std::string, std::string> read_until_close(std::chrono::milliseconds limit = 5s);
  // At least `count` bytes of what the peer sends (a read's worth more at most).
  std::expected<std::string, std::string> read_at_least(std::size_t count,
                                                        std::chrono::milliseconds limit = 5s);
  // The next response; `with_body` false for the answer to a HEAD request, whose
  // Content-Length announces a body that is not sent.
  std::expected<RawResponse, std::string> read_response(std::chrono::milliseconds limit = 5s,
                                                        bool with_body = true);
  // The next `count` responses, e.g. to pipelined requests; one limit for all.
  std::expected<std::vector<RawResponse>, std::string> read_responses(
      std::size_t count, std::chrono::milliseconds limit = 5s);

 private:
  explicit RawUnixClient(int fd) : fd_(fd) {}
  // Appends what arrives before `deadline`; 0 at end of stream, -1 on timeout or error.
  long read_some(std::chrono::steady_clock::time_point deadline, std::string& error);
  std::expected<RawResponse, std::string> read_response_until(
      std::chrono::steady_clock::time_point deadline, bool with_body);

  int fd_ = -1;
  std::string buffer_;  // bytes read but not yet handed out
};

// One GET of `target` on a new connection to `socket_path`, closed after the answer;
// failures are reported to the running test and give an empty response.
RawResponse get_once(const std::string& socket_path, std::string_view target,
                     std::chrono::milliseconds limit = 10s);

// How many header lines of a head (status line and headers, CRLF-separated) start
// with `prefix`; names compared as written.
std::size_t count_lines_starting(std::string_view head, std::string_view prefix);

}  // namespace support
