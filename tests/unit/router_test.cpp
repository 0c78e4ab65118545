/*
 * Checks the application's real route table through the Router, at two depths. Router::find alone
 * shows which pattern a raw path selects and with which undecoded parameters; respond then runs
 * the full dispatch on a private io_context and yields a finished Response with status, headers
 * and body. The dispatch tests go through target_path first, so query strings are cut off before
 * the lookup. Each lookup case and each respond call builds its own Router and AppState, so
 * nothing carries over between cases.
 */
#include "src/server/router.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/text/url.hpp"
#include "src/routes.hpp"

namespace viewer {
namespace {

// The views point at string literals, which live as long as the program, so the stored cases may
// outlive the expression that creates them.
struct MatchCase {
  std::string_view path;
  std::string_view pattern;  // "" for no match
  std::vector<std::pair<std::string_view, std::string_view>> params;
};

class RouteMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RouteMatching, PicksTheMostSpecificPattern) {
  Router router(std::make_shared<AppState>(), route_table());
  const MatchCase& c = GetParam();
  RouteMatch match = router.find(c.path);
  if (c.pattern.empty()) {
    // The message reads match.route only if the check fails, and it fails only when route is not
    // null, so a passing case never dereferences the null pointer.
    EXPECT_EQ(match.route, nullptr) << match.route->pattern;
    return;
  }
  ASSERT_NE(match.route, nullptr);
  EXPECT_EQ(match.route->pattern, c.pattern);
  // Values are compared still encoded: "/book/a%2Fb" gives "a%2Fb". Decoding before the lookup
  // would turn it into two segments, and the path would no longer fit "/book/{name}".
  EXPECT_EQ(match.raw_params, RawParams(c.params.begin(), c.params.end()));
}

// Overlaps are the point of several cases. "/pdf/convert" fits "/pdf/{hash}" too, but the literal
// wins. "/book/x/page/notes/pdf" goes to the catch-all with "notes/pdf" as its path, so the table
// itself does not split off the pdf ending. A trailing slash counts: "/library/" is a route and
// "/library" is not.
INSTANTIATE_TEST_SUITE_P(
    Table, RouteMatching,
    ::testing::Values(
        MatchCase{"/health", "/health", {}}, MatchCase{"/Health", "", {}}, MatchCase{"/", "/", {}},
        MatchCase{"/library", "", {}}, MatchCase{"/library/", "/library/", {}},
        MatchCase{"/library/x", "/library/{ns}", {{"ns", "x"}}}, MatchCase{"/library/x/", "", {}},
        MatchCase{"/book/x", "/book/{name}", {{"name", "x"}}}, MatchCase{"/book/x/", "", {}},
        MatchCase{"/book/x/page/", "", {}},
        MatchCase{"/book/a%2Fb", "/book/{name}", {{"name", "a%2Fb"}}},
        MatchCase{"/book/x/page/a/b.md",
                  "/book/{name}/page/{*path}",
                  {{"name", "x"}, {"path", "a/b.md"}}},
        MatchCase{"/book/x/page/notes/pdf",
                  "/book/{name}/page/{*path}",
                  {{"name", "x"}, {"path", "notes/pdf"}}},
        MatchCase{"/book/x/pdf", "/book/{name}/pdf", {{"name", "x"}}},
        MatchCase{"/book/x/pdf/viewer", "/book/{name}/pdf/viewer", {{"name", "x"}}},
        MatchCase{"/pdf/convert", "/pdf/convert", {}},
        MatchCase{"/pdf/abc", "/pdf/{hash}", {{"hash", "abc"}}}, MatchCase{"/pdf/a/b", "", {}},
        MatchCase{"/api/", "", {}}, MatchCase{"/api/x/y", "/api/{*rest}", {{"rest", "x/y"}}},
        MatchCase{"/img/", "", {}},
        MatchCase{"/img/c/x.png", "/img/{*path}", {{"path", "c/x.png"}}},
        MatchCase{"/docs/", "", {}}, MatchCase{"//health", "", {}}));

// A target may be in absolute form, with scheme and host before the path. When nothing follows the
// host, the path is "/", never an empty string, which would match no route.
TEST(TargetPath, DropsQueryAndAuthority) {
  EXPECT_EQ(target_path("/health?x=1"), "/health");
  EXPECT_EQ(target_path("http://host/api/x?y"), "/api/x");
  EXPECT_EQ(target_path("http://host"), "/");
}

// A plus sign stays a plus, since the form rule that reads it as a space does not apply. An escape
// is replaced only if two hex digits follow: in "%zz%4" the first has none and the second only
// one, so both stay as written. Lower-case digits count, and the three bytes of the last case form
// one UTF-8 character.
TEST(PercentDecode, DecodesEscapesAndKeepsBrokenOnes) {
  EXPECT_EQ(arko::text::percent_decode("a%2Fb"), "a/b");
  EXPECT_EQ(arko::text::percent_decode("a%20b+c"), "a b+c");
  EXPECT_EQ(arko::text::percent_decode("100%"), "100%");
  EXPECT_EQ(arko::text::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(arko::text::percent_decode("%e2%9c%93"), "\xe2\x9c\x93");
}

Response respond(const std::string& method, const std::string& target) {
  boost::asio::io_context io;
  Router router(std::make_shared<AppState>(), route_table());
  Request request;
  request.method = method;
  request.target = target;
  // This only queues the coroutine. It captures request, router and target by reference, which is
  // sound because all three outlive io.run() below.
  auto future = boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<Response> {
        co_return co_await router.respond(request, router.find(target_path(target)));
      },
      boost::asio::use_future);
  // Must come before get(): nothing else drives the io_context, so waiting on the future first
  // would block forever. run() returns once no work is left, and get() then delivers the response
  // or rethrows an exception from the coroutine.
  io.run();
  return future.get();
}

// Collects every header of that name, so comparing with a one-element list catches a duplicate as
// well as a missing header. Names are compared exactly, hence the lower-case spelling in the
// callers.
std::vector<std::string> header_values(const Response& response, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& h : response.headers)
    if (h.name == name) values.push_back(h.value);
  return values;
}

