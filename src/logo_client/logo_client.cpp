// korvelan-logo-client PROGRAM [ARGUMENT...]: hands a logo command line and its standard input to a
// drawing worker of the resident renderer (renderer.py). The wrapper runs it while a batch of logos is
// drawn, when the program names it (KORVELAN_LOGO_CLIENT, like the renderer's socket). The worker's
// reply is taken only when it is complete (status, then standard output, then error output): the image
// goes to standard output, the messages to the error output, and the command's exit status becomes
// this one's. Without a socket or a reply wait, with a terminal as input, with a socket held by another
// user, or with a worker that refuses, fails or dies before its reply is complete, PROGRAM runs here on
// the same input, so the caller sees no difference but the time. A reply wait that passes unanswered
// ends the batch's use of the renderer: this client removes the socket, so every later command of the
// batch runs its program at once. It runs once for every logo, so it is linked statically: there is
// nothing to load and relocate at its start.
//
// Messages (logo_worker.py): fields of an 8-byte big-endian length and that many bytes; the request is
// the working folder, the file mask (octal), standard input, the argument count, the arguments and
// one NAME=VALUE field per environment entry, ended by shutting down the sending side.
//
// The wrapper (weblogo), the renderer and its workers lie in run/weblogo-3.4/.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/logo_variables.h"
#include "outputs/write_all.h"

extern char** environ;

namespace korvelan {
namespace {

using Clock = std::chrono::steady_clock;

bool readAll(int fd, std::string& out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

void addField(std::string& message, std::string_view item) {
  for (int shift = 56; shift >= 0; shift -= 8)
    message += static_cast<char>((static_cast<std::uint64_t>(item.size()) >> shift) & 0xFF);
  message.append(item);
}

// The fields of a message; none when it breaks off inside one.
std::optional<std::vector<std::string_view>> fields(std::string_view blob) {
  std::vector<std::string_view> out;
  while (!blob.empty()) {
    if (blob.size() < 8) return std::nullopt;
    std::uint64_t size = 0;
    for (int i = 0; i < 8; ++i) size = (size << 8) | static_cast<unsigned char>(blob[i]);
    blob.remove_prefix(8);
    if (size > blob.size()) return std::nullopt;
    out.push_back(blob.substr(0, size));
    blob.remove_prefix(size);
  }
  return out;
}

// The reply wait in milliseconds, as the program names it; none unless it is a whole number above 0.
std::optional<int> replyMilliseconds() {
  const char* text = std::getenv(kLogoWaitsVariable);
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long wait = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || wait <= 0 || wait > 86'400'000) return std::nullopt;
  return static_cast<int>(wait);
}

struct Answer {
  int status;
  std::string out;
  std::string err;
};

struct Asked {
  std::optional<Answer> answer;  // none when there is no complete one
  bool waitPassed = false;       // the reply wait passed without one
};

// Whether the process listening at the other end of the connection runs as this one's user: the
// request holds the whole environment and the matrix, for nobody else's eyes.
bool listenerIsOwnUser(int conn) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == geteuid();
}

// Sends the request and takes the whole reply before the deadline.
Asked askRenderer(const std::string& path, const std::string& request, int waitMs) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return {};
  path.copy(address.sun_path, path.size());
  const int conn = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (conn < 0) return {};
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  bool waitPassed = false;  // a wait below ended at the deadline
  auto wait = [&](short events) {
    for (;;) {
      // Rounded up: a poll of the whole milliseconds left would end just short of the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd entry{conn, events, 0};
      const int polled = left > 0 ? poll(&entry, 1, static_cast<int>(left)) : 0;
      if (polled > 0) return true;
      waitPassed = polled == 0;
      if (polled == 0 || errno != EINTR) return false;
    }
  };
  std::string reply;
  bool complete = false;
  // Connecting waits only while the renderer's queue is full, at most the whole wait; sending and
  // receiving wait until the deadline.
  const timeval connectWait{waitMs / 1000, (waitMs % 1000) * 1000};
  setsockopt(conn, SOL_SOCKET, SO_SNDTIMEO, &connectWait, sizeof connectWait);
  const bool connected = connect(conn, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  waitPassed = !connected && (errno == EAGAIN || errno == EINPROGRESS);  // the queue stayed full
  if (connected && listenerIsOwnUser(conn)) {
    std::string_view rest = request;
    bool sent = true;
    while (sent && !rest.empty()) {
      const ssize_t put = send(conn, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0)
        rest.remove_prefix(static_cast<std::size_t>(put));
      else if (put < 0 && errno == EAGAIN)
        sent = wait(POLLOUT);
      else
        sent = put < 0 && errno == EINTR;
    }
    if (sent && shutdown(conn, SHUT_WR) == 0) {
      char buffer[1 << 16];
      while (!complete) {
        const ssize_t got = recv(conn, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
          reply.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0)
          complete = true;
        else if (!(errno == EINTR || (errno == EAGAIN && wait(POLLIN))))
          break;
      }
    }
  }
  close(conn);
  // Without an answer: whether connecting, sending or receiving waited out the deadline (the end of a
  // worker that the renderer killed at its own deadline, just after this one, counts too).
  const Asked none{std::nullopt, waitPassed || Clock::now() >= deadline};
  if (!complete) return none;
  const auto items = fields(reply);
  if (!items || items->size() != 3) return none;
  // A decimal status; a negative one says the renderer refuses, and the command runs here.
  const std::string_view status = (*items)[0];
  if (status.empty() || status.size() > 9 || status.find_first_not_of("0123456789") != std::string_view::npos)
    return none;
  return {Answer{std::atoi(std::string(status).c_str()), std::string((*items)[1]), std::string((*items)[2])}};
}

// After a reply wait passed unanswered, the batch's later commands run their programs at once: the
// wrapper and the client find no socket. Said by the client that removed it, once a batch.
void giveUpRenderer(const char* socketPath, int waitMs) {
  if (unlink(socketPath) != 0) return;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", waitMs / 1000.0);
  writeAll(2, std::string("korvelan-logo-client: the logo renderer gave no reply within ") + seconds +
                  " s; the batch's logo commands draw on their own.\n");
}

std::string request(const std::string& stdinBytes, int argc, char** argv) {
  std::string message;
  std::string cwd(4096, '\0');
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return "";
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  const mode_t mask = umask(0);
  umask(mask);
  char octal[16];
  std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mask));
  addField(message, cwd);
  addField(message, octal);
  addField(message, stdinBytes);
  addField(message, std::to_string(argc));
  for (int i = 0; i < argc; ++i) addField(message, argv[i]);
  for (char** entry = environ; *entry != nullptr; ++entry) addField(message, *entry);
  return message;
}

