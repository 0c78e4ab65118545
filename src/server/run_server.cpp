/*
 * Sets up the viewer's Unix socket, then accepts connections in an endless loop and hands each to
 * a worker's executor. Setup runs in a fixed order: directory, removal of the old socket file,
 * bind and listen, then handover to the acceptor. A failed step there writes a message and aborts
 * the process, while a failed accept is only logged and retried.
 */
#include "src/server/run_server.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <system_error>

#include "core/io/standard_error.hpp"
#include "core/net/unix_socket_path.hpp"
#include "core/text/os_error.hpp"
#include "core/text/utf8.hpp"
#include "src/base/logging.hpp"
#include "src/base/version.hpp"
#include "src/server/connection.hpp"
#include "src/server/socket_paths.hpp"

namespace viewer {

namespace asio = boost::asio;
using asio::local::stream_protocol;

namespace {

using arko::text::os_error_text;

[[noreturn]] void abort_with(const char* message, int code) {
  arko::io::write_standard_error(std::string(message) + ": " + os_error_text(code) + "\n");
  std::abort();
}

// A non-blocking, close-on-exec listening socket with the largest backlog the
// system allows; the errno of the failing step otherwise.
std::expected<int, int> bind_listener(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Must come before the memcpy, which would otherwise write past sun_path for a long path.
  if (!arko::net::fits_unix_socket_address(path)) return std::unexpected(ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, INT_MAX) != 0) {
    // Saved before close, which may overwrite errno.
    int code = errno;
    ::close(fd);
    return std::unexpected(code);
  }
  return fd;
}

}  // namespace

asio::awaitable<void> run_server(ServerConfig config,
                                 std::function<asio::any_io_executor()> next_worker) {
  auto state =
      std::make_shared<const AppState>(AppState{resolve_books_socket(config.books_socket)});
  Router router(state, config.routes);

  std::string base = socket_base_dir();
  std::error_code dir_error;
  // The error_code overload reports failure without throwing; a directory that already exists is
  // no error.
  std::filesystem::create_directories(viewer_socket_dir(base), dir_error);
  if (dir_error) abort_with("Failed to create socket directory", dir_error.value());

  std::string socket_path = viewer_socket_path(base);
  ::unlink(socket_path.c_str());  // a stale socket, or another instance's: every error ignored
  // bind creates the socket file and fails if the name exists, hence the unlink just before.
  auto fd = bind_listener(socket_path);
  if (!fd) abort_with("Failed to bind Unix socket", fd.error());

  auto executor = co_await asio::this_coro::executor;
  stream_protocol::acceptor acceptor(executor);
  boost::system::error_code assign_error;
  // From here the acceptor owns the descriptor and closes it.
  acceptor.assign(stream_protocol(), *fd, assign_error);
  if (assign_error) abort_with("Failed to bind Unix socket", assign_error.value());

  LOG_INFO("");
  LOG_INFO("Arko Books Viewer v" + std::string(program_version));
  LOG_INFO("  Socket: " + arko::text::utf8_lossy(socket_path));
  LOG_INFO("");
  LOG_INFO("Listening on Unix socket (HTTP)");

  asio::steady_timer pause(executor);
  for (;;) {
    // Asked before each attempt, so a failed accept uses up a pick too.
    auto worker = next_worker();
    auto [error, stream] =
        co_await acceptor.async_accept(worker, asio::as_tuple(asio::use_awaitable));
    if (error) {
      LOG_DEBUG("Unix socket accept error: " + os_error_text(error.value()));
      // Some errors last, such as running out of descriptors; without the pause the loop would
      // spin on them.
      pause.expires_after(std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    // Posted so that serving starts on the worker's executor and not in the accept loop. The
    // lambda is mutable because it moves its captures out; its router copy keeps the route table
    // alive.
    asio::post(worker, [stream = std::move(stream), router]() mutable {
      serve_connection(std::move(stream), std::move(router));
    });
  }
}

}  // namespace viewer
