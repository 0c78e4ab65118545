// POST /rpc: the JSON body reading, rpc.discover answered locally, the forward of
// everything else, called directly against the scripted books server.

#include <gtest/gtest.h>

#include "core/json/json_writer.hpp"
#include "src/handlers/handlers.hpp"
#include "src/handlers/service_endpoints.hpp"
#include "tests/unit/gateway_fixture.hpp"

namespace viewer::testing {
namespace {

using nlohmann::json;
using support::ScriptedAnswer;

// The handler is called directly, without a router. The fixture's books member is the scripted
// server, which records each request that reaches it; an empty list therefore proves that an
// answer was made locally.
class RpcEndpoint : public GatewayTest {
 protected:
  // Leaving out the second argument sends application/json, whereas passing std::nullopt asks for
  // no content type at all, which differs from the empty string.
  Response post(std::string body, std::optional<std::string> content_type = "application/json") {
    return call(handle_rpc_proxy,
                request("POST", "/rpc", std::move(content_type), std::move(body)));
  }
};

// Accepted are application/json and application types with a +json suffix, in either case and with
// parameters such as a charset. Something has to stand before the suffix, so "application/+json"
// is refused, and "application/jsonx" shows that a matching start is not enough.
TEST_F(RpcEndpoint, TakesOnlyJsonMediaTypes) {
  struct Case {
    std::optional<std::string> content_type;
    bool accepted;
  } cases[] = {
      {"application/json", true},
      {"application/json; charset=utf-8", true},
      {"Application/JSON", true},
      {"application/vnd.api+json", true},
      {"application/JSON-seq", false},
      {"application/jsonx", false},
      {"application/+json", false},
      {"text/plain", false},
      {"text/json", false},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Discovery is answered without the books server, so the accepted cases need no scripted
    // answer and a 200 depends on the media type alone.
    Response response = post(R"({"method":"rpc.discover"})", c.content_type);
    if (c.accepted) {
      EXPECT_EQ(response.status, 200u) << *c.content_type;
    } else {
      EXPECT_EQ(response.status, 415u) << c.content_type.value_or("(none)");
      EXPECT_EQ(response.body, "Expected request with `Content-Type: application/json`");
      EXPECT_EQ(*response.find_header("content-type"), "text/plain; charset=utf-8");
    }
  }
  EXPECT_TRUE(books.requests().empty());
}

// Checks run in a fixed order: media type, then whether the body was read in full, then the JSON
// itself. All three kinds of refusal are plain text, not JSON-RPC error objects.
TEST_F(RpcEndpoint, RefusesBodiesItCannotReadAsJson) {
  Request too_large = request("POST", "/rpc", "application/json");
  too_large.body_status = BodyStatus::too_large;
  Request broken = request("POST", "/rpc", "application/json");
  broken.body_status = BodyStatus::failed;
  broken.body_error = "unexpected end of file";
  // Wrong in two ways at once: the expected 415 instead of 413 shows that the media type is judged
  // before the body's state.
  Request wrong_type_too_large = request("POST", "/rpc", "text/plain");
  wrong_type_too_large.body_status = BodyStatus::too_large;

  // The positions in the messages can be counted. {"a":1} takes seven characters and the space is
  // the eighth, so the stray x stands at column 9. Of the 128 nested arrays, the last opening
  // bracket, at column 128, is the one that exceeds the limit. An empty body ends at column 0.
  struct Case {
    Request request;
    unsigned status;
    std::string body;
  } cases[] = {
      {too_large, 413, "Failed to buffer the request body: length limit exceeded"},
      {broken, 400, "Failed to buffer the request body: unexpected end of file"},
      {wrong_type_too_large, 415, "Expected request with `Content-Type: application/json`"},
      {request("POST", "/rpc", "application/json", ""), 400,
       "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0"},
      {request("POST", "/rpc", "application/json", "{\"a\":1} x"), 400,
       "Failed to parse the request body as JSON: trailing characters at line 1 column 9"},
      {request("POST", "/rpc", "application/json", std::string(128, '[') + std::string(128, ']')),
       400,
       "Failed to parse the request body as JSON: recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& c : cases) {
    Response response = call(handle_rpc_proxy, c.request);
    EXPECT_EQ(response.status, c.status) << c.body;
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(*response.find_header("content-type"), "text/plain; charset=utf-8");
  }
  EXPECT_TRUE(books.requests().empty());
}

// The id comes back with whatever JSON type it had, be it number, string or object, and a missing
// one becomes null. Neither the params nor a missing jsonrpc member changes the answer.
TEST_F(RpcEndpoint, AnswersDiscoveryItselfWithTheRequestsId) {
  json spec = build_openrpc_spec();
  struct Case {
    std::string body;
    // In the third case the inner {1} builds a one-element array, so the value is {"x":[1]}, the
    // same as in the body.
    json id;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":5,"method":"rpc.discover"})", 5},
      {R"({"method":"rpc.discover","params":[1,2],"id":"abc"})", "abc"},
      {R"({"method":"rpc.discover","id":{"x":[1]}})", json{{"x", {1}}}},
      {R"({"method":"rpc.discover"})", nullptr},
  };
  for (const auto& c : cases) {
    Response response = post(c.body);
    EXPECT_EQ(response.status, 200u);
    EXPECT_EQ(*response.find_header("content-type"), "application/json");
    // Compared as written text rather than as parsed values, so key order and spacing count too.
    json expected = {{"id", c.id}, {"jsonrpc", "2.0"}, {"result", spec}};
    EXPECT_EQ(response.body, arko::json::write_compact(expected)) << c.body;
  }
  EXPECT_TRUE(books.requests().empty());
}

// The body is parsed and written again, not passed on as bytes. Keys come out sorted, outer
// whitespace goes, the last of two equal keys wins (a is 2), and 1e2 becomes 100.0. The method is
// compared exactly, so another case or a leading space means a forward. Batches and even a bare
// string are forwarded, since being valid JSON is enough.
TEST_F(RpcEndpoint, ForwardsEverythingElseWrittenAnew) {
  struct Case {
    std::string body;
    std::string forwarded;
  } cases[] = {
      {R"({"method":"search.query","params":{"query":"x"},"id":3,"jsonrpc":"2.0"})",
       R"({"id":3,"jsonrpc":"2.0","method":"search.query","params":{"query":"x"}})"},
      {R"({"method":"RPC.discover","id":1})", R"({"id":1,"method":"RPC.discover"})"},
      {R"({"method":" rpc.discover","id":1})", R"({"id":1,"method":" rpc.discover"})"},
      {R"({"method":7,"a":1,"a":2,"n":1e2})", R"({"a":2,"method":7,"n":100.0})"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"libraries.list"}])",
       R"([{"id":1,"jsonrpc":"2.0","method":"libraries.list"}])"},
      {"  \"just text\" \n", R"("just text")"},
  };
  for (const auto& c : cases) {
    // Queued before the call, as the server answers from its script. Its status of 500 must not
    // reach the client: a body that parses gives 200, rewritten with sorted keys like the request.
    books.push_answer(
        ScriptedAnswer::json(R"({"result":{"b":1,"a":2},  "jsonrpc":"2.0","id":3})", 500));
    Response response = post(c.body);
    // Requests pile up over the loop, so the last one belongs to this case.
    auto seen = books.requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/rpc");
    EXPECT_EQ(seen.body, c.forwarded);
    EXPECT_EQ(seen.header("content-type"), "application/json");
    EXPECT_EQ(response.status, 200u);
    EXPECT_EQ(response.body, R"({"id":3,"jsonrpc":"2.0","result":{"a":2,"b":1}})");
  }
}

