// How request bodies are framed, through the real binary: a body is never read as
// another request, a body that cannot be read is never forwarded, and what a client
// only declares costs no memory.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_with_books.hpp"

namespace {

using namespace std::chrono_literals;
using support::RawUnixClient;

// A second request hidden where a body would be: reaching the books server, it
// would show that the body was taken as a request.
const std::string smuggled = "GET /api/smuggled HTTP/1.1\r\nHost: v\r\n\r\n";

// The head carries Transfer-Encoding and no Content-Length, and `body` follows it unchanged.
// Callers write the chunk sizes, extensions, trailers and last chunk themselves, which is what
// lets a case get one of them wrong on purpose.
std::string chunked_post(std::string_view transfer_encoding, std::string_view body,
                         std::string_view version = "HTTP/1.1") {
  return "POST /api/x " + std::string(version) +
         "\r\nHost: v\r\nTransfer-Encoding: " + std::string(transfer_encoding) + "\r\n\r\n" +
         std::string(body);
}

std::size_t count_status_lines(std::string_view bytes) {
  std::size_t count = 0;
  // A match counts at the very start or right after a CRLF, so the same text in the middle of a
  // line is passed over. The test for position 0 comes first because `at - 2` would wrap around
  // there.
  for (std::size_t at = 0; (at = bytes.find("HTTP/1.", at)) != std::string_view::npos; ++at)
    if (at == 0 || bytes.substr(at - 2, 2) == "\r\n") ++count;
  return count;
}

class RequestFraming : public support::ViewerWithBooks {
 protected:
  // Everything the viewer sends until it closes; the client sends `bytes`, and when
  // `then_shut` also shuts down its sending side.
  std::string answer_until_close(std::string_view bytes, bool then_shut = false) {
    auto client = RawUnixClient::connect(viewer.socket_path().string());
    EXPECT_TRUE(client) << client.error();
    // The ASSERT macros return without a value and so cannot stand in a method that returns a
    // string; the failure is recorded above and the method leaves by hand.
    if (!client) return {};
    EXPECT_TRUE(client->send(bytes));
    // Only the sending side ends here, so the answer can still be read afterwards.
    if (then_shut) client->shutdown_write();
    // The read succeeds only when the viewer closes, so each test using this method also checks
    // that the connection was not kept for another request.
    auto all = client->read_until_close(10s);
    EXPECT_TRUE(all) << all.error() << " (the connection was kept open)";
    return all.value_or("");
  }
};

// `request` owns its bytes because most cases are put together at run time, while `status_line`
// views a literal. The prefix ends with the blank after the code, so the reason phrase is left
// open.
struct Refused {
  const char* name;
  std::string request;
  std::string_view status_line;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const Refused& c, std::ostream* out) {
  *out << c.name;
}

class UnusableTransferEncoding : public RequestFraming,
                                 public ::testing::WithParamInterface<Refused> {};

TEST_P(UnusableTransferEncoding, IsRefusedBeforeAnythingIsForwardedAndTheConnectionCloses) {
  std::string answer = answer_until_close(GetParam().request);
  EXPECT_TRUE(answer.starts_with(GetParam().status_line)) << answer;
  // A second status line would mean that the bytes after the refused head were answered as a
  // request of their own.
  EXPECT_EQ(count_status_lines(answer), 1u) << answer;
  // The message is evaluated only when the check fails, that is when there is at least one
  // request, so `front()` is never called on an empty list.
  EXPECT_TRUE(books.requests().empty()) << books.requests().front().target;
}

// The 501 is for a list that does end in chunked but has another coding before it; where chunked
// is missing, repeated or not last, the answer is 400. A Content-Length beside the unusable coding
// does not rescue the request, even though it gives the exact size of what follows. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Codings, UnusableTransferEncoding,
    ::testing::Values(
        Refused{"unknown_coding", chunked_post("xchunked", smuggled), "HTTP/1.1 400 "},
        Refused{"chunked_not_last", chunked_post("chunked, identity", smuggled), "HTTP/1.1 400 "},
        Refused{"chunked_twice", chunked_post("chunked, chunked", "0\r\n\r\n" + smuggled),
                "HTTP/1.1 400 "},
        Refused{"empty_value", chunked_post("", smuggled), "HTTP/1.1 400 "},
        Refused{"second_field_not_chunked",
                "POST /api/x HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: "
                "identity\r\n\r\n" +
                    smuggled,
                "HTTP/1.1 400 "},
        Refused{"not_chunked_with_a_length",
                "POST /api/x HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: gzip\r\nContent-Length: " +
                    std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
                "HTTP/1.1 400 "},
        Refused{"a_coding_before_chunked",
                chunked_post("gzip, chunked", "5\r\nhello\r\n0\r\n\r\n" + smuggled),
                "HTTP/1.1 501 "},
        Refused{
            "on_a_page_route",
            "POST /health HTTP/1.1\r\nHost: v\r\nTransfer-Encoding: xchunked\r\n\r\n" + smuggled,
            "HTTP/1.1 400 "}),
    [](const auto& info) { return std::string(info.param.name); });

