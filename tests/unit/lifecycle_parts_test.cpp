// The viewer's service definition, its exec line, the status rendering and the
// supervisor socket rule.

#include <gtest/gtest.h>

#include "src/lifecycle/command_error.hpp"
#include "src/lifecycle/supervisor_socket.hpp"
#include "src/lifecycle/viewer_service.hpp"
#include "tavik_sdk/service_definition.hpp"
#include "tavik_sdk/supervisor_client.hpp"

namespace {

using tavik::HealthCheck;
using tavik::RestartPolicy;

// Builds the whole expected definition as text, so that member order and null members count in the
// comparison. Only the exec value varies; it is passed as a finished JSON string with its quotes
// and escapes.
std::string viewer_definition_text(const std::string& exec_json) {
  return R"({"service":{"name":"arko_books_viewer","exec":)" + exec_json +
         R"(,"dir":null,"oneshot":false,"env":{},"status":"start","class":"user","critical":false,)"
         R"("ports":[],"kill_others":false,"process_filters":[]},"dependencies":{"after":[],"requires":[],)"
         R"("wants":[],"conflicts":[]},"lifecycle":{"restart":"on-failure","restart_delay_ms":1000,)"
         R"("restart_delay_max_ms":300000,"max_restarts":10,"stability_period_ms":30000,)"
         R"("start_timeout_ms":30000,"stop_timeout_ms":10000,"stop_signal":"SIGTERM"},"health":null,)"
         R"("logging":{"buffer_lines":1000,"file":null,"forward":null}})";
}

// Quotes in the path are escaped by JSON alone. The bytes ff and fe are not valid UTF-8, and each
// becomes one replacement character, EF BF BD. This has to happen before dump(), which by default
// throws on invalid UTF-8.
TEST(ViewerDefinition, IsWrittenMemberForMember) {
  struct Case {
    const char* path;
    const char* exec_json;
  };
  const Case cases[] = {
      {"/usr/bin/arko_books_viewer", R"("/usr/bin/arko_books_viewer serve")"},
      {"unknown", R"("unknown serve")"},
      {"/opt/my \"apps\"/viewer", R"("/opt/my \"apps\"/viewer serve")"},
      {"/opt/\xff\xfe/v", "\"/opt/\xEF\xBF\xBD\xEF\xBF\xBD/v serve\""},
  };
  for (const auto& c : cases) {
    viewer::ServiceInfo info;
    info.executable_path = c.path;
    // info.name keeps its default, which therefore has to equal the service name in the expected
    // text.
    auto definition = viewer::build_service_definition(info.name, viewer::build_exec_line(info));
    EXPECT_EQ(tavik::to_json(definition).dump(), viewer_definition_text(c.exec_json)) << c.path;
  }
}

// The arguments follow "serve" in their given order, joined by single spaces. "/a b" gets no
// quotes.
TEST(ViewerDefinition, ExecLineAppendsArgumentsUnquoted) {
  viewer::ServiceInfo info;
  info.executable_path = "/bin/v";
  info.args = {"--socket", "/a b"};
  EXPECT_EQ(viewer::build_exec_line(info), "/bin/v serve --socket /a b");
}

// The call takes positional parameters, so the definition is wrapped in an array and not in a
// named member.
TEST(ViewerDefinition, IsTheOneElementOfTheServiceSetParams) {
  auto definition = viewer::build_service_definition("arko_books_viewer", "x serve");
  EXPECT_EQ(tavik::service_set_params(definition).dump(),
            "[" + viewer_definition_text("\"x serve\"") + "]");
}

// The status 200 stays set in the check all the time but is written only for the Http type.
// Comparing dumped text also fixes the member order, with type first.
TEST(ServiceDefinition, HealthChecksWriteTypeFirst) {
  tavik::ServiceDefinition definition;
  HealthCheck check{HealthCheck::Type::Http, "http://x/health", 200, 5, 6, 3, 7};
  definition.health = check;
  EXPECT_EQ(tavik::to_json(definition)["health"].dump(),
            R"({"type":"http","target":"http://x/health","expect_status":200,"interval_ms":5,)"
            R"("timeout_ms":6,"retries":3,"start_period_ms":7})");
  // The check is assigned to the definition again after each change of type, so that to_json sees
  // the new one.
  check.type = HealthCheck::Type::Tcp;
  definition.health = check;
  EXPECT_EQ(
      tavik::to_json(definition)["health"].dump(),
      R"({"type":"tcp","target":"http://x/health","interval_ms":5,"timeout_ms":6,"retries":3,"start_period_ms":7})");
  check.type = HealthCheck::Type::Exec;
  definition.health = check;
  EXPECT_EQ(tavik::to_json(definition)["health"]["type"], "exec");
  EXPECT_FALSE(tavik::to_json(definition)["health"].contains("expect_status"));
}

TEST(ServiceDefinition, EnvironmentAndOptionalValues) {
  tavik::ServiceDefinition definition;
  // The pairs go in as B, A and are expected back as A, B.
  definition.service.env = {{"B", "2"}, {"A", "1"}};
  definition.service.dir = "/srv";
  // 65535 is the highest port number, so the element type must hold the full 16-bit range.
  definition.service.ports = {80, 65535};
  definition.logging.file = "/var/log/x";
  auto json = tavik::to_json(definition);
  EXPECT_EQ(json["service"]["env"], nlohmann::ordered_json::parse(R"({"A":"1","B":"2"})"));
  EXPECT_EQ(json["service"]["env"].size(), 2u);
  EXPECT_EQ(json["service"]["dir"], "/srv");
  EXPECT_EQ(json["service"]["ports"].dump(), "[80,65535]");
  // An unset buffer size is written as 0 and an unset forward as null; neither member is dropped.
  EXPECT_EQ(json["logging"].dump(), R"({"buffer_lines":0,"file":"/var/log/x","forward":null})");
}

TEST(StatusRendering, OnlyPresentMembersInTheFixedOrder) {
  tavik::ServiceStatusOutput minimal;
  minimal.name = "arko_books_viewer";
  minimal.state = "running";

  tavik::ServiceStatusOutput full = minimal;
  full.error = "bad \"x\"\n\x01é";
  full.exit_code = -1;
  full.pid = 4242;
  full.restarts = 0;

  tavik::ServiceStatusOutput some = minimal;
  some.pid = 7;

  const std::pair<tavik::ServiceStatusOutput, const char*> cases[] = {
      {minimal, "{\n  \"name\": \"arko_books_viewer\",\n  \"state\": \"running\"\n}"},
      {some, "{\n  \"name\": \"arko_books_viewer\",\n  \"pid\": 7,\n  \"state\": \"running\"\n}"},
      {full,
       "{\n  \"error\": \"bad \\\"x\\\"\\n\\u0001é\",\n  \"exit_code\": -1,\n  \"name\": "
       "\"arko_books_viewer\",\n"
       "  \"pid\": 4242,\n  \"restarts\": 0,\n  \"state\": \"running\"\n}"},
  };
  for (const auto& [status, text] : cases) {
    auto rendered = viewer::render_status_json(status);
    // Stops the test before the result is dereferenced below.
    ASSERT_TRUE(rendered.has_value());
    EXPECT_EQ(*rendered, text);
  }
}

// The socket value wins whenever it is valid UTF-8, even when empty. Otherwise the fixed path is
// appended to the home directory, and /tmp takes the place of a home that is absent or not valid
// UTF-8. An empty home is still used, giving a path directly under the root, and "/home/u/" keeps
// its slash, giving a double one.
TEST(SupervisorSocket, EnvironmentRule) {
  using O = std::optional<std::string_view>;
  struct Case {
    O tavik;
    O home;
    const char* path;
  };
  const Case cases[] = {
      {"/run/t.sock", "/home/u", "/run/t.sock"},
      {"", "/home/u", ""},
      {"\xff", "/home/u", "/home/u/arko/var/sockets/tavik_server.sock"},
      {std::nullopt, "/home/u", "/home/u/arko/var/sockets/tavik_server.sock"},
      {std::nullopt, "/home/u/", "/home/u//arko/var/sockets/tavik_server.sock"},
      {std::nullopt, "", "/arko/var/sockets/tavik_server.sock"},
      {std::nullopt, std::nullopt, "/tmp/arko/var/sockets/tavik_server.sock"},
      {std::nullopt, "/h\xc3", "/tmp/arko/var/sockets/tavik_server.sock"},
  };
  for (const auto& c : cases) EXPECT_EQ(viewer::resolve_supervisor_socket(c.tavik, c.home), c.path);
}

// Each wrapper puts its own prefix before the message. "Transport error: " comes from the error
// itself, and only the connect wrapper also names the socket path.
TEST(CommandErrors, WrappersPrefixTheTransportText) {
  auto error = arko::openrpc::TransportError::transport("x");
  EXPECT_EQ(viewer::wrap_connect_error("/s", error).message,
            "Failed to connect to tavik at /s: Transport error: x");
  EXPECT_EQ(viewer::wrap_register_error(error).message,
            "Failed to register service: Transport error: x");
  EXPECT_EQ(viewer::wrap_start_error(error).message, "Failed to start service: Transport error: x");
  EXPECT_EQ(viewer::wrap_stop_error(error).message, "Failed to stop service: Transport error: x");
  EXPECT_EQ(viewer::wrap_status_error(error).message, "Failed to get status: Transport error: x");
  EXPECT_EQ(viewer::wrap_logs_error(error).message, "Failed to get logs: Transport error: x");
}

}  // namespace
