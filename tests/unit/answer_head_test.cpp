/*
 * Checks the head written before a response body and the choice of how that body is framed. Each
 * table case builds a response, passes it with its options to write_answer_head, and compares the
 * text in three steps: an exact prefix, a pattern for the date line, and the close flag.
 * framing_for has a test of its own at the end, so the streamed table cases name their framing by
 * hand instead of asking for it.
 */
#include "src/server/answer_head.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace viewer {
namespace {

// The rest of a body, of a length known or not; never read here.
class UnreadBody : public BodySource {
 public:
  // An empty length means the size is unknown until the body ends; that is what moves the framing
  // away from Framing::length.
  explicit UnreadBody(std::optional<std::uint64_t> length) : length_(length) {}
  std::optional<std::uint64_t> length() const override { return length_; }
  boost::asio::awaitable<std::expected<std::string_view, std::string>> next() override {
    co_return std::string_view();
  }

 private:
  std::optional<std::uint64_t> length_;
};

// The expected content-length follows from body, as with "hello" and 5, unless a HEAD answer
// brings its own.
Response answer(unsigned status, std::vector<Header> headers, std::string body = "") {
  Response response;
  response.status = status;
  response.headers = std::move(headers);
  response.body = std::move(body);
  return response;
}

// The ten bytes of "first part" sit in body, yet a length of 1'000'000 is expected in the head as
// 1000000 and not 1000010: the source's length is written as it stands.
Response streamed(std::optional<std::uint64_t> length) {
  Response response = answer(200, {{"content-type", "application/pdf"}}, "first part");
  response.rest = std::make_unique<UnreadBody>(length);
  return response;
}

struct HeadCase {
  std::string_view name;
  // A function pointer instead of a finished response: the lambdas capture nothing and so convert
  // to it, and the response is built only when its test runs.
  Response (*response)();
  AnswerHeadOptions options;
  std::string_view lines;  // the head up to its date line
  // Checked apart from the text, because a kept HTTP/1.1 connection has no connection line to show
  // it.
  bool close;
};

// GoogleTest finds this through the namespace of HeadCase, so it must stay in the same one;
// without it a failing case is shown as raw bytes.
void PrintTo(const HeadCase& c, std::ostream* out) {
  *out << c.name;
}

class AnswerHeads : public ::testing::TestWithParam<HeadCase> {};

TEST_P(AnswerHeads, FrameTheBodyAndTellTheConnectionsFate) {
  const HeadCase& c = GetParam();
  AnswerHead head = write_answer_head(c.response(), c.options);
  // Must be fatal: with a text shorter than c.lines, the substr below would throw
  // std::out_of_range.
  ASSERT_TRUE(head.text.starts_with(c.lines)) << head.text;
  std::string date_line = head.text.substr(c.lines.size());
  // The time differs from run to run, so only its shape is checked. regex_match must cover the
  // whole rest, which also proves that date is the last header and that nothing follows the blank
  // line.
  EXPECT_TRUE(std::regex_match(
      date_line,
      std::regex(
          R"(date: [A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT\r\n\r\n)")))
      << date_line;
  EXPECT_EQ(head.close, c.close);
}

constexpr AnswerHeadOptions kept{.version = 11, .keep_alive = true};

// The last argument turns each case's name into part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerHeads,
    ::testing::Values(
        HeadCase{"kept_alive",
                 [] {
                   return answer(200, {{"content-type", "text/html"}}, "hello");
                 },
                 kept, "HTTP/1.1 200 OK\r\ncontent-type: text/html\r\ncontent-length: 5\r\n",
                 false},
        HeadCase{"closing",
                 [] { return answer(404, {}, "gone"); },
                 {.version = 11},
                 "HTTP/1.1 404 Not Found\r\ncontent-length: 4\r\nconnection: close\r\n",
                 true},
        HeadCase{"http_1_0_kept_alive",
                 [] { return answer(200, {}, "ok"); },
                 {.version = 10, .keep_alive = true},
                 "HTTP/1.0 200 OK\r\ncontent-length: 2\r\nconnection: keep-alive\r\n",
                 false},
        HeadCase{"handler_framing_headers_dropped",
                 [] {
                   // Framing headers set by a handler could contradict the bytes sent: 99 gives
                   // way to the 3 of "abc". The capitals show that names are matched in any letter
                   // case.
                   return answer(200,
                                 {{"Transfer-Encoding", "chunked"},
                                  {"Content-Length", "99"},
                                  {"x-kept", "yes"}},
                                 "abc");
                 },
                 kept, "HTTP/1.1 200 OK\r\nx-kept: yes\r\ncontent-length: 3\r\n", false},
        HeadCase{"head_keeps_the_first_length_given",
                 [] {
                   // An answer to HEAD carries no body, so a length given by the handler is kept
                   // even though body is empty. Of 1234 and 5 the first wins, and only one line is
                   // written.
                   return answer(200, {{"content-length", "1234"}, {"content-length", "5"}});
                 },
                 {.version = 11, .head_request = true, .keep_alive = true},
                 "HTTP/1.1 200 OK\r\ncontent-length: 1234\r\n",
                 false},
        HeadCase{"head_without_a_length_gets_the_bodys",
                 [] { return answer(200, {}, "four"); },
                 {.version = 11, .head_request = true, .keep_alive = true},
                 "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n",
                 false},
        HeadCase{"handler_asks_to_close",
                 [] {
                   // The handler's wish overrides keep_alive, and the value "Close" counts despite
                   // its capital.
                   return answer(200, {{"Connection", "Close"}});
                 },
                 kept, "HTTP/1.1 200 OK\r\ncontent-length: 0\r\nconnection: close\r\n", true},
        HeadCase{"handler_connection_header_not_repeated",
                 [] {
                   return answer(200, {{"connection", "keep-alive"}});
                 },
                 kept, "HTTP/1.1 200 OK\r\ncontent-length: 0\r\n", false},
        HeadCase{"no_content", [] { return answer(204, {}); }, kept, "HTTP/1.1 204 No Content\r\n",
                 false},
        HeadCase{"not_modified", [] { return answer(304, {}); }, kept,
                 "HTTP/1.1 304 Not Modified\r\n", false},
        HeadCase{"status_without_a_reason", [] { return answer(299, {}); }, kept,
                 "HTTP/1.1 299 \r\ncontent-length: 0\r\n", false},
        HeadCase{"streamed_with_its_length", [] { return streamed(1'000'000); }, kept,
                 "HTTP/1.1 200 OK\r\ncontent-type: application/pdf\r\ncontent-length: 1000000\r\n",
                 false},
        HeadCase{"streamed_in_chunks",
                 [] { return streamed(std::nullopt); },
                 {.version = 11, .keep_alive = true, .framing = Framing::chunked},
                 "HTTP/1.1 200 OK\r\ncontent-type: application/pdf\r\ntransfer-encoding: "
                 "chunked\r\n",
                 false},
        HeadCase{"streamed_until_close",
                 [] { return streamed(std::nullopt); },
                 {.version = 10, .keep_alive = true, .framing = Framing::until_close},
                 "HTTP/1.0 200 OK\r\ncontent-type: application/pdf\r\nconnection: close\r\n",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FramingChoice, FollowsWhatIsKnownOfTheBodyAndTheClientsVersion) {
  // A known length wins even for version 10; the version matters only when the length is unknown,
  // since HTTP/1.0 has no chunked coding and the end of the connection must then mark the end of
  // the body.
  EXPECT_EQ(framing_for(answer(200, {}, "whole"), 10), Framing::length);
  EXPECT_EQ(framing_for(streamed(42), 10), Framing::length);
  EXPECT_EQ(framing_for(streamed(std::nullopt), 11), Framing::chunked);
  EXPECT_EQ(framing_for(streamed(std::nullopt), 10), Framing::until_close);
}

}  // namespace
}  // namespace viewer
