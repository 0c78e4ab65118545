/*
 * Collects a request from the parser's callbacks: the request line, then the few header fields
 * that matter, then the body under a limit the caller sets. Refusals are recorded in members
 * beside the parser's error code, and head_refusal turns the two into a status once reading the
 * head has failed.
 */
#include "src/server/request_reader.hpp"

#include <algorithm>
#include <boost/beast/http/error.hpp>

#include "core/json/read_padding.hpp"
#include "core/text/ascii.hpp"

namespace viewer {

namespace http = boost::beast::http;
using arko::text::iequals;

namespace {

// A declared length is a promise, not bytes: memory follows what arrives.
constexpr std::size_t largest_body_reserve = 64 * 1024;

// True when the list names a coding other than chunked (empty elements do not count).
bool names_other_coding(std::string_view codings) {
  for (;;) {
    auto comma = codings.find(',');
    auto element = arko::text::trim(codings.substr(0, comma));
    if (!element.empty() && !iequals(element, "chunked")) return true;
    if (comma == std::string_view::npos) return false;
    codings.remove_prefix(comma + 1);
  }
}

}  // namespace

RequestReader::RequestReader() {
  header_limit(largest_head);
  basic_parser::body_limit(boost::none);  // each route applies its own
}

void RequestReader::on_request_impl(http::verb, string_view method, string_view target, int version,
                                    error_code&) {
  request.method.assign(method.data(), method.size());
  request.target.assign(target.data(), target.size());
  version_ = version;
}

void RequestReader::on_field_impl(http::field name, string_view, string_view value,
                                  error_code& ec) {
  // Counted before the trailer test, so headers and trailers share the limit; the 101st field
  // fails.
  if (++fields_ > most_headers) {
    ec = http::error::header_limit;
    return;
  }
  if (in_trailer_) return;  // trailers never stand in for headers
  std::string_view text(value.data(), value.size());
  if (name == http::field::content_type) {
    if (!request.content_type) request.content_type.emplace(text);
  } else if (name == http::field::expect) {
    expect_continue_ = iequals(text, "100-continue");
  } else if (name == http::field::transfer_encoding) {
    // Repeated headers are joined in order of arrival, so "gzip" and then "chunked" are judged as
    // "gzip,chunked".
    if (has_transfer_encoding_) transfer_codings_ += ',';
    transfer_codings_.append(text);
    has_transfer_encoding_ = true;
  }
}

void RequestReader::on_header_impl(error_code& ec) {
  // Set before any return, as fields that arrive from here on are trailers.
  in_trailer_ = true;
  if (!has_transfer_encoding_) return;
  // "gzip" alone gets 400, as chunked is not last; "gzip, chunked" passes this test and gets 501.
  if (!chunked())
    refusal_ = 400;
  else if (names_other_coding(transfer_codings_))
    refusal_ = 501;
  if (refusal_) {
    ec = http::error::bad_transfer_encoding;
    return;
  }
  must_close_ = version_ == 10;
}

void RequestReader::on_body_init_impl(boost::optional<std::uint64_t> const& length,
                                      error_code& ec) {
  // A declared length over the limit fails before any body is stored. A chunked body declares
  // none, so only take() can limit it.
  if (length && *length > limit_) {
    too_large_ = true;
    ec = http::error::body_limit;
  } else if (length) {
    // With room behind it, so that a JSON body is read where it lies.
    request.body.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(*length, largest_body_reserve)) +
        arko::json::read_padding);
  }
}

std::size_t RequestReader::take(string_view body, error_code& ec) {
  // Checked before appending, so the stored body never exceeds the limit; a piece that would cross
  // it is dropped whole.
  if (request.body.size() + body.size() > limit_) {
    too_large_ = true;
    ec = http::error::body_limit;
    return 0;
  }
  request.body.append(body.data(), body.size());
  return body.size();
}

unsigned head_refusal(const boost::beast::error_code& read_error, const RequestReader& reader) {
  // Comes first because a refused Transfer-Encoding also sets a parser error, which would turn a
  // 501 into 400 below.
  if (reader.refusal()) return reader.refusal();
  if (read_error == http::error::header_limit || read_error == http::error::buffer_overflow)
    return 431;
  // Any parser error code serves to fetch the category. partial_message belongs to it too, but
  // means that the input ended early, so it gets no answer.
  bool grammar = read_error.category() == http::make_error_code(http::error::bad_target).category();
  if (grammar && read_error != http::error::partial_message) return 400;
  return 0;
}

}  // namespace viewer
