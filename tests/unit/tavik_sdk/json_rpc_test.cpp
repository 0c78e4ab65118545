// The supervisor transport's pure steps: the request bytes, the reading of an
// answer body, the error display texts.

#include "core/openrpc/json_rpc.hpp"

#include <gtest/gtest.h>

#include "core/openrpc/transport.hpp"
#include "tavik_sdk/supervisor_client.hpp"

namespace {

using arko::openrpc::read_result;
using arko::openrpc::TransportError;
using arko::openrpc::write_request;
using nlohmann::ordered_json;
using Kind = TransportError::Kind;

TEST(JsonRpcRequest, IsWrittenCompactInKeyOrder) {
  // The literal below fixes the exact bytes, so a change in key order or any added space fails the
  // test even though the JSON would mean the same.
  auto body = write_request("service.stop", tavik::name_params("arko_books_viewer"), 1);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body,
            R"({"jsonrpc":"2.0","method":"service.stop","params":["arko_books_viewer"],"id":1})");
  // Counts the whole body, which therefore ends at the closing brace without a newline.
  EXPECT_EQ(body->size(), 79u);
}

// An absent name or line count is left out of the array rather than written as null, so a count
// without a name moves to the front as [5], and with neither the array is empty.
TEST(JsonRpcRequest, ParamsArraysOfTheSupervisorMethods) {
  struct Case {
    ordered_json params;
    const char* written;
  };
  const Case cases[] = {
      {tavik::name_params("arko_books_viewer"), R"(["arko_books_viewer"])"},
      {tavik::logs_get_params("arko_books_viewer", 20), R"(["arko_books_viewer",20])"},
      {tavik::logs_get_params("n", -5), R"(["n",-5])"},
      {tavik::logs_get_params("n", std::nullopt), R"(["n"])"},
      {tavik::logs_get_params(std::nullopt, 5), "[5]"},
      {tavik::logs_get_params(std::nullopt, std::nullopt), "[]"},
  };
  for (const auto& c : cases) {
    auto body = write_request("logs.get", c.params, 7);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, std::string(R"({"jsonrpc":"2.0","method":"logs.get","params":)") + c.written +
                         R"(,"id":7})");
  }
}

TEST(JsonRpcRequest, StringsGetTheStandardEscapesOnly) {
  auto body = write_request("m", tavik::name_params("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é"),
                            18446744073709551615u);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body,
            "{\"jsonrpc\":\"2.0\",\"method\":\"m\",\"params\":[\"q\\\"b\\\\s/"
            "\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é\"],"
            "\"id\":18446744073709551615}");
}

// The byte 0xff cannot occur in UTF-8, so the body cannot be written. The failure comes back as an
// error value, and only its prefix is checked here.
TEST(JsonRpcRequest, InvalidUtf8IsASerializationError) {
  auto body = write_request("m", tavik::name_params("\xff"), 1);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().kind, Kind::Serialization);
  EXPECT_TRUE(body.error().display().starts_with("Serialization error: "))
      << body.error().display();
}

struct AnswerCase {
  std::string body;
  std::string display;  // of the error; empty when the result is read
};

