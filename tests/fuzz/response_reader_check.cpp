// The exchange's response reader against a reference framing. The input drives a
// generator of valid answers (interim answers first, then one with a Content-Length,
// a chunked body with extensions and trailers, or a body that ends with the
// connection) whose heads and bodies are known; the bytes may then be mutated.
// However the bytes are split into arrivals, the reader must see the same answer, and
// for unmutated bytes exactly the generated one.

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/net/response_reader.hpp"
#include "tests/fuzz/checks.hpp"
#include "tests/fuzz/wire_input.hpp"

namespace fuzz {

namespace {

constexpr std::uint32_t head_limit = 8192;

struct Outcome {
  unsigned status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // "done", or the error that ended the read. Which error depends on the arrivals, so
  // outcomes compare by whether one ended in error.
  std::string end;
  bool failed() const { return end != "done"; }
  bool operator==(const Outcome& other) const {
    if (failed() || other.failed()) return failed() == other.failed();
    return status == other.status && reason == other.reason && headers == other.headers &&
           body == other.body;
  }
};

std::string header_lines(Bytes& in, Outcome& seen) {
  std::string out;
  for (std::size_t i = in.below(4); i > 0; --i) {
    std::string name = "X-" + in.text(1 + in.below(6), token_chars);
    std::string value = in.text(in.below(10), value_chars);
    out += name + ":" + value + "\r\n";
    // The parser hands values over without surrounding blanks.
    auto first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? "" : value.substr(first);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    seen.headers.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

// Interim answers, then one valid answer written out, and what the reader must make of it.
std::string generate(Bytes& in, bool head_request, Outcome& seen) {
  std::string out;
  for (std::size_t interim = in.below(3); interim > 0; --interim) {
    static constexpr std::string_view lines[] = {"100 Continue", "102 Processing",
                                                 "103 Early Hints"};
    Outcome ignored;
    out +=
        "HTTP/1.1 " + std::string(lines[in.below(3)]) + "\r\n" + header_lines(in, ignored) + "\r\n";
  }
  static constexpr unsigned statuses[] = {200, 201, 204, 206, 304, 400, 404, 502, 599};
  seen.status = statuses[in.below(std::size(statuses))];
  seen.reason = in.text(in.below(12), "abc XYZ-");
  while (!seen.reason.empty() && seen.reason.back() == ' ') seen.reason.pop_back();
  out += "HTTP/1.1 " + std::to_string(seen.status) + " " + seen.reason + "\r\n";
  out += header_lines(in, seen);
  std::string body = in.text(in.below(200), body_chars);
  bool no_body = head_request || seen.status == 204 || seen.status == 304;
  seen.end = "done";
  switch (in.below(3)) {
    case 0: {
      std::string length = std::to_string(body.size());
      seen.headers.emplace_back("Content-Length", length);
      out += "Content-Length: " + length + "\r\n\r\n";
      if (!no_body) out += body, seen.body = body;
      return out;
    }
    case 1: {
      seen.headers.emplace_back("Transfer-Encoding", "chunked");
      out += "Transfer-Encoding: chunked\r\n\r\n";
      if (no_body) return out;
      seen.body = body;
      std::string_view rest = body;
      while (!rest.empty()) {
        std::size_t size = std::min(rest.size(), 1 + in.below(64));
        char digits[20];
        std::snprintf(digits, sizeof digits, in.below(2) ? "%zx" : "%zX", size);
        out += digits;
        if (in.below(3) == 0) out += ";" + in.text(1 + in.below(5), token_chars);
        out += "\r\n";
        out.append(rest.substr(0, size));
        out += "\r\n";
        rest.remove_prefix(size);
      }
      out += "0\r\n";
      if (in.below(2)) {
        // Trailer fields are kept after the headers, as they come.
        std::string value = in.text(in.below(8), "abc/;=,0123456789");
        seen.headers.emplace_back("X-Trailer", value);
        out += "X-Trailer: " + value + "\r\n";
      }
      return out + "\r\n";
    }
    default:  // the body ends with the connection
      out += "\r\n";
      if (!no_body) out += body, seen.body = body;
      return out;
  }
}

// What the reader makes of `bytes` arriving in pieces at `splits` (ascending offsets),
// driven as the exchange drives it: a fresh reader for each head until one of 200 or
// more, interim heads spending the head limit, then the body until the connection
// ends.
Outcome read_answer(std::string_view bytes, const std::vector<std::size_t>& splits,
                    bool head_request) {
  namespace http = boost::beast::http;
  Outcome outcome;
  arko::net::IncomingResponse response;
  std::string pending;  // arrived, not yet consumed
  Feed feed(bytes, splits);
  std::uint32_t head_room = head_limit;
  std::size_t head_bytes = 0;  // used by the current reader
  auto reader = std::make_optional<arko::net::ResponseReader>(response, head_room);
  reader->skip(head_request);
  auto finish = [&](std::string end) {
    outcome.status = response.status;
    outcome.reason = response.reason;
    for (auto& [name, value] : response.headers) outcome.headers.emplace_back(name, value);
    outcome.body = response.body;
    outcome.end = std::move(end);
    return outcome;
  };
  for (;;) {
    if (reader->is_done() && response.status < 200) {
      if (response.status == 0) return finish("no status");
      head_room -= static_cast<std::uint32_t>(std::min<std::size_t>(head_bytes, head_room));
      head_bytes = 0;
      response = {};
      reader.emplace(response, head_room);
      reader->skip(head_request);
      continue;
    }
    if (reader->is_done()) return finish("done");
    if (reader->is_header_done() && response.status == 101) return finish("101");
    boost::beast::error_code ec;
    std::size_t used = pending.empty() ? 0 : reader->put(boost::asio::buffer(pending), ec);
    pending.erase(0, used);
    head_bytes += used;  // all of it head, for an interim answer
    if (!ec && used > 0) continue;
    if (ec && ec != http::error::need_more) return finish(ec.message());
    if (!feed.exhausted()) {
      feed.next_piece(pending);
      continue;
    }
    // The peer has sent everything and closed.
    if (!reader->got_some()) return finish("end of stream");
    ec = {};
    reader->put_eof(ec);
    if (ec) return finish(ec.message());
    if (!reader->is_done()) return finish("partial");
  }
}

std::string describe(const Outcome& outcome) {
  std::string out = std::to_string(outcome.status) + " " + outcome.reason + "\n";
  for (const auto& [name, value] : outcome.headers) out += name + ": " + value + "\n";
  return out + "body " + std::to_string(outcome.body.size()) + " bytes\nend: " + outcome.end + "\n";
}

}  // namespace

void check_response_reader(std::string_view input) {
  Bytes in(input);
  bool head_request = in.below(4) == 0;
  Outcome expected;
  std::string bytes = generate(in, head_request, expected);

  bool mutated = maybe_mutate(in, bytes);
  Arrivals split = arrivals(in, bytes);

  Outcome whole = read_answer(bytes, {}, head_request);
  require_same(read_answer(bytes, split.random, head_request), whole, bytes,
               "the same answer at random arrivals");
  require_same(read_answer(bytes, split.every_byte, head_request), whole, bytes,
               "the same answer byte by byte");
  if (!mutated) require_same(whole, expected, bytes, "the generated answer");
}

}  // namespace fuzz