// Expected as a single header with a comma-separated value, not as three separate ones.
constexpr std::string_view vary =
    "origin, access-control-request-method, access-control-request-headers";

struct MethodCase {
  std::string method, target;
  unsigned status;
  std::string allow;  // "" when absent
};

class MethodDispatch : public ::testing::TestWithParam<MethodCase> {};

// The CORS and vary headers are expected on every answer, including 404 and 405; without them a
// browser would hide the error from a script on another origin.
TEST_P(MethodDispatch, AnswersWithStatusAllowAndCors) {
  const MethodCase& c = GetParam();
  Response response = respond(c.method, c.target);
  EXPECT_EQ(response.status, c.status);
  auto allow = header_values(response, "allow");
  // An absent header is an empty list, which differs from a list holding one empty string.
  EXPECT_EQ(allow,
            c.allow.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.allow});
  EXPECT_EQ(header_values(response, "access-control-allow-origin"), std::vector<std::string>{"*"});
  EXPECT_EQ(header_values(response, "vary"), std::vector<std::string>{std::string(vary)});
}

// Allow names the methods of the matched route, and HEAD goes along with GET. OPTIONS gets 200
// everywhere, even for "/nowhere", where GET and PUT get 404. "/api/anything" has a route but
// shows no Allow header.
INSTANTIATE_TEST_SUITE_P(Table, MethodDispatch,
                         ::testing::Values(MethodCase{"POST", "/health", 405, "GET,HEAD"},
                                           MethodCase{"GET", "/rpc", 405, "POST"},
                                           MethodCase{"DELETE", "/docs", 405, "GET,HEAD"},
                                           MethodCase{"GET", "/nowhere", 404, ""},
                                           MethodCase{"PUT", "/nowhere", 404, ""},
                                           MethodCase{"GET", "/health?x=1", 200, ""},
                                           MethodCase{"HEAD", "/health", 200, ""},
                                           MethodCase{"OPTIONS", "/rpc", 200, "POST"},
                                           MethodCase{"OPTIONS", "/health", 200, "GET,HEAD"},
                                           MethodCase{"OPTIONS", "/api/anything", 200, ""},
                                           MethodCase{"OPTIONS", "/nowhere", 200, ""}));

// In CORS, "*" acts as a wildcard only for requests without credentials, which is why the absence
// of allow-credentials is checked along with the wildcards.
TEST(Preflight, CarriesTheWildcardHeadersAndNoBody) {
  Response response = respond("OPTIONS", "/api/x");
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(header_values(response, "access-control-allow-methods"), std::vector<std::string>{"*"});
  EXPECT_EQ(header_values(response, "access-control-allow-headers"), std::vector<std::string>{"*"});
  EXPECT_EQ(response.find_header("access-control-allow-credentials"), nullptr);
  EXPECT_EQ(response.find_header("access-control-max-age"), nullptr);
}

// The route is chosen on the raw path and the parameter decoded afterwards, so these get 400 and
// not 404. The byte FF never occurs in UTF-8, and C3 opens a two-byte sequence that ends too
// early.
TEST(PathParameters, InvalidUtf8IsRefusedWithTheParameterName) {
  struct Case {
    std::string target;
    std::string body;
  } cases[] = {
      {"/book/%FF", "Invalid URL: Invalid UTF-8 in `name`"},
      {"/img/a/%FF.png", "Invalid URL: Invalid UTF-8 in `path`"},
      {"/pdf/%C3", "Invalid URL: Invalid UTF-8 in `hash`"},
  };
  for (const auto& c : cases) {
    Response response = respond("GET", c.target);
    EXPECT_EQ(response.status, 400u) << c.target;
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(*response.find_header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(header_values(response, "access-control-allow-origin"),
              std::vector<std::string>{"*"});
  }
}

TEST(PathParameters, TheApiRouteTakesTheRequestUndecoded) {
  // Nothing listens on the state's socket: the request got as far as the forward.
  Response response = respond("GET", "/api/a%20b/%FF/c%2Fd?q=%2F&x=1+2");
  EXPECT_EQ(response.status, 502u);
  // Only the prefix is fixed, since the rest is the system's own wording. A 502 here also shows
  // that %FF passed without the UTF-8 check that gives 400 on other routes.
  EXPECT_TRUE(response.body.starts_with("Connection failed: ")) << response.body;
}

TEST(ServiceEndpoints, HealthIsCompactJsonWithSortedKeys) {
  Response response = respond("GET", "/health");
  EXPECT_EQ(response.body, R"({"service":"arko_books_viewer","status":"ok","version":"0.1.0"})");
  EXPECT_EQ(header_values(response, "content-type"), std::vector<std::string>{"application/json"});
  // The two raw literals join into one string with nothing between them, so the body is compared
  // byte for byte, key order included.
  EXPECT_EQ(
      respond("GET", "/.well-known/arkoservice.json").body,
      R"({"description":"Read-only public UI for browsing libraries, books, and search",)"
      R"("name":"arko_books_viewer","protocol":"openrpc","title":"Arko Books Viewer","version":"0.1.0"})");
}

}  // namespace
}  // namespace viewer
