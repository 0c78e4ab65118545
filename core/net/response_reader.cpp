#include "core/net/response_reader.hpp"

#include <algorithm>
#include <boost/beast/http/error.hpp>
#include <new>
#include <stdexcept>
#include <string>

#include "core/json/read_padding.hpp"

namespace arko::net {

namespace http = boost::beast::http;

namespace {

// Appends a piece of body; a peer must not end the process by sending more than
// memory holds.
void append_body(std::string& body, boost::beast::string_view data, boost::beast::error_code& ec) {
  try {
    // Room behind the body, so that a JSON answer is read where it lies; the body
    // still grows geometrically.
    if (std::size_t need = body.size() + data.size() + json::read_padding; need > body.capacity())
      body.reserve(std::max(need, 2 * body.capacity()));
    body.append(data.data(), data.size());
  } catch (const std::bad_alloc&) {
    ec = make_error_code(boost::system::errc::not_enough_memory);
  } catch (const std::length_error&) {
    ec = make_error_code(boost::system::errc::not_enough_memory);
  }
}

}  // namespace

ResponseReader::ResponseReader(IncomingResponse& out, std::uint32_t head_limit)
    : out_(out), body_(&out.body) {
  header_limit(head_limit);
  body_limit(boost::none);
}

void ResponseReader::on_request_impl(http::verb, string_view, string_view, int, error_code& ec) {
  ec = http::error::bad_method;
}

void ResponseReader::on_response_impl(int code, string_view reason, int, error_code& ec) {
  // Three digits outside 100..599 are no HTTP status: nothing to pass on.
  if (code < 100 || code > 599) {
    ec = http::error::bad_status;
    return;
  }
  out_.status = static_cast<unsigned>(code);
  out_.reason.assign(reason.data(), reason.size());
}

void ResponseReader::on_field_impl(http::field, string_view name, string_view value, error_code&) {
  out_.headers.push_back({std::string(name), std::string(value)});
}

std::size_t ResponseReader::take(string_view data, error_code& ec) {
  std::size_t room = body_limit_ > body_->size() ? body_limit_ - body_->size() : 0;
  std::size_t taken = std::min(room, data.size());
  append_body(*body_, data.substr(0, taken), ec);
  if (!ec && taken < data.size()) ec = http::error::need_buffer;
  return taken;
}

std::size_t ResponseReader::on_body_impl(string_view data, error_code& ec) {
  return take(data, ec);
}

std::size_t ResponseReader::on_chunk_body_impl(std::uint64_t, string_view data, error_code& ec) {
  return take(data, ec);
}

}  // namespace arko::net