// Transport and parse failures still give status 200, with the error inside the JSON-RPC object.
// The id is copied from a single request; a batch is an array without an id of its own, so it gets
// null.
TEST_F(RpcEndpoint, FailuresBecomeErrorObjectsWithTheRequestsId) {
  struct Case {
    // Cases without an answer have to stay last: nothing in the loop starts the server again once
    // it is stopped.
    std::optional<ScriptedAnswer> answer;  // none: the books server is stopped
    std::string body;
    // Holds JSON text, not the bare value, so a string id carries its quotes. It is compared with
    // the raw end of the body.
    std::string id;
    std::string message_start;
  } cases[] = {
      {ScriptedAnswer::with(404, {{"Content-Type", "text/html"}}, "<html>not found</html>"),
       R"({"method":"m","id":7})", "7", "Failed to parse server response"},
      {ScriptedAnswer::json(""), R"({"method":"m","id":"s"})", "\"s\"",
       "Failed to parse server response"},
      {ScriptedAnswer::close_without_answer(), R"({"method":"m","id":1})", "1",
       "Request failed: connection closed before message completed"},
      {std::nullopt, R"({"jsonrpc":"2.0","method":"m","id":7})", "7", "Connection failed: "},
      {std::nullopt, R"([{"jsonrpc":"2.0","id":1,"method":"libraries.list"}])", "null",
       "Connection failed: "},
  };
  for (const auto& c : cases) {
    if (c.answer)
      books.push_answer(*c.answer);
    else
      stop_books();
    Response response = post(c.body);
    EXPECT_EQ(response.status, 200u);
    // With exceptions turned off, broken JSON gives a discarded value, which the next line can
    // report together with the body.
    auto value = json::parse(response.body, nullptr, false);
    ASSERT_FALSE(value.is_discarded()) << response.body;
    // This check and the one on the ending fix the text around the message, including the code and
    // the key order. The message is checked only by its start, as its remainder depends on the
    // parser or the system.
    EXPECT_EQ(response.body.find(R"({"error":{"code":-32000,"message":")"), 0u) << response.body;
    EXPECT_TRUE(value["error"]["message"].get<std::string>().starts_with(c.message_start))
        << response.body;
    EXPECT_TRUE(response.body.ends_with(R"("},"id":)" + c.id + R"(,"jsonrpc":"2.0"})"))
        << response.body;
  }
}

}  // namespace
}  // namespace viewer::testing
