// The forwarder and the /api/, /img/ and /pdf/ pass-through handlers, called directly
// against the scripted books server.

#include <gtest/gtest.h>

#include "src/proxy/pass_through_routes.hpp"
#include "src/proxy/proxy_request.hpp"
#include "tests/unit/gateway_fixture.hpp"

namespace viewer::testing {
namespace {

using support::ScriptedAnswer;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Keeps order, spelling and repeats, so comparing the list with an expected one also catches extra
// headers, a changed order and names that are not in lower case.
Headers headers_of(const Response& response) {
  Headers out;
  for (const auto& h : response.headers) out.emplace_back(h.name, h.value);
  return out;
}

// The input is decoded text, so a percent sign is data and turns into %25; passing an already
// encoded path would encode it twice. "?" and "#" must be encoded because they would otherwise end
// the path. Other text is encoded byte by byte: the two UTF-8 bytes of "é" give %C3%A9. The
// control characters need their explicit length 3, since the first one is NUL.
TEST(TargetEncoding, KeepsSlashesAndPathCharactersAndEncodesTheRest) {
  struct Case {
    std::string_view decoded;
    std::string_view target;
  } cases[] = {
      {"covers/x.png", "covers/x.png"},
      {"a b.png", "a%20b.png"},
      {"50%.png", "50%25.png"},
      {"a?w=1#top", "a%3Fw=1%23top"},
      {"caf\xC3\xA9.png", "caf%C3%A9.png"},
      {std::string_view("\x00\x1F\x7F", 3), "%00%1F%7F"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"a-b_c.d~e!$&'()*+,;=:@f", "a-b_c.d~e!$&'()*+,;=:@f"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_target_path(c.decoded), c.target) << c.decoded;
}

// An empty value is accepted. Tab is the one control character allowed; 0x7F is refused although
// it lies within ASCII, and so is any byte above it.
TEST(HeaderValueFilter, AcceptsTabAndVisibleAsciiOnly) {
  struct Case {
    std::string_view value;
    bool visible;
  } cases[] = {
      {"", true},       {"application/json; charset=utf-8", true},
      {"a\tb ~", true}, {"caf\xC3\xA9", false},
      {"a\x01", false}, {"a\x7F", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_visible_header_value(c.value), c.visible) << c.value;
}

// The function compares the segments as they stand and decodes nothing, so "%2e%2e" passes. A
// caller holding an encoded path has to decode it before asking. Empty segments, as in "a//b/",
// are no dot segments, and neither is one with a space after its dots.
TEST(DotSegments, AreSegmentsThatAreExactlyOneOrTwoDots) {
  struct Case {
    std::string_view path;
    bool dot;
  } cases[] = {
      {".", true},      {"..", true},        {"a/./b", true},  {"a/..", true},
      {"../a", true},   {"/api/../x", true}, {"a/.", true},    {"", false},
      {"a/b", false},   {"...", false},      {".a/b.", false}, {"a..b", false},
      {"a//b/", false}, {"%2e%2e", false},   {".%2E", false},  {"a/ ../b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_dot_segment(c.path), c.dot) << c.path;
}

class ProxyRequest : public GatewayTest {
 protected:
  // Calls the forwarder without a handler in front, so the target arrives exactly as given, with
  // no encoding and no check for dot segments.
  ProxyResult forward(std::string target, std::string body = {}) {
    return run(proxy_request(state->books_socket, "POST", target, "text/plain", std::move(body)));
  }
};

// The prefix tells how far a forward got: building the request, connecting, or exchanging
// messages. The raw space fails the first step. The server has to be stopped last, because the
// case before it needs a connection that opens and then closes without an answer.
TEST_F(ProxyRequest, EachFailingStepHasItsPrefix) {
  EXPECT_EQ(forward("/img/a b.png").error(), "Failed to build request: invalid uri character");
  books.push_answer(ScriptedAnswer::close_without_answer());
  EXPECT_EQ(forward("/api/x").error(),
            "Request failed: connection closed before message completed");
  stop_books();
  // Error 2 is ENOENT: the socket's path no longer exists once the server has stopped.
  EXPECT_EQ(forward("/api/x").error(), "Connection failed: No such file or directory (os error 2)");
}

// At this level even an unusual status is a success; the error branch is for forwards that brought
// back no usable answer. The request carries exactly two headers, and the length 7 is that of
// "payload".
TEST_F(ProxyRequest, HandsBackTheResponseAsItCame) {
  books.push_answer(ScriptedAnswer::with(418, {{"X-One", "1"}}, "teapot"));
  auto result = forward("/api/x", "payload");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, 418u);
  EXPECT_EQ(result->body, "teapot");
  auto seen = books.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers, (Headers{{"Content-Type", "text/plain"}, {"Content-Length", "7"}}));
}

class ApiProxy : public GatewayTest {};

TEST_F(ApiProxy, ForwardsMethodTargetContentTypeAndBodyOnly) {
  // The answer is queued before the call, since the server takes it when the request arrives.
  books.push_answer(ScriptedAnswer::with(201, {{"Location", "/api/import/7"}}, R"({"jobId":7})"));
  Response response =
      call(handle_api_proxy, request("POST", "/api/import?x=1", "application/json", R"({"a":1})"));

  auto seen = books.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/import?x=1");
  EXPECT_EQ(seen[0].body, R"({"a":1})");
  EXPECT_EQ(seen[0].headers,
            (Headers{{"Content-Type", "application/json"}, {"Content-Length", "7"}}));

  EXPECT_EQ(response.status, 201u);
  EXPECT_EQ(response.body, R"({"jobId":7})");
  // The answer came without a content type, so application/octet-stream is put in its place. The
  // length 11 is that of the body {"jobId":7}. Names come out in lower case, and the content type
  // stands first.
  EXPECT_EQ(headers_of(response), (Headers{{"content-type", "application/octet-stream"},
                                           {"location", "/api/import/7"},
                                           {"content-length", "11"}}));
}

// Setting a header replaces an earlier one of the same name, so of two Set-Cookie lines only "b=2"
// reaches the client. The content type comes first here too, though the server sent it second.
TEST_F(ApiProxy, PassesEveryHeaderKeepingTheLastOfARepeatedName) {
  books.push_answer(ScriptedAnswer::with(
      200, {{"Set-Cookie", "a=1"}, {"Content-Type", "application/json"}, {"Set-Cookie", "b=2"}},
      "{}"));
  Response response = call(handle_api_proxy, request("GET", "/api/x"));
  EXPECT_EQ(headers_of(response), (Headers{{"content-type", "application/json"},
                                           {"set-cookie", "b=2"},
                                           {"content-length", "2"}}));
}

// A content type that cannot be forwarded is left out and the request still goes through; it is
// not refused. The tab within a value survives unchanged.
TEST_F(ApiProxy, SendsTheContentTypeOnlyWhenItIsVisibleAscii) {
  struct Case {
    std::optional<std::string> sent;
    std::optional<std::string> forwarded;
  } cases[] = {
      {"text/plain;\tcharset=x", "text/plain;\tcharset=x"},
      {"text/caf\xC3\xA9", std::nullopt},
      {"text/\x01", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    call(handle_api_proxy, request("PUT", "/api/x", c.sent, "b"));
    EXPECT_EQ(books.requests().back().header("content-type"), c.forwarded);
  }
}

// The body's status decides before its bytes are looked at: the second request does hold
// "partial", yet nothing of it may reach the books server. Too large answers 413 and unreadable
// 400, the latter with the reader's own error text.
TEST_F(ApiProxy, BodiesOverTheLimitOrUnreadableAreRefusedAndNotForwarded) {
  Request too_large = request("POST", "/api/x", "application/json");
  too_large.body_status = BodyStatus::too_large;
  Response refused = call(handle_api_proxy, too_large);
  EXPECT_EQ(refused.status, 413u);
  EXPECT_EQ(refused.body, "Failed to buffer the request body: length limit exceeded");
  EXPECT_TRUE(books.requests().empty());

  Request broken = request("POST", "/api/x", "application/json", "partial");
  broken.body_status = BodyStatus::failed;
  broken.body_error = "bad chunk";
  Response unread = call(handle_api_proxy, broken);
  EXPECT_EQ(unread.status, 400u);
  EXPECT_EQ(unread.body, "Failed to read the request body: bad chunk");
  EXPECT_TRUE(books.requests().empty());
}

// The header is dropped whatever its case and however often it occurs, while its neighbour X-A
// passes.
TEST_F(ApiProxy, PassesNoDateOfTheBooksServer) {
  books.push_answer(ScriptedAnswer::with(
      200, {{"Date", "Mon, 01 Jan 2001 00:00:00 GMT"}, {"X-A", "1"}, {"date", "again"}}, "{}"));
  Response response = call(handle_api_proxy, request("GET", "/api/x"));
  EXPECT_EQ(headers_of(response), (Headers{{"content-type", "application/octet-stream"},
                                           {"x-a", "1"},
                                           {"content-length", "2"}}));
}

// The path is decoded once and then checked, so "..%2Frpc" is refused as "../rpc", whereas
// "%252e%252e" becomes the harmless text "%2e%2e" and passes. The query is not part of the check.
// An accepted target is sent on in its original bytes, not re-encoded from the decoded form, so
// "%2F" stays distinct from a slash.
TEST_F(ApiProxy, TargetsWithADotSegmentAreRefusedAndOthersGoAsSent) {
  struct Case {
    std::string target;
    bool refused;
  } cases[] = {
      {"/api/..%2Frpc", true},
      {"/api/%2e%2e/rpc", true},
      {"/api/%2E%2e/rpc", true},
      {"/api/.%2E/rpc", true},
      {"/api/x/../../img/y", true},
      {"/api/./x", true},
      {"/api/x/%2e", true},
      {"/api/x/..?q=1", true},
      {"http://host/api/../rpc", true},
      {"/api/a%20b/%FF/c%2Fd?q=%2F&x=1+2", false},
      {"/api/x?path=../../rpc", false},
      {"/api/.../a..b/.x/%2e%2e%2e", false},
      {"/api/%252e%252e/rpc", false},
      {"http://host/api/x/y", false},
  };
  for (const auto& c : cases) {
    // The server's list grows over all cases, so each case compares it with its length beforehand:
    // unchanged for a refusal, one more for a forward.
    std::size_t before = books.requests().size();
    Response response = call(handle_api_proxy, request("GET", c.target));
    if (c.refused) {
      EXPECT_EQ(response.status, 400u) << c.target;
      EXPECT_EQ(response.body, "Invalid URL: dot segment in path") << c.target;
      EXPECT_EQ(books.requests().size(), before) << c.target;
    } else {
      EXPECT_EQ(response.status, 200u) << c.target;
      ASSERT_EQ(books.requests().size(), before + 1) << c.target;
      EXPECT_EQ(books.requests().back().target, c.target);
    }
  }
}

// The answer to a HEAD names the length a GET would have. Here 1234 must survive beside an empty
// body; computing the length from the body would turn it into 0.
TEST_F(ApiProxy, HeadIsForwardedAsHead) {
  books.push_answer(ScriptedAnswer::with(200, {{"Content-Length", "1234"}}, ""));
  Response response = call(handle_api_proxy, request("HEAD", "/api/url-pdfs"));
  EXPECT_EQ(books.requests().at(0).method, "HEAD");
  EXPECT_EQ(response.status, 200u);
  EXPECT_EQ(*response.find_header("content-length"), "1234");
}

// The error answer has no header but its content type. Only the prefix of the body is compared, as
// the rest is the system's wording.
TEST_F(ApiProxy, FailuresAnswer502WithTheErrorText) {
  stop_books();
  Response response = call(handle_api_proxy, request("GET", "/api/url-pdfs"));
  EXPECT_EQ(response.status, 502u);
  EXPECT_EQ(headers_of(response), (Headers{{"content-type", "text/plain; charset=utf-8"}}));
  EXPECT_TRUE(response.body.starts_with("Connection failed: ")) << response.body;
}

class ImageAndPdfProxy : public GatewayTest {};

// The upstream target is built from the route parameter alone. The incoming target with its
// "?w=100" and the incoming method HEAD leave no trace: the books server sees a GET of the encoded
// path without any headers. A slash in the parameter stays a separator, so "a/b.png" is fetched as
// two segments.
TEST_F(ImageAndPdfProxy, FetchesTheEncodedPathWithAPlainGet) {
  struct Case {
    Handler handler;
    std::string_view param;
    std::string value;
    std::string target;
  } cases[] = {
      {handle_image_proxy, "path", "covers/x.png", "/img/covers/x.png"},
      {handle_image_proxy, "path", "a b.png", "/img/a%20b.png"},
      {handle_image_proxy, "path", "a/b.png", "/img/a/b.png"},
      {handle_image_proxy, "path", "q?x=1#f", "/img/q%3Fx=1%23f"},
      {handle_pdf_file_proxy, "hash", "abc123", "/pdf/abc123"},
      {handle_pdf_file_proxy, "hash", "a%b", "/pdf/a%25b"},
  };
  for (const auto& c : cases) {
    call(c.handler, request("HEAD", "/ignored?w=100"), {{c.param, c.value}});
    auto seen = books.requests().back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, c.target);
    EXPECT_TRUE(seen.headers.empty()) << c.target;
  }
}

TEST_F(ImageAndPdfProxy, PassOnlyTheirContentHeaders) {
  // The image handler passes the content type, the PDF handler the content disposition as well;
  // Cache-Control and ETag are dropped, and no content length is added. An empty content type is a
  // value and is kept, while one with bytes outside ASCII is replaced by the default just like a
  // missing one.
  struct Case {
    Handler handler;
    Headers upstream;
    Headers passed;
  } cases[] = {
      {handle_image_proxy,
       {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=60"}},
       {{"content-type", "image/png"}}},
      {handle_image_proxy, {{"Content-Type", ""}}, {{"content-type", ""}}},
      {handle_image_proxy,
       {{"Content-Type", "image/\xC3\xA9"}},
       {{"content-type", "application/octet-stream"}}},
      {handle_image_proxy, {}, {{"content-type", "application/octet-stream"}}},
      {handle_pdf_file_proxy,
       {{"Content-Type", "application/pdf"},
        {"Content-Disposition", "inline; filename=\"b.pdf\""},
        {"ETag", "1"}},
       {{"content-type", "application/pdf"},
        {"content-disposition", "inline; filename=\"b.pdf\""}}},
      {handle_pdf_file_proxy, {}, {{"content-type", "application/octet-stream"}}},
  };
  for (const auto& c : cases) {
    books.push_answer(ScriptedAnswer::with(404, c.upstream, "bytes"));
    // Both parameters are given so that one call serves either handler. The 404 and its body pass
    // through, because a status from the server is an answer and not a failed forward.
    Response response = call(c.handler, request("GET", "/x"), {{"path", "x"}, {"hash", "x"}});
    EXPECT_EQ(response.status, 404u);
    EXPECT_EQ(response.body, "bytes");
    EXPECT_EQ(headers_of(response), c.passed);
  }
}

// The parameters are already decoded and are checked as they are. Encoding would not help here,
// since it leaves dots and slashes unchanged and "../rpc" would go out as it came.
TEST_F(ImageAndPdfProxy, PathsWithADotSegmentAreRefused) {
  struct Case {
    Handler handler;
    std::string_view param;
    std::string value;
  } cases[] = {
      {handle_image_proxy, "path", "../../etc/passwd"},
      {handle_image_proxy, "path", "../rpc"},
      {handle_image_proxy, "path", "a/./b.png"},
      {handle_image_proxy, "path", "covers/.."},
      {handle_pdf_file_proxy, "hash", "../../rpc"},
      {handle_pdf_file_proxy, "hash", ".."},
      {handle_pdf_file_proxy, "hash", "."},
  };
  for (const auto& c : cases) {
    Response response = call(c.handler, request("GET", "/x"), {{c.param, c.value}});
    EXPECT_EQ(response.status, 400u) << c.value;
    EXPECT_EQ(response.body, "Invalid URL: dot segment in path") << c.value;
  }
  // No case may reach the server, so one look at the end covers them all.
  EXPECT_TRUE(books.requests().empty());
}

TEST_F(ImageAndPdfProxy, FailuresAnswer502WithTheErrorText) {
  for (Handler handler : {handle_image_proxy, handle_pdf_file_proxy}) {
    // Each call uses up one queued answer, so the loop queues a new one for each handler.
    books.push_answer(ScriptedAnswer::close_without_answer());
    Response response = call(handler, request("GET", "/x"), {{"path", "x"}, {"hash", "x"}});
    EXPECT_EQ(response.status, 502u);
    EXPECT_EQ(response.body, "Request failed: connection closed before message completed");
  }
}

// Every pass-through handler, with the parameters each reads.
struct PassThrough {
  std::string_view name;
  Handler handler;
};
constexpr PassThrough pass_throughs[] = {
    {"api", handle_api_proxy}, {"img", handle_image_proxy}, {"pdf", handle_pdf_file_proxy}};

class AnyPassThrough : public GatewayTest {
 protected:
  // The target serves the API handler, which reads no parameters, and the two parameters serve the
  // other handlers, so one request fits all three.
  Response call_each(const PassThrough& route) {
    return call(route.handler, request("GET", "/api/x"), {{"path", "x"}, {"hash", "x"}});
  }
};

// An answer that breaks off, or that is no answer a forward can pass on.
TEST_F(AnyPassThrough, AnUnusableAnswerIsAFailedForward) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string body;
  } cases[] = {
      {"short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-A: 1\r\n\r\nab",
       "Failed to read the books server's answer: partial message"},
      {"broken chunking", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n",
       "Failed to read the books server's answer: bad chunk"},
      {"chunked, closed early", "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
       "Failed to read the books server's answer: partial message"},
      {"status 000", "HTTP/1.1 000 None\r\nContent-Length: 2\r\n\r\nok",
       "Request failed: bad status"},
      {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n",
       "Request failed: unexpected 101 Switching Protocols"},
  };
  for (const auto& route : pass_throughs) {
    for (const auto& c : cases) {
      books.push_answer(ScriptedAnswer::raw_bytes(c.bytes));
      Response response = call_each(route);
      EXPECT_EQ(response.status, 502u) << route.name << ", " << c.name;
      EXPECT_EQ(response.body, c.body) << route.name << ", " << c.name;
      EXPECT_EQ(headers_of(response), (Headers{{"content-type", "text/plain; charset=utf-8"}}))
          << route.name << ", " << c.name;
    }
  }
}

// The 100 and 103 come before the final answer on the same connection and are skipped, headers
// included: the Link of the 103 must not turn up in the 404 that follows.
TEST_F(AnyPassThrough, InterimAnswersAreNotTheAnswer) {
  for (const auto& route : pass_throughs) {
    books.push_answer(ScriptedAnswer::raw_bytes(
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
        "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"));
    Response response = call_each(route);
    EXPECT_EQ(response.status, 404u) << route.name;
    EXPECT_EQ(response.body, "gone") << route.name;
    EXPECT_EQ(response.find_header("link"), nullptr) << route.name;
  }
}

}  // namespace
}  // namespace viewer::testing
