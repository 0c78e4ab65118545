// The request reader against a reference framing. The input drives a generator of
// valid requests (Content-Length, chunked with extensions and trailers, or no body)
// whose heads and bodies are known; the bytes may then be mutated. However the bytes
// are split into arrivals, the reader must see the same requests with the same
// bodies, and for unmutated bytes exactly the generated ones.

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "src/server/request_reader.hpp"
#include "tests/fuzz/checks.hpp"
#include "tests/fuzz/wire_input.hpp"

namespace fuzz {

namespace {

constexpr std::size_t body_limit = 4096;

struct SeenRequest {
  std::string method, target, body;
  std::optional<std::string> content_type;
  bool operator==(const SeenRequest&) const = default;
};

struct Outcome {
  std::vector<SeenRequest> requests;
  // "eof", "closed", or the error that ended the connection. Which error depends on
  // the arrivals (the parser reads a start line before or after the head is whole),
  // so outcomes compare by whether one ended in error.
  std::string end;
  bool failed() const { return end != "eof" && end != "closed"; }
  bool operator==(const Outcome& other) const {
    return requests == other.requests && (failed() ? other.failed() : end == other.end);
  }
};

// One valid request written out, and what the reader must make of it.
std::string generate(Bytes& in, SeenRequest& seen) {
  static constexpr std::string_view methods[] = {"GET", "POST", "PUT", "DELETE", "PATCH"};
  seen.method = methods[in.below(std::size(methods))];
  seen.target = "/api/" + in.text(in.below(12), "abc%2F/._-~?=&");
  std::string head = seen.method + " " + seen.target + " HTTP/1.1\r\nHost: v\r\n";
  for (std::size_t i = in.below(3); i > 0; --i)
    head += "X-" + in.text(1 + in.below(6), token_chars) + ":" +
            in.text(in.below(10), value_chars) + "\r\n";
  if (in.below(2)) {
    seen.content_type = in.text(in.below(16), value_chars);
    // The reader keeps the value as the parser hands it: without surrounding blanks.
    while (!seen.content_type->empty() &&
           (seen.content_type->back() == ' ' || seen.content_type->back() == '\t'))
      seen.content_type->pop_back();
    while (!seen.content_type->empty() &&
           (seen.content_type->front() == ' ' || seen.content_type->front() == '\t'))
      seen.content_type->erase(0, 1);
    head += "Content-Type: " + *seen.content_type + "\r\n";
  }
  std::string body = in.text(in.below(200), body_chars);
  seen.body = body;
  switch (in.below(3)) {
    case 0:  // no body
      seen.body.clear();
      return head + "\r\n";
    case 1:
      return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    default: {
      std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
      std::string_view rest = body;
      while (!rest.empty()) {
        std::size_t size = std::min(rest.size(), 1 + in.below(64));
        char digits[20];
        std::snprintf(digits, sizeof digits, in.below(2) ? "%zx" : "%zX", size);
        out += std::string(in.below(3) == 0 ? 1 + in.below(3) : 0, '0') + digits;
        if (in.below(3) == 0)
          out += " ;" + in.text(1 + in.below(5), token_chars) + "=\"" +
                 in.text(in.below(6), "a b;=") + "\"";
        out += "\r\n";
        out.append(rest.substr(0, size));
        out += "\r\n";
        rest.remove_prefix(size);
      }
      out += "0\r\n";
      if (in.below(2)) out += "X-Trailer: " + in.text(in.below(8), value_chars) + "\r\n";
      return out + "\r\n";
    }
  }
}

// What the reader makes of `bytes` arriving in pieces at `splits` (ascending offsets),
// driven as a connection drives it: the head, then the route's body limit, then the body.
Outcome read_requests(std::string_view bytes, const std::vector<std::size_t>& splits) {
  namespace http = boost::beast::http;
  Outcome outcome;
  std::string pending;  // arrived, not yet consumed
  Feed feed(bytes, splits);
  auto reader = std::make_unique<viewer::RequestReader>();
  bool limit_set = false;
  auto take_request = [&] {
    const viewer::Request& r = reader->request;
    outcome.requests.push_back({r.method, r.target, r.body, r.content_type});
  };
  for (;;) {
    if (reader->is_done()) {
      take_request();
      if (!reader->keep_alive() || reader->must_close()) {
        outcome.end = "closed";
        return outcome;
      }
      reader = std::make_unique<viewer::RequestReader>();
      limit_set = false;
      continue;
    }
    if (reader->is_header_done() && !limit_set) {
      reader->set_body_limit(body_limit);
      limit_set = true;
    }
    boost::beast::error_code ec;
    std::size_t used = pending.empty() ? 0 : reader->put(boost::asio::buffer(pending), ec);
    pending.erase(0, used);
    if (!ec && used > 0) continue;
    if (ec && ec != http::error::need_more) {
      outcome.end = ec.message();
      if (reader->refusal()) outcome.end += " refused " + std::to_string(reader->refusal());
      return outcome;
    }
    if (!feed.exhausted()) {
      feed.next_piece(pending);
      continue;
    }
    // The client has sent everything and closed.
    if (!reader->got_some()) {
      outcome.end = pending.empty() ? "eof" : "unparsed bytes";
      return outcome;
    }
    ec = {};
    reader->put_eof(ec);
    if (!ec && reader->is_done()) {
      take_request();
      outcome.end = "eof";
    } else {
      outcome.end = ec ? ec.message() : "partial";
    }
    return outcome;
  }
}

std::string describe(const Outcome& outcome) {
  std::string out;
  for (const auto& r : outcome.requests)
    out += r.method + " " + r.target + " body " + std::to_string(r.body.size()) + " bytes\n";
  return out + "end: " + outcome.end + "\n";
}

}  // namespace

void check_request_reader(std::string_view input) {
  Bytes in(input);
  Outcome expected;
  std::string bytes;
  for (std::size_t count = 1 + in.below(3); count > 0; --count) {
    SeenRequest seen;
    bytes += generate(in, seen);
    expected.requests.push_back(std::move(seen));
  }
  expected.end = "eof";

  bool mutated = maybe_mutate(in, bytes);
  Arrivals split = arrivals(in, bytes);

  Outcome whole = read_requests(bytes, {});
  require_same(read_requests(bytes, split.random), whole, bytes,
               "the same requests at random arrivals");
  require_same(read_requests(bytes, split.every_byte), whole, bytes,
               "the same requests byte by byte");
  for (const SeenRequest& seen : whole.requests) FUZZ_REQUIRE(seen.body.size() <= body_limit);
  if (!mutated) require_same(whole, expected, bytes, "the generated requests");
}

}  // namespace fuzz
