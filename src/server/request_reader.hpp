#pragma once
// Reads one HTTP/1 request head and body through Beast's parser without a general
// header container: only the headers the handlers use are kept, so no field is too
// large to store and none allocates. It also enforces the framing rules that keep a
// body from ever being read as the next request.

#include <boost/beast/http/basic_parser.hpp>
#include <cstddef>
#include <string>

#include "core/net/head_limit.hpp"
#include "src/server/http_message.hpp"

namespace viewer {

class RequestReader final : public boost::beast::http::basic_parser<true> {
 public:
  static constexpr std::size_t largest_head = arko::net::max_head_bytes;
  static constexpr std::size_t most_headers = 100;

  RequestReader();

  // Bytes of body to accept; set once the head is read, before the body.
  void set_body_limit(std::size_t limit) { limit_ = limit; }

  Request request;
  bool expect_continue() const { return expect_continue_; }
  bool too_large() const { return too_large_; }
  int version() const { return version_; }
  // The status a refused head is answered with (400 or 501), or 0. A Transfer-Encoding
  // that does not end in chunked leaves the body's length unknown; a coding before
  // chunked is one the viewer cannot undo.
  unsigned refusal() const { return refusal_; }
  // An HTTP/1.0 request with a Transfer-Encoding: its framing is not to be trusted
  // beyond this request, so the connection closes after the answer.
  bool must_close() const { return must_close_; }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;

  std::size_t limit_ = 0;
  std::size_t fields_ = 0;
  std::string transfer_codings_;  // every Transfer-Encoding value, comma-joined
  bool has_transfer_encoding_ = false;
  bool in_trailer_ = false;
  bool expect_continue_ = false;
  bool too_large_ = false;
  bool must_close_ = false;
  unsigned refusal_ = 0;
  int version_ = 11;

  void on_request_impl(boost::beast::http::verb, string_view method, string_view target,
                       int version, error_code&) override;
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(boost::beast::http::field name, string_view, string_view value,
                     error_code& ec) override;
  void on_header_impl(error_code& ec) override;
  void on_body_init_impl(boost::optional<std::uint64_t> const& length, error_code& ec) override;
  std::size_t on_body_impl(string_view body, error_code& ec) override { return take(body, ec); }
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override {
    return take(body, ec);
  }
  void on_finish_impl(error_code&) override {}

  std::size_t take(string_view body, error_code& ec);
};

// The status a head that could not be read is refused with: the reader's own refusal,
// 431 for a head too large, 400 for one that breaks the grammar; 0 when the connection
// just closes (the client left, or its head broke off).
unsigned head_refusal(const boost::beast::error_code& read_error, const RequestReader& reader);

}  // namespace viewer
