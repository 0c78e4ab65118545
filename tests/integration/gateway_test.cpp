// The pass-through routes and /rpc through the real binary, against the scripted
// books server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/fake_books_server.hpp"
#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_process.hpp"
#include "tests/support/viewer_with_books.hpp"

namespace {

using namespace std::chrono_literals;
using support::count_lines_starting;
using support::RawResponse;
using support::RawUnixClient;
using support::ScriptedAnswer;

// Exactly 10 × 1024 × 1024 bytes. The limit is inclusive: a body of this size must pass and one
// byte more must get 413.
constexpr std::size_t api_limit = 10'485'760;
// 2 × 1024 × 1024 bytes, inclusive in the same way. It is lower than the pass-through limit, so
// the two routes need separate tests.
constexpr std::size_t rpc_limit = 2'097'152;

// The length is taken from the body itself, so the declared and the sent size agree even for
// bodies at the limit. There is no Connection: close, so the answer has to be read by its own
// framing and not up to the end of the stream.
std::string post(std::string_view target, std::string_view content_type, std::string_view body) {
  return std::string("POST ") + std::string(target) +
         " HTTP/1.1\r\nHost: v\r\nContent-Type: " + std::string(content_type) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// A JSON-RPC call padded to exactly `size` bytes.
std::string rpc_call_of_size(std::size_t size) {
  // The members are already in alphabetical order and without spaces. The viewer rewrites calls
  // into that form, so this one comes out with its length unchanged and the size check on the
  // books server's side can be exact.
  std::string call = R"({"id":1,"method":"m","pad":""})";
  // The padding goes between the two quotes of "pad". The bare call is 30 bytes, so a size of
  // 2,097,152 inserts 2,097,122 times 'x' at offset 28. A size below 30 would wrap around in the
  // unsigned subtraction.
  call.insert(call.size() - 2, size - call.size(), 'x');
  return call;
}

// GoogleTest builds a fresh fixture for each test, and the tests rely on it: they count the
// recorded requests and accepted connections from zero.
class Gateway : public support::ViewerWithBooks {
 protected:
  RawUnixClient connect() {
    auto client = RawUnixClient::connect(viewer.socket_path().string());
    EXPECT_TRUE(client) << client.error();
    return std::move(*client);
  }

  // Uses a new connection for each call and drops it on return. Pass false for with_body on HEAD
  // requests, whose answer states a content length but carries no body bytes to wait for.
  RawResponse exchange(std::string_view bytes, bool with_body = true) {
    RawUnixClient client = connect();
    (void)client.send(bytes, 20s);  // the viewer may refuse a body before it is all sent
    // Read even when the send failed: a 413 may be waiting although the viewer stopped taking the
    // body.
    auto response = client.read_response(20s, with_body);
    EXPECT_TRUE(response) << response.error();
    // ASSERT macros cannot be used in a function that returns a value. After a failed read the
    // caller gets an empty response, and its own checks then fail too.
    return response.value_or(RawResponse{});
  }

  // The extra headers must be whole lines, each with its own CRLF, as in "Range: bytes=0-1\r\n".
  // The blank line that ends the head is added straight after them.
  RawResponse get(std::string_view target, std::string_view extra_headers = "") {
    return exchange("GET " + std::string(target) + " HTTP/1.1\r\nHost: v\r\n" +
                    std::string(extra_headers) + "\r\n");
  }
};

TEST_F(Gateway, ApiBodiesUpToTenMebibytesAreForwardedWholeAndLargerOnesRefused) {
  // The accepted body goes first, so that the count of one taken here can show afterwards that the
  // refused body added nothing.
  RawResponse whole =
      exchange(post("/api/upload", "application/octet-stream", std::string(api_limit, 'a')));
  EXPECT_EQ(whole.status, 200);
  auto seen = books.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body.size(), api_limit);

  RawResponse refused =
      exchange(post("/api/upload", "application/octet-stream", std::string(api_limit + 1, 'a')));
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body, "Failed to buffer the request body: length limit exceeded");
  // Still the one request from before: the oversized upload was not passed on, not even cut short.
  EXPECT_EQ(books.requests().size(), 1u);
}

TEST_F(Gateway, RpcBodiesUpToTwoMebibytesAreReadAndLargerOnesRefused) {
  RawResponse read = exchange(post("/rpc", "application/json", rpc_call_of_size(rpc_limit)));
  EXPECT_EQ(read.status, 200);
  ASSERT_EQ(books.requests().size(), 1u);
  // Shows that the limit applies to the body as received and that the rewritten call lost no
  // padding.
  EXPECT_EQ(books.requests()[0].body.size(), rpc_limit);

  RawResponse refused = exchange(post("/rpc", "application/json", rpc_call_of_size(rpc_limit + 1)));
  // A body over the limit is refused in plain HTTP with a text message, not with a JSON-RPC error
  // object, since the call was not read whole.
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body, "Failed to buffer the request body: length limit exceeded");
  EXPECT_EQ(books.requests().size(), 1u);
}

