#pragma once
// The books server's answer as the pass-through routes pass it on. A body that comes
// whole within the first part is held whole, as any other answer; a larger one is
// handed on a part at a time, each part read from the books server only once the
// client has taken the one before, so that a forward holds one part, whatever the
// body's size and however slowly its reader reads.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/net/unix_http_exchange.hpp"
#include "src/server/http_message.hpp"

namespace viewer {

// The bytes of body a forward holds at a time. Measured on 64 connections of 1 MiB and
// 64 MiB answers: 64 and 128 KiB parts lost up to a quarter of the throughput; 512 KiB
// and 1 MiB gained little beyond the noise while the peak memory grew with them
// (45 and 80 MB against 25 MB).
inline constexpr std::size_t pass_through_part_bytes = 256 * 1024;

struct PassedAnswer {
  // Status, reason and headers; the whole body or its first part, or the description
  // of a body that broke off within the first part (`body` then empty).
  arko::net::IncomingResponse head;
  // Set when the body goes on past the first part.
  std::unique_ptr<BodySource> rest;
};

// Sends the request to the books server and reads its answer's first part; the error
// text of `proxy_request` when the forward failed. With `count_only` (a HEAD answered
// from a GET), a body that goes on is read to its end and only counted: `rest` then
// holds its length and nothing more, and `body` stays empty. A body that breaks off is
// described in `head.body_error`. The request's views must outlive the call.
boost::asio::awaitable<std::expected<PassedAnswer, std::string>> forward_answer(
    std::string_view socket_path, arko::net::OutgoingRequest request, bool count_only);

}  // namespace viewer
