/*
 * These tests change HOME and USERPROFILE and check the socket paths and server URL derived from
 * them. Environment saves both variables before each test and restores them afterwards. The path
 * table runs each setting through two separate rules, one for the viewer's base directory and one
 * for the books server's home. Since the environment belongs to the whole process, tests using it
 * must not run on parallel threads.
 */
#include "src/server/socket_paths.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "src/handlers/service_endpoints.hpp"

namespace viewer {
namespace {

// Sets or unsets HOME and USERPROFILE for one test and restores them after.
class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "USERPROFILE"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
  }
  void TearDown() override {
    // Both are cleared first because saved_ has no entry for a variable that was unset; without
    // this a value from the test would stay behind.
    unsetenv("HOME");
    unsetenv("USERPROFILE");
    for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  // No value unsets the variable, while "" sets it to empty. The table relies on the two being
  // different.
  static void set(const char* name, std::optional<std::string> value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Holds copies, since a pointer from getenv may become invalid once setenv or unsetenv runs.
  std::vector<std::pair<std::string, std::string>> saved_;
};

std::string account_home() {
  passwd* entry = getpwuid(getuid());
  // getpwuid gives null when the user has no entry; that case and an empty directory both fall
  // back to "/tmp".
  return entry && entry->pw_dir && *entry->pw_dir ? entry->pw_dir : "/tmp";
}

struct PathCase {
  std::optional<std::string> home, userprofile;
  std::string base;        // socket_base_dir()
  std::string books_home;  // "" means the account database's home
};

// WithParamInterface adds only the parameter, because Environment already derives from
// ::testing::Test.
class SocketPaths : public Environment, public ::testing::WithParamInterface<PathCase> {};

TEST_P(SocketPaths, FollowBothRules) {
  const PathCase& c = GetParam();
  set("HOME", c.home);
  set("USERPROFILE", c.userprofile);
  EXPECT_EQ(socket_base_dir(), c.base);
  std::string home = c.books_home.empty() ? account_home() : c.books_home;
  // A slash is added only if the home lacks one, so "/home/u" and "/home/u/" expect the same
  // socket path.
  std::string expected =
      home + (home.ends_with('/') ? "" : "/") + "arko/var/sockets/arko_books_server.sock";
  EXPECT_EQ(resolve_books_socket(std::nullopt), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SocketPaths,
    ::testing::Values(
        PathCase{"/home/u", std::nullopt, "/home/u", "/home/u"},
        PathCase{"/home/u/", std::nullopt, "/home/u/", "/home/u/"},
        // An empty HOME is the viewer's base but not the books server's home.
        PathCase{"", "/win", "", ""}, PathCase{std::nullopt, "/win", "/win", ""},
        PathCase{std::nullopt, std::nullopt, "/tmp", ""},
        // A non-UTF-8 HOME is skipped for the base and kept, lossily, for the books socket.
        PathCase{"/home/\xff", "/win", "/win", "/home/\xef\xbf\xbd"},
        PathCase{"/home/\xff", std::nullopt, "/tmp", "/home/\xef\xbf\xbd"}));

// Presence of the option decides, not its content: an empty string is returned as it is and does
// not fall back to the home directory.
TEST(BooksSocket, TheOptionWinsEvenWhenEmpty) {
  EXPECT_EQ(resolve_books_socket("/s.sock"), "/s.sock");
  EXPECT_EQ(resolve_books_socket(""), "");
}

// A trailing slash is not doubled, and an empty base gives a relative path.
TEST(ViewerSocket, JoinsAsAPath) {
  EXPECT_EQ(viewer_socket_path("/home/u/"), "/home/u/arko/var/sockets/arko_books_viewer.sock");
  EXPECT_EQ(viewer_socket_path(""), "arko/var/sockets/arko_books_viewer.sock");
}

class OpenRpcUrl : public Environment {};

// Unlike the path join, the URL is the base, a slash and the rest: "/home/u/" gives a double
// slash, and an empty HOME still gives a leading one.
TEST_F(OpenRpcUrl, JoinsTheBaseAsPlainText) {
  for (auto [home, url] : std::vector<std::pair<std::string, std::string>>{
           {"/home/u", "unix:///home/u/arko/var/sockets/arko_books_viewer.sock"},
           {"/home/u/", "unix:///home/u//arko/var/sockets/arko_books_viewer.sock"},
           {"", "unix:///arko/var/sockets/arko_books_viewer.sock"}}) {
    set("HOME", home);
    EXPECT_EQ(build_openrpc_spec()["servers"][0]["url"], url);
  }
}

}  // namespace
}  // namespace viewer
