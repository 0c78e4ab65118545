// Typed record reading: the JSON-RPC envelope as its text, the supervisor's result
// records as values, with their error texts.

#include "core/json/record_reader.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/json/json_writer.hpp"
#include "core/openrpc/json_rpc.hpp"
#include "tavik_sdk/result_records.hpp"

namespace {

using arko::json::Document;
using arko::json::read_record_value;
using arko::json::write_compact;
using arko::openrpc::JsonRpcResponse;

// The document, and the envelope read as its text.
struct Envelope {
  Document document;
  // Carries the record or one error text, whether that came from the JSON syntax or from the
  // record's own rules.
  std::expected<JsonRpcResponse, std::string> read;
};

// Works in two stages: the text is parsed first, and a syntax error ends here with an empty
// document. Only a parsed document goes on to the typed read.
Envelope read_envelope(std::string_view text) {
  auto document = Document::read(text);
  if (!document) return {Document(), std::unexpected(document.error())};
  // The original text is passed along with the document, and the errors of this form name a line
  // and column in it; those of read_record_value() do not.
  auto read = arko::json::read_record_text<JsonRpcResponse>(*document, text);
  // The record must be read before this point, since the document is moved out here.
  return {std::move(*document), std::move(read)};
}

Document document_of(std::string_view text) {
  auto document = Document::read(text);
  // An ASSERT cannot be used in a function that returns a value, so a parse failure is recorded
  // here and the caller goes on with an empty document.
  EXPECT_TRUE(document) << text;
  return document ? std::move(*document) : Document();
}

struct EnvelopeFault {
  const char* text;
  const char* error;
};

// The text is valid JSON in these rows, so each error comes from the typed read. Array form has
// its own faults: too few elements give "invalid length", while a fifth one is reported as
// trailing characters at its first character.
TEST(RecordReaderText, EnvelopeFaultsNameWhatAndWhere) {
  // Columns count from 1. A wrong scalar is reported at its last character: in
  // {"jsonrpc":2,"id":1} the 2 is at column 12. A wrong map or sequence is reported just before it
  // opens, here at the colon in column 11. A missing field points to the closing brace, and a
  // repeated one to the character before its colon, so a space after the key moves the column.
  // 18446744073709551616 is one above the u64 range and is therefore described as a floating point
  // number.
  const EnvelopeFault cases[] = {
      {R"({"jsonrpc":"2.0","result":{"ok":true}})", "missing field `id` at line 1 column 38"},
      {R"({"jsonrpc":"2.0","result":1,"result":2,"id":1})",
       "duplicate field `result` at line 1 column 36"},
      {R"({"jsonrpc":"2.0","result":1 ,"id":1,"id" :2})",
       "duplicate field `id` at line 1 column 41"},
      {R"(["2.0",{"ok":true}])",
       "invalid length 2, expected struct JsonRpcResponse with 4 elements at line 1 column 19"},
      {R"(["2.0",1,null,7,8])", "trailing characters at line 1 column 17"},
      {R"(["2.0",1,null,7, "x"])", "trailing characters at line 1 column 18"},
      {R"("hello")",
       "invalid type: string \"hello\", expected struct JsonRpcResponse at line 1 column 7"},
      {"42", "invalid type: integer `42`, expected struct JsonRpcResponse at line 1 column 2"},
      {"null", "invalid type: null, expected struct JsonRpcResponse at line 1 column 4"},
      {R"({"jsonrpc":"2.0","result":1,"id":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 35"},
      {R"({"jsonrpc":"2.0","result":1,"id":1.5})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 36"},
      {R"({"jsonrpc":"2.0","result":1,"id":null})",
       "invalid type: null, expected u64 at line 1 column 37"},
      {R"({"jsonrpc":"2.0","result":1,"id":"1"})",
       "invalid type: string \"1\", expected u64 at line 1 column 36"},
      {R"({"jsonrpc":"2.0","result":1,"id":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 53"},
      {R"({"jsonrpc":2,"id":1})",
       "invalid type: integer `2`, expected a string at line 1 column 12"},
      {R"({"jsonrpc":{},"id":1})", "invalid type: map, expected a string at line 1 column 11"},
      {R"({"jsonrpc":[],"id":1})", "invalid type: sequence, expected a string at line 1 column 11"},
      {"{\n  \"jsonrpc\": \"2.0\",\n  \"result\": 1\n}", "missing field `id` at line 4 column 1"},
      {R"({"jsonrpc":"2.0","error":{"code":1},"id":1})",
       "missing field `message` at line 1 column 35"},
      {R"({"jsonrpc":"2.0","error":"bad","id":1})",
       "invalid type: string \"bad\", expected struct JsonRpcError at line 1 column 30"},
      {R"({"jsonrpc":"2.0","error":[1,"m"],"id":1})",
       "invalid length 2, expected struct JsonRpcError with 3 elements at line 1 column 32"},
      {R"({"jsonrpc":"2.0","error":{"code":9223372036854775808,"message":"x"},"id":1})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 52"},
      {R"({"jsonrpc":"2.0","error":{"code":1e20,"message":"x"},"id":1})",
       "invalid type: floating point `1e20`, expected i64 at line 1 column 37"},
      {R"({"jsonrpc":"2.0","error":{"code":1,"message":"x","code":2},"id":1})",
       "duplicate field `code` at line 1 column 55"},
  };
  for (const auto& c : cases) {
    auto [document, read] = read_envelope(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

// These texts fail in Document::read, before any field rule applies, and its message must reach
// the caller unchanged.
TEST(RecordReaderText, SyntaxErrorsComeFromTheJsonReader) {
  const EnvelopeFault cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"jsonrpc":"2.0","result":1,"id":1} x)", "trailing characters at line 1 column 37"},
      {"[1,]", "trailing comma at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto [document, read] = read_envelope(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

// The array form takes the fields in the order jsonrpc, result, error, id. In the object form key
// order is free and unknown keys are ignored, even when repeated, as "x" is here; a "jsonrpc"
// nested inside one does not count as the envelope's field.
TEST(RecordReaderText, ObjectAndArrayFormsReadAlike) {
  for (const char* text :
       {R"({"jsonrpc":"2.0","result":{"ok":true},"id":7})", R"(["2.0",{"ok":true},null,7])",
        R"({"x":[1,{"jsonrpc":5}],"result":{"ok":true},"id":7,"jsonrpc":"2.0","x":2})",
        " \n[\"2.0\" , {\"ok\":true} , null , 7 ]\n "}) {
    auto [document, read] = read_envelope(text);
    ASSERT_TRUE(read.has_value()) << text << ": " << read.error();
    EXPECT_EQ(read->jsonrpc, "2.0");
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(read->result) << text;
    EXPECT_EQ(write_compact(*read->result), R"({"ok":true})") << text;
    EXPECT_FALSE(read->error.has_value());
    EXPECT_EQ(read->id, 7u);
  }
}

// A repeated key is an error among the envelope's own fields, but inside the result, which is
// plain JSON, the last value wins: "state" ends as "b". A null result or error reads the same as
// one left out.
TEST(RecordReaderText, NullOptionalsAreAbsentAndPlainValuesKeepTheLastRepeat) {
  auto [document, read] = read_envelope(
      R"({"jsonrpc":"1.0","result":{"state":"a","state":"b"},"error":null,"id":18446744073709551615})");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->jsonrpc, "1.0");
  ASSERT_TRUE(read->result);
  EXPECT_EQ(write_compact(*read->result), R"({"state":"b"})");
  EXPECT_FALSE(read->error.has_value());
  // The largest u64 must survive exactly; a detour through a double would round it up to
  // 18446744073709551616.
  EXPECT_EQ(read->id, 18446744073709551615u);

  auto nothing = read_envelope(R"({"jsonrpc":"2.0","result":null,"id":1})").read;
  ASSERT_TRUE(nothing.has_value());
  EXPECT_FALSE(nothing->result.has_value());

  // The nested error may use the array form too, in the order code, message, data. It needs all
  // three elements, so absent data is written as null.
  auto error =
      read_envelope(R"({"jsonrpc":"2.0","error":[-32601,"Method not found",null],"id":1})").read;
  ASSERT_TRUE(error.has_value()) << error.error();
  ASSERT_TRUE(error->error.has_value());
  EXPECT_EQ(error->error->code, -32601);
  EXPECT_EQ(error->error->message, "Method not found");
  EXPECT_FALSE(error->error->data.has_value());
}

// Reads `json` as the record and gives its error text, "" when it fits.
template <class R>
std::function<std::string(std::string_view)> reader() {
  // std::function hides the record type, which lets one table hold readers for different records.
  return [](std::string_view text) {
    // The temporary document lives until the end of this statement. Afterwards only the outcome
    // and the error text are used, not the record's values.
    auto read = read_record_value<R>(document_of(text).root());
    return read ? std::string() : read.error();
  };
}

struct ResultCase {
  // Names the record in failure messages only; the reader in the next field decides which type is
  // read.
  const char* record;
  std::function<std::string(std::string_view)> read;
  const char* json;
  const char* error;  // "" when the value fits
};

// Errors read from values carry no line or column. Values are not converted: "true" and 1 are no
// booleans, and "1" is no integer. Optional fields may be missing or null, whereas a required
// string such as name fails on null with "expected a string" and a missing state is named as a
// missing field.
TEST(RecordReaderValue, ResultRecordsFollowTheFieldRules) {
  const auto set = reader<tavik::ServiceSetOutput>();
  const auto start = reader<tavik::ServiceStartOutput>();
  const auto stop = reader<tavik::ServiceStopOutput>();
  const auto status = reader<tavik::ServiceStatusOutput>();
  const auto logs = reader<tavik::LogsGetOutput>();
  // Array form needs a slot for each field, so ["x",null] is too short for the three of
  // ServiceSetOutput even though the last is optional in object form. Too many elements give
  // "expected fewer elements" here, where the text form reports trailing characters. In the status
  // array the required strings, name and state, sit third and last.
  const ResultCase cases[] = {
      {"set", set, R"(["x",null,["w1"]])", ""},
      {"set", set, R"({"name":"x","extra":1})", ""},
      {"set", set, R"(["x",null])",
       "invalid length 2, expected struct ServiceSetOutput with 3 elements"},
      {"set", set, R"(["x",null,null,1])", "invalid length 4, expected fewer elements in array"},
      {"set", set, R"({"name":"x","warnings":["a",2]})",
       "invalid type: integer `2`, expected a string"},
      {"set", set, R"({"name":"x","path":false})",
       "invalid type: boolean `false`, expected a string"},
      {"set", set, R"({"path":"p"})", "missing field `name`"},
      {"start", start, R"({"ok":false})", ""},
      {"start", start, R"([true])", ""},
      {"start", start, R"({"ok":"true"})", "invalid type: string \"true\", expected a boolean"},
      {"start", start, R"({"ok":1})", "invalid type: integer `1`, expected a boolean"},
      {"start", start, R"([])",
       "invalid length 0, expected struct ServiceStartOutput with 1 element"},
      {"stop", stop, R"(5)", "invalid type: integer `5`, expected struct ServiceStopOutput"},
      {"stop", stop, R"({})", "missing field `ok`"},
      {"status", status, R"({"name":"n","state":"s","pid":null})", ""},
      {"status", status, R"([null,-3,"n",null,null,"s"])", ""},
      {"status", status, R"({"name":"n","state":"s","pid":12.5})",
       "invalid type: floating point `12.5`, expected i64"},
      {"status", status, R"({"name":"n","state":"s","exit_code":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"status", status, R"({"name":"n","state":"s","restarts":"1"})",
       "invalid type: string \"1\", expected i64"},
      {"status", status, R"({"name":"n","state":"s","pid":1e300})",
       "invalid type: floating point `1e300`, expected i64"},
      {"status", status, R"("x")",
       "invalid type: string \"x\", expected struct ServiceStatusOutput"},
      {"status", status, R"({"name":"n"})", "missing field `state`"},
      {"status", status, R"({"state":"s","name":null})", "invalid type: null, expected a string"},
      {"logs", logs, R"({"logs":[]})", ""},
      {"logs", logs, R"({"logs":[1]})", "invalid type: integer `1`, expected a string"},
      {"logs", logs, R"({"logs":"a"})", "invalid type: string \"a\", expected a sequence"},
      {"logs", logs, R"({"logs":{}})", "invalid type: map, expected a sequence"},
      {"logs", logs, R"(null)", "invalid type: null, expected struct LogsGetOutput"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.error) << c.record << " " << c.json;
}

// The pid must be an integer, so each row fails on purpose and its message shows how the number is
// written. Whole values below the switch keep ".0", as 1e15 becomes 1000000000000000.0, while 1e16
// stays in exponent form. On the small side 0.00001 is still written out and 0.000001 becomes
// 1e-6.
TEST(RecordReaderValue, FractionsShowTheirShortestForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"12.5", "12.5"},       {"100.0", "100.0"},
      {"-2.5", "-2.5"},       {"0.0001", "0.0001"},
      {"0.00001", "0.00001"}, {"0.000001", "1e-6"},
      {"1.5e-7", "1.5e-7"},   {"1e15", "1000000000000000.0"},
      {"1e16", "1e16"},       {"1.25e300", "1.25e300"},
  };
  for (const auto& [number, shown] : cases) {
    // The number is spliced into the text instead of being passed as a double, so the test covers
    // parsing and display together.
    auto read = read_record_value<tavik::ServiceStatusOutput>(
        document_of(std::string(R"({"name":"n","state":"s","pid":)") + number + "}").root());
    ASSERT_FALSE(read.has_value()) << number;
    EXPECT_EQ(read.error(),
              std::string("invalid type: floating point `") + shown + "`, expected i64");
  }
}

// The tables above check only whether a record fits; here the values themselves are compared, for
// array and object form.
TEST(RecordReaderValue, FieldValuesArriveInTheRecord) {
  auto set_text = document_of(R"(["x",null,["w1"]])");
  auto set = read_record_value<tavik::ServiceSetOutput>(set_text.root());
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->name, "x");
  EXPECT_FALSE(set->path.has_value());
  EXPECT_EQ(set->warnings, std::vector<std::string>{"w1"});

  auto status_text =
      document_of(R"({"name":"n","state":"s","pid":null,"exit_code":-3,"restarts":2})");
  auto status = read_record_value<tavik::ServiceStatusOutput>(status_text.root());
  ASSERT_TRUE(status.has_value());
  // pid is null in the text and error is not there at all; both arrive as an empty optional.
  EXPECT_FALSE(status->pid.has_value());
  EXPECT_FALSE(status->error.has_value());
  EXPECT_EQ(status->exit_code, -3);
  EXPECT_EQ(status->restarts, 2);
  EXPECT_EQ(status->name, "n");
  EXPECT_EQ(status->state, "s");

  // Parsed text with a repeated key has kept the last one.
  auto repeated_text = document_of(R"({"name":"n","state":"a","state":"b"})");
  auto repeated = read_record_value<tavik::ServiceStatusOutput>(repeated_text.root());
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(repeated->state, "b");

  // The escapes must be decoded into real characters, a NUL in the middle of the first line and an
  // escape character at the start of the second.
  auto logs_text = document_of(R"({"logs":["a\u0000b","\u001b[1m"]})");
  auto logs = read_record_value<tavik::LogsGetOutput>(logs_text.root());
  ASSERT_TRUE(logs.has_value());
  // The explicit length 3 is needed because a std::string built from a plain literal would stop at
  // the NUL and hold only "a".
  EXPECT_EQ(logs->logs, (std::vector<std::string>{std::string("a\0b", 3), "\x1b[1m"}));
}

}  // namespace