struct Unreadable {
  const char* name;
  std::string request;
  bool then_shut = false;  // the client stops sending: the body ends early
};

void PrintTo(const Unreadable& c, std::ostream* out) {
  *out << c.name;
}

class UnreadableBody : public RequestFraming, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableBody, Gets400WithTheReasonAndIsNotForwarded) {
  // The hidden request follows every broken body, so a viewer that gave up on the body but went on
  // reading the connection would answer or forward it.
  std::string answer = answer_until_close(GetParam().request + smuggled, GetParam().then_shut);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << answer;
  // The blank line before the text pins the reason to the start of the answer's body.
  EXPECT_NE(answer.find("\r\n\r\nFailed to read the request body: "), std::string::npos) << answer;
  EXPECT_EQ(count_status_lines(answer), 1u) << answer;
  EXPECT_TRUE(books.requests().empty()) << books.requests().front().target;
}

// The wrapping size is 2^64 + 3: cut to 64 bits it would be 3, just the length of "abc", and the
// body would pass as well formed. In the case of data longer than its size, "lo" stands where the
// CRLF after three bytes is due. In the last case 3 bytes and the 39 of the hidden request arrive,
// 42 of the 100 declared, before the client stops sending.
INSTANTIATE_TEST_SUITE_P(
    Framing, UnreadableBody,
    ::testing::Values(
        Unreadable{"size_over_64_bits",
                   chunked_post("chunked", "ffffffffffffffffff\r\nab\r\n0\r\n\r\n")},
        Unreadable{"size_wrapping_64_bits",
                   chunked_post("chunked", "10000000000000003\r\nabc\r\n0\r\n\r\n")},
        Unreadable{"negative_size", chunked_post("chunked", "-5\r\nhello\r\n0\r\n\r\n")},
        Unreadable{"size_with_a_leading_blank",
                   chunked_post("chunked", " 5\r\nhello\r\n0\r\n\r\n")},
        Unreadable{"size_with_a_trailing_blank",
                   chunked_post("chunked", "5 \r\nhello\r\n0\r\n\r\n")},
        Unreadable{"size_line_ended_by_lf", chunked_post("chunked", "5\nhello\r\n0\r\n\r\n")},
        Unreadable{"data_longer_than_its_size", chunked_post("chunked", "3\r\nhello\r\n0\r\n\r\n")},
        Unreadable{"lf_inside_an_extension",
                   chunked_post("chunked", "5;a\nb\r\nhello\r\n0\r\n\r\n")},
        Unreadable{"content_length_in_a_trailer",
                   chunked_post("chunked", "5\r\nhello\r\n0\r\nContent-Length: 40\r\n\r\n")},
        Unreadable{"final_crlf_missing", chunked_post("chunked", "5\r\nhello\r\n0\r\n"), true},
        Unreadable{"length_not_reached",
                   "POST /api/x HTTP/1.1\r\nHost: v\r\nContent-Length: 100\r\n\r\nabc", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestFraming, ChunkedBodiesWithExtensionsAndTrailersAreForwardedWhole) {
  auto client = RawUnixClient::connect(viewer.socket_path().string());
  ASSERT_TRUE(client) << client.error();
  // Two chunks of 5 and 1 bytes make "hello!"; the extensions, with and without blanks around the
  // semicolon, must not end up in the body.
  ASSERT_TRUE(client->send(
      chunked_post("chunked", "5;name=\"v\"\r\nhello\r\n1 ; x\r\n!\r\n0\r\nX-Sum: 1\r\n\r\n")));
  auto answer = client->read_response();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 200);
  ASSERT_EQ(books.requests().size(), 1u);
  EXPECT_EQ(books.requests()[0].body, "hello!");
  // The trailer field is not passed on as a header of the forwarded request.
  EXPECT_FALSE(books.requests()[0].header("x-sum"));
}

// The client asks for keep-alive, yet the connection must close after the one answer, leaving the
// hidden request unanswered and not forwarded.
TEST_F(RequestFraming, ChunkedOnHttp10IsAnsweredThenTheConnectionCloses) {
  std::string answer = answer_until_close(
      "POST /api/x HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n0\r\n\r\n" +
      smuggled);
  EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 ")) << answer;
  EXPECT_EQ(count_status_lines(answer), 1u) << answer;
  ASSERT_EQ(books.requests().size(), 1u);
  EXPECT_EQ(books.requests()[0].body, "hello");
}

// The address space the viewer has mapped, in KiB.
std::size_t mapped_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // The 7 is the length of "VmSize:"; `stoul` skips the blanks before the number and stops at the
  // unit after it.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) return std::stoul(line.substr(7));
  return 0;
}

