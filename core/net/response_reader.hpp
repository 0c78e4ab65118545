#pragma once
// Reads one HTTP/1 answer's status, headers and body through Beast's parser straight
// into an IncomingResponse, with no field container in between (whose 16-bit offsets
// cannot hold a large field). A peer that sends more than memory holds fails the read
// (not_enough_memory) instead of ending the process.
//
// Body bytes go to a sink of bounded size, so that a body can be read a part at a
// time: a byte beyond the bound stops the parser (need_buffer) where it is.

#include <boost/beast/http/basic_parser.hpp>
#include <cstdint>
#include <limits>
#include <string>

#include "core/net/unix_http_exchange.hpp"

namespace arko::net {

class ResponseReader final : public boost::beast::http::basic_parser<false> {
 public:
  // The body goes to `out.body`, without bound, until `body_into` says otherwise.
  ResponseReader(IncomingResponse& out, std::uint32_t head_limit);

  // Appends the body bytes that follow to `body` while it holds fewer than `limit`.
  void body_into(std::string& body, std::size_t limit) {
    body_ = &body;
    body_limit_ = limit;
  }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;

  void on_request_impl(boost::beast::http::verb, string_view, string_view, int,
                       error_code& ec) override;
  void on_response_impl(int code, string_view reason, int, error_code& ec) override;
  void on_field_impl(boost::beast::http::field, string_view name, string_view value,
                     error_code&) override;
  void on_header_impl(error_code&) override {}
  // Only bodies of no declared length come through here when the exchange reads; they
  // grow as they come.
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(string_view data, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view data, error_code& ec) override;
  void on_finish_impl(error_code&) override {}

  std::size_t take(string_view data, error_code& ec);

  IncomingResponse& out_;
  std::string* body_;
  std::size_t body_limit_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace arko::net
