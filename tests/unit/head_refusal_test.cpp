/*
 * Checks which HTTP status head_refusal picks when reading a request head fails. Each row feeds
 * its bytes to a fresh RequestReader, then passes on either the row's own read error or the error
 * the parser raised. The reader goes along with the error, so a row covers the state those bytes
 * left in it as well.
 */
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <string>

#include "src/server/request_reader.hpp"

namespace viewer {
namespace {

namespace http = boost::beast::http;

struct RefusalCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string_view name;
  std::string_view bytes;  // what the client sent before the read failed
  // Left empty where the bytes themselves must make the parser fail.
  boost::system::error_code read_error;
  unsigned status;  // 0: closed without an answer
};

// gtest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// otherwise a failure would show the struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class HeadRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(HeadRefusal, MapsEachReadFailureToItsAnswer) {
  const RefusalCase& c = GetParam();
  RequestReader reader;
  boost::system::error_code parse_error;
  reader.put(boost::asio::buffer(c.bytes), parse_error);
  // The row's error takes precedence: `GET / HT` is unfinished for the parser too, but the
  // expected 0 belongs to partial_message.
  boost::system::error_code error = c.read_error ? c.read_error : parse_error;
  EXPECT_EQ(head_refusal(error, reader), c.status) << error.message();
}

// The two transfer-encoding rows differ only in the final `chunked`. Without it the end of the
// body can't be told, which gives 400; with it the length is known but gzip remains to be undone,
// which gives 501.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadRefusal,
    ::testing::Values(RefusalCase{"bad_target", "GET bad\x01target HTTP/1.1\r\n\r\n", {}, 400},
                      RefusalCase{"bad_version", "GET / HTTP/2.0\r\n\r\n", {}, 400},
                      RefusalCase{"header_limit", "", http::error::header_limit, 431},
                      RefusalCase{"buffer_full", "", http::error::buffer_overflow, 431},
                      RefusalCase{"length_unknown",
                                  "POST / HTTP/1.1\r\ntransfer-encoding: gzip\r\n\r\n",
                                  {},
                                  400},
                      RefusalCase{"coding_not_undone",
                                  "POST / HTTP/1.1\r\ntransfer-encoding: gzip, chunked\r\n\r\n",
                                  {},
                                  501},
                      RefusalCase{"cut_short", "GET / HT", http::error::partial_message, 0},
                      RefusalCase{"client_reset", "", boost::asio::error::connection_reset, 0},
                      RefusalCase{"timed_out", "GET /", boost::asio::error::timed_out, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace viewer
