// The forwarder and the /api/, /img/ and /pdf/ pass-through handlers, called directly
// against the scripted books server.

#include <gtest/gtest.h>

#include "src/handlers/handlers.hpp"
#include "src/proxy/proxy_request.hpp"
#include "tests/unit/gateway_fixture.hpp"

namespace viewer::testing {
namespace {

using support::ScriptedAnswer;
using Headers = std::vector<std::pair<std::string, std::string>>;

Headers headers_of(const Response& response) {
  Headers out;
  for (const auto& h : response.headers) out.emplace_back(h.name, h.value);
  return out;
}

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

class ProxyRequest : public GatewayTest {
 protected:
  ProxyResult forward(std::string target, std::string body = {}) {
    return run(proxy_request(state->books_socket, "POST", target, "text/plain", std::move(body)));
  }
};

TEST_F(ProxyRequest, EachFailingStepHasItsPrefix) {
  EXPECT_EQ(forward("/img/a b.png").error(), "Failed to build request: invalid uri character");
  books.push_answer(ScriptedAnswer::close_without_answer());
  EXPECT_EQ(forward("/api/x").error(),
            "Request failed: connection closed before message completed");
  stop_books();
  EXPECT_EQ(forward("/api/x").error(), "Connection failed: No such file or directory (os error 2)");
}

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
  EXPECT_EQ(headers_of(response), (Headers{{"content-type", "application/octet-stream"},
                                           {"location", "/api/import/7"},
                                           {"content-length", "11"}}));
}

TEST_F(ApiProxy, PassesEveryHeaderKeepingTheLastOfARepeatedName) {
  books.push_answer(ScriptedAnswer::with(
      200, {{"Set-Cookie", "a=1"}, {"Content-Type", "application/json"}, {"Set-Cookie", "b=2"}},
      "{}"));
  Response response = call(handle_api_proxy, request("GET", "/api/x"));
  EXPECT_EQ(headers_of(response), (Headers{{"content-type", "application/json"},
                                           {"set-cookie", "b=2"},
                                           {"content-length", "2"}}));
}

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

TEST_F(ApiProxy, AnAnswerWhoseBodyBreaksOffKeepsStatusAndHeaders) {
  books.push_answer(ScriptedAnswer::raw_bytes(
      "HTTP/1.1 201 Created\r\nX-Job: 7\r\nContent-Length: 10\r\n\r\nabc"));
  Response response = call(handle_api_proxy, request("GET", "/api/x"));
  EXPECT_EQ(response.status, 201u);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(headers_of(response), (Headers{{"content-type", "application/octet-stream"},
                                           {"x-job", "7"},
                                           {"content-length", "10"}}));
}

TEST_F(ApiProxy, HeadIsForwardedAsHead) {
  books.push_answer(ScriptedAnswer::with(200, {{"Content-Length", "1234"}}, ""));
  Response response = call(handle_api_proxy, request("HEAD", "/api/url-pdfs"));
  EXPECT_EQ(books.requests().at(0).method, "HEAD");
  EXPECT_EQ(response.status, 200u);
  EXPECT_EQ(*response.find_header("content-length"), "1234");
}

TEST_F(ApiProxy, FailuresAnswer502WithTheErrorText) {
  stop_books();
  Response response = call(handle_api_proxy, request("GET", "/api/url-pdfs"));
  EXPECT_EQ(response.status, 502u);
  EXPECT_EQ(headers_of(response), (Headers{{"content-type", "text/plain; charset=utf-8"}}));
  EXPECT_TRUE(response.body.starts_with("Connection failed: ")) << response.body;
}

class ImageAndPdfProxy : public GatewayTest {};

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
    Response response = call(c.handler, request("GET", "/x"), {{"path", "x"}, {"hash", "x"}});
    EXPECT_EQ(response.status, 404u);
    EXPECT_EQ(response.body, "bytes");
    EXPECT_EQ(headers_of(response), c.passed);
  }
}

TEST_F(ImageAndPdfProxy, FailuresAnswer502WithTheErrorText) {
  for (Handler handler : {handle_image_proxy, handle_pdf_file_proxy}) {
    books.push_answer(ScriptedAnswer::close_without_answer());
    Response response = call(handler, request("GET", "/x"), {{"path", "x"}, {"hash", "x"}});
    EXPECT_EQ(response.status, 502u);
    EXPECT_EQ(response.body, "Request failed: connection closed before message completed");
  }
}

}  // namespace
}  // namespace viewer::testing
