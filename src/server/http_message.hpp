#pragma once
// The request and response as handlers see them; the wire format stays inside
// the connection code.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/net/http_header.hpp"

namespace viewer {

// Written to the wire as stored: lower-case names by convention.
using arko::net::Header;

enum class BodyStatus { complete, too_large, failed };

struct Request {
  std::string method;  // as sent, e.g. "GET"
  std::string target;  // as sent: path and query
  std::optional<std::string> content_type;
  std::string body;
  BodyStatus body_status = BodyStatus::complete;
  std::string body_error;  // description when body_status is failed

  std::string_view path() const;
  // The text after the first "?", or nullopt when the target has none.
  std::optional<std::string_view> query() const;
};

// The rest of a body too large to hold whole: handed over a part at a time, as the
// client takes the parts before it.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The whole body's length (its first part included), when known before it is read.
  virtual std::optional<std::uint64_t> length() const = 0;
  // The next bytes, valid until the next call; empty once the body has ended; the
  // description when it broke off. A cancelled wait fails.
  virtual boost::asio::awaitable<std::expected<std::string_view, std::string>> next() = 0;
};

struct Response {
  unsigned status = 200;
  std::vector<Header> headers;
  std::string body;  // the whole body, or its first part when `rest` is set
  std::unique_ptr<BodySource> rest;

  // Replaces every header of that name (case-insensitive) with one value.
  void set_header(std::string_view name, std::string value);
  void add_header(std::string name, std::string value);
  const std::string* find_header(std::string_view name) const;
};

Response text_response(unsigned status, std::string body);  // text/plain; charset=utf-8
Response json_response(std::string body);                   // 200 application/json
Response html_response(std::string body);                   // 200 text/html; charset=utf-8
Response empty_response(unsigned status);

}  // namespace viewer
