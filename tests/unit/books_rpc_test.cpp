// The books server's JSON-RPC client, against the scripted books server.

#include "src/handlers/books_rpc.hpp"

#include <gtest/gtest.h>

#include "core/json/json_writer.hpp"
#include "tests/unit/gateway_fixture.hpp"

namespace viewer::testing {
namespace {

using nlohmann::json;
using support::ScriptedAnswer;

// Calls the client directly, with no page handler in between, and turns its answers into values
// that can be compared.
class BooksRpc : public GatewayTest {
 protected:
  // The result as a value, which compares.
  std::expected<json, std::string> call_rpc(std::string_view method, json params) {
    auto answer = run(call_books_rpc(state, method, std::move(params)));
    if (!answer) return std::unexpected(std::move(answer.error()));
    // The result is a node of the document held by the answer, and the answer ends with this
    // function. Writing it out and parsing it again gives a value that stands on its own.
    return json::parse(arko::json::write_compact(answer->result));
  }
};

TEST_F(BooksRpc, PostsTheCompactSortedCallWithOnlyAContentType) {
  ASSERT_TRUE(call_rpc("books.getPages", {{"name", "b"}}));
  // Given as page, then book, but expected in the body as book, then page: the keys are sorted at
  // both levels.
  ASSERT_TRUE(call_rpc("books.getPage", {{"page", "p1"}, {"book", "b"}}));
  // Null params are sent as "params":null and not left out.
  ASSERT_TRUE(call_rpc("libraries.list", nullptr));
  auto seen = books.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/rpc");
  EXPECT_EQ(seen[0].body,
            R"({"id":1,"jsonrpc":"2.0","method":"books.getPages","params":{"name":"b"}})");
  EXPECT_EQ(seen[0].body.size(), 72u);
  // Compared as a whole list, so an additional header, such as Host, or another order would fail.
  // The 72 is the body size checked just above.
  std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "application/json"},
                                                           {"Content-Length", "72"}};
  EXPECT_EQ(seen[0].headers, headers);
  EXPECT_EQ(
      seen[1].body,
      R"({"id":1,"jsonrpc":"2.0","method":"books.getPage","params":{"book":"b","page":"p1"}})");
  EXPECT_EQ(seen[2].body, R"({"id":1,"jsonrpc":"2.0","method":"libraries.list","params":null})");
}

TEST_F(BooksRpc, ReadsTheAnswerWhateverItsStatus) {
  // The body alone decides the outcome. An "error" member makes the call fail even when it is null
  // and a result stands beside it, whereas a body that is no object, or has no "result", reads as
  // null. A 404 with a result succeeds, and a 204 fails only because its empty body is not JSON.
  struct Case {
    unsigned status;
    std::string body;
    std::expected<json, std::string> expected;
  } cases[] = {
      {200, R"({"jsonrpc":"2.0","id":1,"result":{"x":1}})", json{{"x", 1}}},
      {200, R"({"jsonrpc":"2.0","id":1})", nullptr},
      {200, "[1,2]", nullptr},
      {200, "42", nullptr},
      {200, "{\"result\":[\"a\"],\"id\":99}\n", json::array({"a"})},
      {404, R"({"result":"found anyway"})", "found anyway"},
      {200, R"({"result":5,"error":null})", std::unexpected("RPC error: null")},
      {200, R"({"result":5,"error":{"message":"m","code":1}})",
       std::unexpected(R"(RPC error: {"code":1,"message":"m"})")},
      {500, R"({"error":{"code":-32000,"message":"m"}})",
       std::unexpected(R"(RPC error: {"code":-32000,"message":"m"})")},
      {200, "",
       std::unexpected("Parse response failed: EOF while parsing a value at line 1 column 0")},
      {204, "",
       std::unexpected("Parse response failed: EOF while parsing a value at line 1 column 0")},
      {502, "<html>bad gateway</html>",
       std::unexpected("Parse response failed: expected value at line 1 column 1")},
      {200, "{} {}",
       std::unexpected("Parse response failed: trailing characters at line 1 column 4")},
  };
  for (const auto& c : cases) {
    // Queued before the call that is to receive it, one answer for each call.
    books.push_answer(ScriptedAnswer::json(c.body, c.status));
    EXPECT_EQ(call_rpc("m", {}), c.expected) << c.status << " " << c.body;
  }
}

TEST_F(BooksRpc, ABodyThatBreaksOffReadsAsEmpty) {
  // Promises 100 bytes and sends only the 10 of the broken-off object. The expected error speaks
  // of column 0, so the part that did arrive is dropped and not parsed.
  books.push_answer(
      ScriptedAnswer::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"result\":"));
  EXPECT_EQ(call_rpc("m", {}),
            std::unexpected(std::string(
                "Parse response failed: EOF while parsing a value at line 1 column 0")));
}

TEST_F(BooksRpc, EachFailingStepHasItsPrefix) {
  // The connection is accepted and then closed, so the failure belongs to the request step and not
  // to connecting.
  books.push_answer(ScriptedAnswer::close_without_answer());
  EXPECT_EQ(
      call_rpc("m", {}),
      std::unexpected(std::string("Request failed: connection closed before message completed")));
  // Has to come last, because from here on no server answers; the next call already fails at the
  // connecting step.
  stop_books();
  EXPECT_EQ(
      call_rpc("m", {}),
      std::unexpected(std::string("Connection failed: No such file or directory (os error 2)")));
}

}  // namespace
}  // namespace viewer::testing
