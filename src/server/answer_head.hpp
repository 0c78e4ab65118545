#pragma once
// The head of an answer as the client gets it: the status line, the handler's headers
// (less those the framing decides), the framing's own header, the connection's fate
// and the date.

#include <string>

#include "src/server/http_message.hpp"

namespace viewer {

// How a body's end is told: by its length in the head, by a last empty chunk, or by
// the end of the connection (to an HTTP/1.0 client when the length is not known).
enum class Framing { length, chunked, until_close };

// How `response`'s body is framed to a client speaking the HTTP `version` (10 for 1.0, 11 for 1.1).
Framing framing_for(const Response& response, int version);

// Whether an answer of this status carries a body (and so a framing).
bool status_has_body(unsigned status);

struct AnswerHeadOptions {
  int version = 11;           // the client's, as the parser gives it: 10 is HTTP/1.0
  bool head_request = false;  // a HEAD answer keeps the length of the body it stands for
  bool keep_alive = false;    // the client may send another request on this connection
  Framing framing = Framing::length;
};

struct AnswerHead {
  std::string text;    // up to and including the blank line
  bool close = false;  // the connection ends after this answer
};

AnswerHead write_answer_head(const Response& response, const AnswerHeadOptions& options);

}  // namespace viewer
