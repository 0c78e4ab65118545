#include "src/proxy/passed_answer.hpp"

#include <string>
#include <utility>

#include "src/proxy/proxy_request.hpp"

namespace viewer {

namespace {

using Fill = arko::net::AnswerStream::Fill;

// The body after its first part, straight from the books server's connection.
class UpstreamBody final : public BodySource {
 public:
  explicit UpstreamBody(arko::net::AnswerStream stream) : stream_(std::move(stream)) {}

  std::optional<std::uint64_t> length() const override { return stream_.declared_length(); }

  boost::asio::awaitable<std::expected<std::string_view, std::string>> next() override {
    part_.clear();  // keeps its room for the next part
    auto read = co_await stream_.read_body(part_, pass_through_part_bytes, Fill::what_has_come);
    if (!read) co_return std::unexpected(std::move(read.error()));
    co_return std::string_view(part_);
  }

 private:
  arko::net::AnswerStream stream_;
  std::string part_;
};

// A body read through for its length alone, for the head of an answer that sends none.
class CountedBody final : public BodySource {
 public:
  explicit CountedBody(std::uint64_t length) : length_(length) {}
  std::optional<std::uint64_t> length() const override { return length_; }
  boost::asio::awaitable<std::expected<std::string_view, std::string>> next() override {
    co_return std::string_view();
  }

 private:
  std::uint64_t length_;
};

// Reads through the rest of the body, one part's room reused; its bytes counted.
boost::asio::awaitable<std::expected<std::uint64_t, std::string>> count_rest(
    arko::net::AnswerStream& stream, std::string& room) {
  std::uint64_t counted = 0;
  while (!stream.body_ended()) {
    room.clear();
    auto read = co_await stream.read_body(room, pass_through_part_bytes, Fill::to_limit);
    if (!read) co_return std::unexpected(std::move(read.error()));
    counted += room.size();
  }
  co_return counted;
}

}  // namespace

boost::asio::awaitable<std::expected<PassedAnswer, std::string>> forward_answer(
    std::string_view socket_path, arko::net::OutgoingRequest request, bool count_only) {
  auto stream = co_await arko::net::open_exchange(socket_path, std::move(request));
  if (!stream) co_return std::unexpected(describe_proxy_failure(stream.error()));
  PassedAnswer answer;
  std::string body;
  auto read = co_await stream->read_body(body, pass_through_part_bytes, Fill::to_limit);
  if (read && !*read && count_only) {
    std::uint64_t first = body.size();
    auto rest = co_await count_rest(*stream, body);
    std::string().swap(body);
    if (rest)
      answer.rest = std::make_unique<CountedBody>(first + *rest);
    else
      read = std::unexpected(std::move(rest.error()));
  }
  answer.head = std::move(stream->head());
  if (!read) {
    answer.head.body_error = std::move(read.error());
    co_return answer;
  }
  answer.head.body = std::move(body);
  if (!*read && !count_only) answer.rest = std::make_unique<UpstreamBody>(std::move(*stream));
  co_return answer;
}

}  // namespace viewer
