#pragma once
// The one HTTP/1.1 exchange over a Unix socket that every outgoing call uses:
// a new connection, one request written exactly as the caller built it, the answer's
// head read, then its body, whole into memory or a part at a time as the caller takes
// it; the connection closes with the answer. Interim answers (1xx other than 101) are
// read past; memory follows the bytes that arrive, whatever length the answer declares.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/http_header.hpp"

namespace arko::net {

struct OutgoingRequest {
  std::string_view method;      // sent as given, also outside the standard set
  std::string_view target;      // written into the request line unchanged
  std::vector<Header> headers;  // only these are sent, plus Content-Length for a non-empty body
  std::string body;
};

struct IncomingResponse {
  unsigned status = 0;
  std::string reason;
  std::vector<Header> headers;  // in the order received, names as received
  std::string body;
  // Set when the body could not be read completely; `body` is then empty.
  std::string body_error;
};

// The step at which an exchange failed; each caller maps it to its own prefix.
// A body that breaks off is not a failure (see `body_error`): the status and the
// headers still stand. `read` is reported only when the call is cancelled while the
// body is being read. A status outside 100..599 or a 101 fails at `send`.
enum class Step { connect, build, send, read };

struct Failure {
  Step step;
  std::string description;  // "MESSAGE (os error N)" or the HTTP library's text
};

// A caller's own words for each step, put before the description.
struct StepPrefixes {
  std::string_view connect, build, send, read;
};

inline std::string describe_failure(const Failure& failure, const StepPrefixes& prefixes) {
  std::string_view prefix;
  switch (failure.step) {
    case Step::connect:
      prefix = prefixes.connect;
      break;
    case Step::build:
      prefix = prefixes.build;
      break;
    case Step::send:
      prefix = prefixes.send;
      break;
    case Step::read:
      prefix = prefixes.read;
      break;
  }
  return std::string(prefix) + failure.description;
}

// HEAD requests get an answer without body; the method decides it. A method that is
// not a token, a target with a byte outside visible ASCII (or a "#"), or a header that
// could break the head fails at `build`. The views must outlive the call.
// Cancellable (per-operation cancellation, terminal): the connection is closed at once
// and the failure names the step that was interrupted. Inside, every await yields a
// value also once cancelled; the caller's own throw-on-cancelled setting is as it was
// when the exchange returns, however it returns. So a cancelled caller that keeps the
// setting on (Asio's default) has operation_aborted thrown at its next await; one that
// turned it off gets values, and a later exchange then fails at once, at `connect`.
// Pass the request as a named value (std::move): g++ 12 destroys a braced temporary
// inside a co_await expression twice.
boost::asio::awaitable<std::expected<IncomingResponse, Failure>> exchange(
    std::string_view socket_path, OutgoingRequest request);

// An answer whose head has been read and whose body is still on its connection; the
// connection closes when the answer is dropped. Its reads are cancellable as the
// exchange's are.
class AnswerStream {
 public:
  struct State;
  explicit AnswerStream(std::unique_ptr<State> state);
  AnswerStream(AnswerStream&&) noexcept;
  AnswerStream& operator=(AnswerStream&&) noexcept;
  ~AnswerStream();

  // Status, reason and headers; its `body` is not used.
  IncomingResponse& head();
  // The body's length as the head declares it (a Content-Length, not chunked).
  std::optional<std::uint64_t> declared_length() const;
  bool body_ended() const;

  // How far a read of the body goes: until `out` holds its limit (or the body ends), or
  // only as far as what has come once a read brought some.
  enum class Fill { to_limit, what_has_come };

  // Appends body bytes to `out`, up to `limit` bytes in all, as far as `fill` says.
  // True once the body has ended; the description when it broke off or the read was
  // cancelled.
  boost::asio::awaitable<std::expected<bool, std::string>> read_body(std::string& out,
                                                                     std::size_t limit, Fill fill);

 private:
  std::unique_ptr<State> state_;
};

// The exchange up to the answer's head, with its failures at connect, build and send.
boost::asio::awaitable<std::expected<AnswerStream, Failure>> open_exchange(
    std::string_view socket_path, OutgoingRequest request);

}  // namespace arko::net
