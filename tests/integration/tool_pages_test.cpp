// The library index redirect, the import page and the two fixed pages, through
// the real binary.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tests/support/fake_books_server.hpp"
#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_process.hpp"

namespace {

using support::FakeBooksServer;
using support::RawResponse;
using support::RawUnixClient;
using support::ViewerProcess;

// One viewer for the suite, its books server absent.
class ToolPagesWithoutBooks : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The path given as --socket lies in the viewer's
  // own home and nothing in this suite listens there, so the pages are fetched with no books
  // server to reach.
  static void SetUpTestSuite() {
    viewer = new ViewerProcess();
    viewer->start({"serve", "--socket", (viewer->home() / "no-books.sock").string()});
    ASSERT_TRUE(viewer->wait_for_socket()) << viewer->stderr_text();
  }
  static void TearDownTestSuite() {
    delete viewer;
    viewer = nullptr;
  }

  static RawResponse get(std::string_view target) {
    return support::get_once(viewer->socket_path().string(), target);
  }

  // One process serves all the tests of the suite, so a test must not leave it in a state that
  // another one would notice.
  static ViewerProcess* viewer;
};

ViewerProcess* ToolPagesWithoutBooks::viewer = nullptr;

TEST_F(ToolPagesWithoutBooks, LibraryIndexRedirectsToSearchKeepingTheQuery) {
  struct Case {
    std::string_view target;
    std::string_view location;
  };
  const Case cases[] = {
      {"/library/", "/search"},
      {"/library/?", "/search"},
      {"/library/?q=a%20b&ns=x", "/search?q=a%20b&ns=x"},
      {"/library/?q=a+b&q=%2F&&x", "/search?q=a+b&q=%2F&&x"},
      {"/library/??q=%zz", "/search??q=%zz"},
  };
  for (const auto& c : cases) {
    auto response = get(c.target);
    EXPECT_EQ(response.status, 307) << c.target;
    EXPECT_EQ(response.header("location"), std::string(c.location)) << c.target;
    EXPECT_EQ(response.body, "") << c.target;
  }
}

TEST_F(ToolPagesWithoutBooks, ImportPageOffersOnlyANewLibrary) {
  auto response = get("/import");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("content-type"), "text/html; charset=utf-8");
  const auto& page = response.body;
  // The search for options starts at the select tag, so the first one found has to be the entry
  // for a new library. Searching again from one character further on shows that no other option
  // follows.
  auto select = page.find("<select class=\"form-select\" id=\"namespace\" name=\"namespace\">");
  ASSERT_NE(select, std::string::npos) << page;
  auto first_option = page.find("<option", select);
  EXPECT_EQ(page.find("<option value=\"_new\">+ New namespace...</option>", select), first_option);
  EXPECT_EQ(page.find("<option", first_option + 1), std::string::npos);
  // The tag closes right after the id, without a style attribute, so the name field is visible: a
  // new library is the only choice here.
  EXPECT_NE(page.find("<div class=\"mb-3\" id=\"new-namespace-group\">"), std::string::npos);
}

TEST_F(ToolPagesWithoutBooks, FixedPagesAnswerTheSameBytesEveryTime) {
  struct Case {
    std::string_view target;
    std::string_view title;
  };
  const Case cases[] = {
      {"/docs", "<title>Documentation — Arko Books</title>"},
      {"/pdf/convert", "<title>Markdown to PDF - Arko Books</title>"},
  };
  for (const auto& c : cases) {
    auto first = get(c.target);
    auto second = get(c.target);
    EXPECT_EQ(first.status, 200) << c.target;
    EXPECT_EQ(first.header("content-type"), "text/html; charset=utf-8") << c.target;
    EXPECT_NE(first.body.find(c.title), std::string::npos) << c.target;
    // The status alone does not prove a good page, so the body is also searched for the text of a
    // template failure.
    EXPECT_EQ(first.body.find("Template error: "), std::string::npos) << c.target;
    EXPECT_EQ(second.status, 200) << c.target;
    EXPECT_EQ(second.body, first.body) << c.target;
  }
}

TEST(ImportPageWithBooks, OffersTheListedLibrariesThenANewOne) {
  support::ScratchDir scratch;
  FakeBooksServer books(scratch.path() / "books.sock");
  // The first library's name holds characters that HTML must escape, and the second has no
  // displayName.
  books.push_answer(support::ScriptedAnswer::json(R"({"jsonrpc":"2.0","id":1,"result":{"libraries":[
      {"name":"a","displayName":"A & <b>","bookCount":2},
      {"name":"b"}]}})"));
  ViewerProcess viewer;
  viewer.start({"serve", "--socket", books.socket_path().string()});
  ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();

  auto response = support::get_once(viewer.socket_path().string(), "/import");
  EXPECT_EQ(response.status, 200);
  const auto& page = response.body;
  // Each search starts where the previous one matched, so the order is checked along with the
  // text. If one option is missing, the position is npos and the later searches fail too. The
  // library without a displayName is offered with an empty label.
  auto a = page.find("<option value=\"a\">A &amp; &lt;b&gt;</option>");
  auto b = page.find("<option value=\"b\"></option>", a);
  auto fresh = page.find("<option value=\"_new\">+ New namespace...</option>", b);
  EXPECT_NE(a, std::string::npos) << page;
  EXPECT_NE(b, std::string::npos) << page;
  EXPECT_NE(fresh, std::string::npos) << page;
  // With libraries to choose from, the field for a new name starts hidden, the opposite of the
  // page without books.
  EXPECT_NE(page.find("id=\"new-namespace-group\" style=\"display: none;\""), std::string::npos);

  // Waiting first makes at(0) valid. An absent "params" would read as null and fail the last
  // check, so the viewer must send an empty object.
  ASSERT_TRUE(books.wait_for_requests(1));
  auto call = nlohmann::json::parse(books.requests().at(0).body);
  EXPECT_EQ(call["method"], "libraries.list");
  EXPECT_EQ(call["params"], nlohmann::json::object());
}

}  // namespace
