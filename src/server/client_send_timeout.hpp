#pragma once
// How long a client may take no byte of an answer before it is disconnected, as a
// front server's send time-out does: otherwise a reader that stops reading would keep
// its answer's buffers, and the books server's connection behind them, for ever.

#include <chrono>

namespace viewer {

// Defined alone in its translation unit, so that a build for the tests can link a
// shorter one in its place.
extern const std::chrono::milliseconds client_send_timeout;

}  // namespace viewer