TEST_F(RequestFraming, ADeclaredLengthReservesNoMemoryUntilTheBytesArrive) {
  // Connections go round-robin to the workers and each worker serves its events in
  // order; a round of /health requests reaches every worker, which maps its own
  // allocator arena on its first connection.
  auto every_worker_answers = [&] {
    // `hardware_concurrency` may return 0 when the number is unknown; the added 2 still leaves
    // some requests to send.
    for (unsigned i = 0; i < 2 * std::thread::hardware_concurrency() + 2; ++i)
      ASSERT_EQ(support::get_once(viewer.socket_path().string(), "/health").status, 200);
  };
  // The arenas have to be mapped before the first measurement, or their size would be counted as
  // growth caused by the declared bodies.
  every_worker_answers();
  const std::size_t before = mapped_kib(viewer.pid());
  // Keeps all the connections open, each with 3 of its 10485760 bytes sent, until the second
  // measurement is done.
  std::vector<RawUnixClient> clients;
  for (int i = 0; i < 200; ++i) {
    auto client = RawUnixClient::connect(viewer.socket_path().string());
    ASSERT_TRUE(client) << client.error();
    ASSERT_TRUE(
        client->send("PUT /api/upload HTTP/1.1\r\nHost: v\r\nContent-Length: 10485760\r\n\r\nabc"));
    clients.push_back(std::move(*client));
  }
  every_worker_answers();  // by now each of the bodies has begun
  const std::size_t grown_kib = mapped_kib(viewer.pid()) - before;
  // Reserving every declared length would map 200 times 10240 KiB, about 2 million KiB; the limit
  // of 204800 KiB is a tenth of that, or 1 MiB for each connection.
  EXPECT_LT(grown_kib, 200u * 1024) << "200 declared 10 MiB bodies mapped " << grown_kib << " KiB";
}

}  // namespace
