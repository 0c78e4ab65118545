/*
 * Turns a handler's Response into the bytes that precede its body. The caller picks the framing
 * with framing_for and passes it in the options; write_answer_head then filters the handler's
 * headers, adds the one framing header that fits and settles whether the connection closes. The
 * caller must act on the returned close flag, since the text already announces it. The only state
 * kept between calls is each thread's formatted date.
 */
#include "src/server/answer_head.hpp"

#include <boost/beast/http/status.hpp>
#include <ctime>
#include <string_view>

#include "core/text/ascii.hpp"
#include "core/text/decimal.hpp"

namespace viewer {

namespace {

using arko::text::iequals;
// Literals as views: appending a char pointer costs a strlen call each time.
using namespace std::string_view_literals;

// "date" header value, formatted once per second per thread.
std::string_view http_date() {
  thread_local std::time_t cached_second = 0;
  thread_local char text[40];
  thread_local std::size_t length = 0;
  std::time_t now = std::time(nullptr);
  if (now != cached_second) {
    std::tm parts;
    gmtime_r(&now, &parts);
    length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    cached_second = now;
  }
  // Views the thread's own buffer, which a later call may overwrite, so the caller copies it at
  // once.
  return {text, length};
}

std::uint64_t body_length(const Response& response) {
  // When rest is set, body holds only the first part or nothing, so the length comes from rest.
  // The fallback to body.size() is right only for a whole body, hence Framing::length must not be
  // chosen for a rest of unknown length.
  if (response.rest)
    if (auto length = response.rest->length()) return *length;
  return response.body.size();
}

void append_status_line(std::string& out, unsigned status, int version) {
  out += version == 10 ? "HTTP/1.0 "sv : "HTTP/1.1 "sv;
  arko::text::append_decimal(out, status);
  out += ' ';
  auto reason =
      boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  // An unknown status gets no reason, but the space after the number stays, as the status line's
  // format requires.
  if (reason != "<unknown-status>") out.append(reason.data(), reason.size());
  out += "\r\n"sv;
}

void append_header(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": "sv;
  out += value;
  out += "\r\n"sv;
}

}  // namespace

Framing framing_for(const Response& response, int version) {
  if (!response.rest || response.rest->length()) return Framing::length;
  return version == 10 ? Framing::until_close : Framing::chunked;
}

bool status_has_body(unsigned status) {
  // Leaves out 1xx, 204 and 304, which HTTP defines as ending at the blank line.
  return status >= 200 && status != 204 && status != 304;
}

AnswerHead write_answer_head(const Response& response, const AnswerHeadOptions& options) {
  AnswerHead head;
  std::string& out = head.text;
  // A guess that saves regrowth, not a limit: five headers reserve 160 + 5 * 48 = 400 bytes.
  out.reserve(160 + response.headers.size() * 48);
  append_status_line(out, response.status, options.version);

  bool length_given = false;
  for (const Header& header : response.headers) {
    // The body we send decides the framing; a HEAD answer may carry the length of the
    // body it stands for.
    if (iequals(header.name, "transfer-encoding")) continue;
    if (iequals(header.name, "content-length")) {
      // On a HEAD answer the first content-length wins and repeats are dropped. A forwarded length
      // of 5000 thus stays 5000 although the body here is empty, and length_given keeps a second
      // framing header from being added below.
      if (!options.head_request || length_given) continue;
      length_given = true;
    }
    if (iequals(header.name, "connection")) {
      if (iequals(header.value, "close")) head.close = true;
      continue;
    }
    append_header(out, header.name, header.value);
  }
  if (status_has_body(response.status) && !length_given) {
    switch (options.framing) {
      case Framing::length:
        out += "content-length: "sv;
        arko::text::append_decimal(out, body_length(response));
        out += "\r\n"sv;
        break;
      case Framing::chunked:
        out += "transfer-encoding: chunked\r\n"sv;
        break;
      case Framing::until_close:
        // No header tells where this body ends, so the close is forced even if keep_alive was
        // asked for.
        head.close = true;
        break;
    }
  }
  if (!options.keep_alive || head.close) {
    head.close = true;
    out += "connection: close\r\n"sv;
  } else if (options.version == 10) {
    // HTTP/1.1 connections persist by default; a 1.0 client has to be told.
    out += "connection: keep-alive\r\n"sv;
  }
  append_header(out, "date"sv, http_date());
  out += "\r\n"sv;
  return head;
}

}  // namespace viewer
