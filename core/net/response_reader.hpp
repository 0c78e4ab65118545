#pragma once
// Reads one HTTP/1 answer's status, headers and body through Beast's parser straight
// into an IncomingResponse, with no field container in between (whose 16-bit offsets
// cannot hold a large field). A peer that sends more than memory holds fails the read
// (not_enough_memory) instead of ending the process.

#include <boost/beast/http/basic_parser.hpp>
#include <cstdint>

#include "core/net/unix_http_exchange.hpp"

namespace arko::net {

class ResponseReader final : public boost::beast::http::basic_parser<false> {
 public:
  ResponseReader(IncomingResponse& out, std::uint32_t head_limit);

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

  IncomingResponse& out_;
};

}  // namespace arko::net
