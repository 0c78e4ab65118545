// Linked into a build of the viewer for the tests in place of the usual time-out, so
// that a stalled client is disconnected within a test's patience.

#include "src/server/client_send_timeout.hpp"

namespace viewer {

const std::chrono::milliseconds client_send_timeout{ARKO_SHORT_SEND_TIMEOUT_MS};

}  // namespace viewer