TEST_F(Gateway, DiscoveryIsAnsweredByTheViewerItself) {
  RawResponse response = exchange(
      post("/rpc", "application/json", R"({"jsonrpc":"2.0","id":5,"method":"rpc.discover"})"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("content-type"), "application/json");
  auto answer = nlohmann::json::parse(response.body);
  EXPECT_EQ(answer["id"], 5);
  EXPECT_EQ(answer["result"]["openrpc"], "1.3.2");
  EXPECT_EQ(answer["result"]["servers"][0]["url"],
            "unix://" + viewer.home().string() + "/arko/var/sockets/arko_books_viewer.sock");
  // Parsing loses the order of members, so the raw text is checked as well: the keys come out
  // sorted and without spaces.
  EXPECT_TRUE(response.body.starts_with(R"({"id":5,"jsonrpc":"2.0","result":{"info":)"))
      << response.body;
  // Counts connections, not requests, so even an unused connection to the books server would fail
  // the test.
  EXPECT_EQ(books.connections_accepted(), 0u);
}

TEST_F(Gateway, RpcCallsReachTheBooksServerNormalisedAndComeBackSo) {
  // The answer has spaces, unsorted keys and status 500. It must be queued before the call is
  // sent, or the call would meet the default answer.
  books.push_answer(
      ScriptedAnswer::json(R"({ "result": {"z":1, "a":[1e2]}, "id":3, "jsonrpc":"2.0" })", 500));
  RawResponse response =
      exchange(post("/rpc", "application/json; charset=utf-8",
                    R"({"method":"search.query","params":{"query":"x"},"id":3,"jsonrpc":"2.0"})"));
  auto seen = books.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The call went in with method first and comes out as id, jsonrpc, method, params.
  EXPECT_EQ(seen[0].body,
            R"({"id":3,"jsonrpc":"2.0","method":"search.query","params":{"query":"x"}})");
  EXPECT_FALSE(seen[0].header("host"));
  // The books server's 500 is not passed on: its body is a valid JSON-RPC answer, so the client
  // gets 200.
  EXPECT_EQ(response.status, 200);
  // The number 1e2 comes back as 100.0 and not as 100: it stays a floating-point value through
  // parsing and writing.
  EXPECT_EQ(response.body, R"({"id":3,"jsonrpc":"2.0","result":{"a":[100.0],"z":1}})");
}

TEST_F(Gateway, OnlyTheContentTypeOfABrowserRequestReachesTheBooksServer) {
  // Two cookies under one name show what happens to repeated headers. The answer names no content
  // type, which brings out the fallback checked below.
  books.push_answer(
      ScriptedAnswer::with(200, {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}, "{}"));
  RawResponse response =
      get("/api/ai-summary?book=b",
          "Authorization: Bearer t\r\nCookie: c=1\r\nAccept: */*\r\nRange: bytes=0-1\r\n"
          "Content-Type: application/json\r\n");
  auto seen = books.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/ai-summary?book=b");
  std::vector<std::pair<std::string, std::string>> only{{"Content-Type", "application/json"}};
  // Comparing the whole list catches not just the browser's other headers but also one the viewer
  // might add itself.
  EXPECT_EQ(seen[0].headers, only);

  EXPECT_EQ(count_lines_starting(response.head, "set-cookie: "), 1u) << response.head;
  // Of two headers with the same name the last one wins; they are neither joined nor both sent.
  EXPECT_EQ(response.header("set-cookie"), "b=2");
  EXPECT_EQ(response.header("content-type"), "application/octet-stream");
  EXPECT_EQ(response.header("access-control-allow-origin"), "*");
  EXPECT_EQ(response.body, "{}");
}

TEST_F(Gateway, ImagesAndPdfsAreFetchedByTheirDecodedPathOnly) {
  struct Case {
    std::string request_target;
    std::string upstream_target;
  } cases[] = {
      {"/img/covers/x.png?w=100", "/img/covers/x.png"},
      {"/img/a%2Fb.png", "/img/a/b.png"},
      {"/img/a%20b.png", "/img/a%20b.png"},
      {"/img/a%3Fb%23c", "/img/a%3Fb%23c"},
      {"/pdf/abc123?download=1", "/pdf/abc123"},
  };
  for (const auto& c : cases) {
    // Queued anew for each case. The PDF case gets image/png too, so the check below shows that
    // the type comes from the books server and not from the route.
    books.push_answer(ScriptedAnswer::with(
        200, {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=9"}}, "png"));
    RawResponse response = get(c.request_target);
    // The recorded requests pile up over the loop, so the last one belongs to this case.
    EXPECT_EQ(books.requests().back().target, c.upstream_target);
    EXPECT_EQ(response.status, 200) << c.request_target;
    EXPECT_EQ(response.header("content-type"), "image/png");
    EXPECT_FALSE(response.header("cache-control")) << c.request_target;
    EXPECT_EQ(response.body, "png");
  }
}

TEST_F(Gateway, TargetsThatWouldLeaveTheirPrefixAreRefused) {
  // The check works on the decoded path: "..%2F..%2Frpc" counts as "../../rpc", and "%2e%2e" and
  // ".%2E" count as "..". A single dot is refused as well, and so is an absolute URL whose path
  // holds a dot segment.
  const char* targets[] = {
      "/img/..%2F..%2Fetc%2Fpasswd",
      "/img/../rpc",
      "/pdf/..%2F..%2Frpc",
      "/api/..%2Frpc",
      "/api/%2e%2e/rpc",
      "/api/x/../../img/y",
      "/api/.%2E/rpc",
      "http://v/api/../rpc",
      "/pdf/%2E",
  };
  for (const char* target : targets) {
    RawResponse response = get(target);
    EXPECT_EQ(response.status, 400) << target;
    EXPECT_EQ(response.body, "Invalid URL: dot segment in path") << target;
    // Refusals carry the CORS header too, so that a script on another origin can read the message.
    EXPECT_EQ(response.header("access-control-allow-origin"), "*") << target;
  }
  // One check after the loop covers all the targets: none of them opened a connection.
  EXPECT_EQ(books.connections_accepted(), 0u);
}

TEST_F(Gateway, ApiTargetsGoAsReceivedWhateverTheirBytesDecodeTo) {
  // Unlike image and PDF paths, these are not decoded and rebuilt. %2F stays escaped, %FF passes
  // although it is not valid UTF-8 on its own, and the plus sign in the query is left alone.
  RawResponse response = get("/api/a%20b/%FF/c%2Fd?q=%2F&x=1+2");
  EXPECT_EQ(response.status, 200) << response.body;
  ASSERT_EQ(books.requests().size(), 1u);
  EXPECT_EQ(books.requests()[0].target, "/api/a%20b/%FF/c%2Fd?q=%2F&x=1+2");
}

TEST_F(Gateway, AnswersTheBooksServerBrokeOffOrNeverGaveAre502s) {
  // Two kinds of failure are told apart: a broken body is "Failed to read the books server's
  // answer", an unusable head is "Request failed". In the first case 2 of 10 promised bytes
  // arrive.
  struct Case {
    std::string target;
    std::string bytes;
    std::string body;
  } cases[] = {
      {"/api/x", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab",
       "Failed to read the books server's answer: partial message"},
      {"/img/x.png", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       "Failed to read the books server's answer: bad chunk"},
      {"/pdf/abc",
       "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 9\r\n\r\n%PDF",
       "Failed to read the books server's answer: partial message"},
      {"/api/x", "HTTP/1.1 000 None\r\nContent-Length: 2\r\n\r\nok", "Request failed: bad status"},
      {"/api/x", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n",
       "Request failed: unexpected 101 Switching Protocols"},
  };
  for (const auto& c : cases) {
    books.push_answer(ScriptedAnswer::raw_bytes(c.bytes));
    RawResponse response = get(c.target);
    // The books server had already said 200 in some cases. A 502 is still possible only because
    // the viewer does not send its own status line before it has the whole body.
    EXPECT_EQ(response.status, 502) << c.bytes;
    // The error is text even in the PDF case, where the broken answer had already given a content
    // type.
    EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8") << c.bytes;
    EXPECT_EQ(response.body, c.body);
  }
}

TEST_F(Gateway, AnInterimAnswerIsNotPassedOnAndOneDateGoesOut) {
  // The interim 100 and the final 200 come as one run of bytes, so the viewer has to skip the
  // first head and go on reading.
  books.push_answer(ScriptedAnswer::raw_bytes(
      "HTTP/1.1 100 Continue\r\n\r\n"
      "HTTP/1.1 200 OK\r\nDate: Mon, 01 Jan 2001 00:00:00 GMT\r\nContent-Length: 2\r\n\r\nok"));
  RawUnixClient client = connect();
  ASSERT_TRUE(
      client.send("GET /api/x HTTP/1.1\r\nHost: v\r\n\r\nGET /health HTTP/1.1\r\nHost: v\r\n\r\n"));
  // Had the interim answer been passed on, it would be taken for one of these two and the checks
  // on /health below would fail.
  auto responses = client.read_responses(2);
  ASSERT_TRUE(responses) << responses.error();
  const RawResponse& answer = (*responses)[0];
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "ok");
  EXPECT_EQ(count_lines_starting(answer.head, "date: "), 1u) << answer.head;
  // The date that remains is the viewer's own, not the one scripted for 2001.
  EXPECT_EQ(answer.head.find("2001"), std::string::npos) << answer.head;
  EXPECT_EQ((*responses)[1].status, 200);
  EXPECT_TRUE((*responses)[1].body.starts_with(R"({"service")")) << (*responses)[1].body;
}

TEST_F(Gateway, HeadOfAnImageFetchesItWithGet) {
  books.push_answer(ScriptedAnswer::with(200, {{"Content-Type", "image/png"}}, "12345"));
  // Without false the reader would wait for five body bytes that a HEAD answer does not send.
  RawResponse response = exchange("HEAD /img/x.png HTTP/1.1\r\nHost: v\r\n\r\n", false);
  EXPECT_EQ(books.requests().at(0).method, "GET");
  EXPECT_EQ(response.status, 200);
  // The length of "12345": the image was fetched and measured, then its bytes were left out.
  EXPECT_EQ(response.header("content-length"), "5");
}

TEST_F(Gateway, PreflightsNeverReachTheBooksServer) {
  RawResponse response = exchange("OPTIONS /api/anything HTTP/1.1\r\nHost: v\r\n\r\n");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(books.connections_accepted(), 0u);
}

TEST_F(Gateway, AStoppedBooksServerGives502AndRpcErrorObjects) {
  support::ViewerProcess lonely;
  // The --socket option names the books server's socket, not the viewer's own. Nothing creates
  // this file, so connecting fails with error 2, "No such file or directory". The fixture's viewer
  // cannot be used, as its books server is running.
  lonely.start({"serve", "--socket", (lonely.home() / "nobody.sock").string()});
  ASSERT_TRUE(lonely.wait_for_socket());
  auto client = RawUnixClient::connect(lonely.socket_path().string());
  ASSERT_TRUE(client);
  ASSERT_TRUE(
      client->send("GET /api/url-pdfs HTTP/1.1\r\nHost: v\r\n\r\n" +
                   post("/rpc", "application/json", R"({"jsonrpc":"2.0","method":"m","id":7})")));
  auto responses = client->read_responses(2);
  ASSERT_TRUE(responses) << responses.error();
  EXPECT_EQ((*responses)[0].status, 502);
  EXPECT_EQ((*responses)[0].header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ((*responses)[0].body, "Connection failed: No such file or directory (os error 2)");
  // Over /rpc the same failure is a successful HTTP answer with an error object, which keeps the
  // caller's id 7.
  EXPECT_EQ((*responses)[1].status, 200);
  // The delimiter j is needed because the text contains a closing parenthesis followed by a quote,
  // which would end a plain raw string.
  EXPECT_EQ(
      (*responses)[1].body,
      R"j({"error":{"code":-32000,"message":"Connection failed: No such file or directory (os error 2)"},)j"
      R"j("id":7,"jsonrpc":"2.0"})j");
}

TEST_F(Gateway, AClientThatLeavesAbandonsTheCallAtOnce) {
  books.set_default_answer(ScriptedAnswer::hold_until_client_leaves());
  std::string requests[] = {
      "GET /api/slow HTTP/1.1\r\nHost: v\r\n\r\n",
      "GET /img/slow.png HTTP/1.1\r\nHost: v\r\n\r\n",
      "GET /pdf/slow HTTP/1.1\r\nHost: v\r\n\r\n",
      post("/rpc", "application/json", R"({"method":"m","id":1})"),
  };
  // The server's counters run on through the loop, so the number waited for grows by one with each
  // request.
  std::size_t expected = 0;
  for (const auto& bytes : requests) {
    ++expected;
    {
      RawUnixClient client = connect();
      ASSERT_TRUE(client.send(bytes));
      // The client may leave only once its call has arrived. If it left sooner, there might be no
      // upstream call to abandon.
      ASSERT_TRUE(books.wait_for_requests(expected)) << bytes;
    }  // the client goes away without waiting for the answer
    EXPECT_TRUE(books.wait_for_closed_connections(expected)) << bytes;
  }
  // Equal counts mean that each call used one connection and that none was tried again after being
  // abandoned.
  EXPECT_EQ(books.connections_accepted(), expected);
  EXPECT_EQ(books.requests().size(), expected);

  // Nothing was left behind: the viewer still answers.
  books.set_default_answer(ScriptedAnswer::json(R"({"result":1})"));
  EXPECT_EQ(get("/api/ok").status, 200);
}

}  // namespace