int run(int argc, char** argv) {
  if (argc < 2) {
    writeAll(2, "usage: korvelan-logo-client PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const char* socketPath = std::getenv(kLogoSocketVariable);
  const std::optional<int> waitMs = replyMilliseconds();
  std::optional<std::string> stdinBytes;
  if (socketPath != nullptr && *socketPath != '\0' && waitMs && !isatty(0)) {
    std::string bytes;
    if (readAll(0, bytes)) stdinBytes = std::move(bytes);
  }
  if (stdinBytes) {
    const std::string message = request(*stdinBytes, argc - 1, argv + 1);
    const Asked asked = message.empty() ? Asked{} : askRenderer(socketPath, message, *waitMs);
    const std::optional<Answer>& answer = asked.answer;
    if (asked.waitPassed) giveUpRenderer(socketPath, *waitMs);
    if (answer) {
      if (!writeAll(1, answer->out)) {
        const std::string error = std::string("korvelan-logo-client: ") + std::strerror(errno) + "\n";
        writeAll(2, error);
        return 1;
      }
      writeAll(2, answer->err);
      return answer->status;
    }
    // The input is read already: the program gets the same bytes from a memory file.
    const int fd = memfd_create("logo-input", MFD_CLOEXEC);
    if (fd < 0 || !writeAll(fd, *stdinBytes) || lseek(fd, 0, SEEK_SET) != 0 || dup2(fd, 0) < 0) {
      const std::string error = std::string("korvelan-logo-client: ") + std::strerror(errno) + "\n";
      writeAll(2, error);
      return 1;
    }
    close(fd);
  }
  execvp(argv[1], argv + 1);
  const std::string error = std::string(argv[1]) + ": " + std::strerror(errno) + "\n";
  writeAll(2, error);
  return 127;
}

}  // namespace
}  // namespace korvelan

int main(int argc, char** argv) {
  return korvelan::run(argc, argv);
}