TEST(JsonRpcAnswer, BodiesEndInTheRightError) {
  // The version and id are read but not matched against a request: "1.0" and 99 are accepted. An
  // answer may also be an array in the order version, result, error, id. A null result counts as
  // missing, an error wins over a result beside it, and null error data is not displayed. In the
  // UTF-8 rows, two bytes of a three-byte sequence are invalid when a quote follows but incomplete
  // when the text ends there.
  const AnswerCase cases[] = {
      {R"({"jsonrpc":"2.0","result":{"ok":true},"id":1})", ""},
      {R"({"jsonrpc":"1.0","result":{"ok":true},"id":99})", ""},
      {R"(["2.0",{"ok":true},null,7])", ""},
      {R"({"jsonrpc":"2.0","result":null,"id":1})",
       "Invalid response: Response contains neither result nor error"},
      {R"({"jsonrpc":"2.0","id":1})",
       "Invalid response: Response contains neither result nor error"},
      {R"({"jsonrpc":"2.0","result":1,"error":{"code":-32601,"message":"Method not found"},"id":1})",
       "RPC error -32601: Method not found"},
      {R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found","data":null},"id":1})",
       "RPC error -32601: Method not found"},
      {R"({"jsonrpc":"2.0","error":{"code":1,"message":"m","data":{"z":1,"ok":true}},"id":1})",
       R"(RPC error 1: m (data: {"ok":true,"z":1}))"},
      {R"({"jsonrpc":"2.0","result":1})",
       "Deserialization error: Failed to parse response: missing field `id` at line 1 column 28"},
      {R"({"jsonrpc":"2.0","result":1,"id":-1})",
       "Deserialization error: Failed to parse response: invalid value: integer `-1`, expected u64 "
       "at line 1 column 35"},
      {"\xff",
       "Deserialization error: Response is not valid UTF-8: invalid utf-8 sequence of 1 bytes from "
       "index 0"},
      {"{\"a\":\"\xe2\x82\"}",
       "Deserialization error: Response is not valid UTF-8: invalid utf-8 sequence of 2 bytes from "
       "index 6"},
      {"{\"a\":\"\xe2\x82",
       "Deserialization error: Response is not valid UTF-8: incomplete utf-8 byte sequence from "
       "index 6"},
  };
  for (const auto& c : cases) {
    auto read = read_result(c.body);
    if (c.display.empty()) {
      // The streamed message is evaluated only on failure, so error() is not called on a result
      // that holds a value.
      EXPECT_TRUE(read.has_value()) << c.body << ": " << read.error().display();
    } else {
      ASSERT_FALSE(read.has_value()) << c.body;
      EXPECT_EQ(read.error().display(), c.display) << c.body;
    }
  }
}

// An empty body fails at column 0. In the second row the object fills columns 1 to 35 and a space
// column 36, so the extra text is reported at 37.
TEST(JsonRpcAnswer, EmptyAndTrailingTextFailToParse) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"jsonrpc":"2.0","result":1,"id":1} {})", "trailing characters at line 1 column 37"},
  };
  for (const auto& [body, description] : cases) {
    auto read = read_result(body);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, Kind::Deserialization);
    EXPECT_EQ(read.error().display(),
              std::string("Deserialization error: Failed to parse response: ") + description);
  }
}

// Both depths must come back as an ordinary parse error. 200 shows that the limit lies at or below
// that depth, and 100000 that input able to exhaust the stack of a recursive reader is turned away
// as well.
TEST(JsonRpcAnswer, DeepNestingIsRefusedNotRecursedInto) {
  for (std::size_t depth : {200u, 100000u}) {
    std::string body = R"({"jsonrpc":"2.0","result":)" + std::string(depth, '[') +
                       std::string(depth, ']') + R"(,"id":1})";
    auto read = read_result(body);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(
        read.error().display().starts_with("Deserialization error: Failed to parse response: "))
        << read.error().display();
  }
}

TEST(TransportErrorDisplay, EachKindHasItsPrefix) {
  // The smallest 64-bit code is written as -9223372036854775807 - 1 because 9223372036854775808
  // does not fit a signed 64-bit literal before the minus is applied. Error data is shown as JSON
  // text, so a string keeps its quotes; without data the parenthesised part is absent.
  const std::pair<TransportError, const char*> cases[] = {
      {TransportError::connection("d"), "Connection error: d"},
      {TransportError::serialization("d"), "Serialization error: d"},
      {TransportError::deserialization("d"), "Deserialization error: d"},
      {TransportError::transport("d"), "Transport error: d"},
      {TransportError::invalid_response("d"), "Invalid response: d"},
      {TransportError::rpc(-32601, "Method not found", std::nullopt),
       "RPC error -32601: Method not found"},
      {TransportError::rpc(-9223372036854775807 - 1, "m", std::string("\"x\"")),
       "RPC error -9223372036854775808: m (data: \"x\")"},
  };
  for (const auto& [error, display] : cases) EXPECT_EQ(error.display(), display);
}

TEST(TransportStatus, StandardReasonPhrases) {
  EXPECT_EQ(arko::openrpc::status_line_text(500), "500 Internal Server Error");
  EXPECT_EQ(arko::openrpc::status_line_text(404), "404 Not Found");
  // 599 has no standard phrase, so the text is the bare number with no trailing space.
  EXPECT_EQ(arko::openrpc::status_line_text(599), "599");
}

}  // namespace
