#include "helpers/helper_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string_view>

#include "outputs/write_all.h"

namespace korvelan {

namespace {

// The lines the helpers of the running step said, each with how often: fixed room, so that counting
// needs no memory. A line longer than a slot, or one that finds no slot free, is always said.
constexpr int kCountedLines = 32;
constexpr std::size_t kCountedLineLength = 512;
struct CountedLine {
  char text[kCountedLineLength];
  std::size_t size;
  long count;
};
std::mutex countedMutex;
CountedLine countedLines[kCountedLines];
int countedUsed = 0;
int countingSteps = 0;

// Whether the line (without its line end) is one of a PHP value's dump (var_dump: "array(2) {",
// "[0]=>", "string(3) \"err\"", "}"), which a PDF conversion that failed may print: its lines are
// alike from page to page, and would be counted apart from the dump they belong to.
bool phpDumpLine(std::string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
  const auto between = [&](std::string_view begin, std::string_view end) {
    return line.size() >= begin.size() + end.size() && line.starts_with(begin) && line.ends_with(end);
  };
  return line == "}" || line == "NULL" || between("[", "]=>") || between("string(", "\"") ||
         between("int(", ")") || between("float(", ")") || between("bool(", ")") ||
         (line.ends_with(") {") &&
          (line.find("array(") != std::string_view::npos || line.find("object(") != std::string_view::npos));
}

// True when the whole line (with its line end) was said before in the running step: it is counted
// and not said again. A line of a PHP value's dump is always said, and never counted.
bool saidBefore(const char* line, std::size_t size) {
  if (phpDumpLine(std::string_view(line, size - 1))) return false;
  std::lock_guard<std::mutex> lock(countedMutex);
  if (countingSteps == 0 || size > kCountedLineLength) return false;
  for (int i = 0; i < countedUsed; ++i) {
    CountedLine& known = countedLines[i];
    if (known.size == size && std::memcmp(known.text, line, size) == 0) {
      ++known.count;
      return true;
    }
  }
  if (countedUsed < kCountedLines) {
    CountedLine& slot = countedLines[countedUsed++];
    std::memcpy(slot.text, line, size);
    slot.size = size;
    slot.count = 1;
  }
  return false;
}

}  // namespace

OutputCopy::~OutputCopy() {
  flush();
  if (fd_ >= 0) close(fd_);
}

bool OutputCopy::readSome() {
  if (!open_) return false;
  const std::size_t room = sizeof buffer_ - used_;
  const ssize_t got = ::read(fd_, buffer_ + used_, room);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) {
    open_ = false;
    return false;
  }
  used_ += static_cast<std::size_t>(got);
  std::size_t lineEnd = used_;
  while (lineEnd > 0 && buffer_[lineEnd - 1] != '\n') --lineEnd;
  if (lineEnd == 0 && used_ == sizeof buffer_) lineEnd = used_;
  say(buffer_, lineEnd);
  std::copy(buffer_ + lineEnd, buffer_ + used_, buffer_);
  used_ -= lineEnd;
  return true;
}

void OutputCopy::drain() {
  if (!open_) return;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  for (int reads = 0; reads < 64 && open_; ++reads) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, 0) <= 0) break;
    readSome();
  }
  flush();
}

void OutputCopy::flush() {
  writeAll(STDERR_FILENO, buffer_, used_);
  used_ = 0;
}

void OutputCopy::say(const char* text, std::size_t size) {
  std::size_t unwritten = 0;
  for (std::size_t at = 0; at < size;) {
    const void* newline = std::memchr(text + at, '\n', size - at);
    const std::size_t end = newline != nullptr ? static_cast<const char*>(newline) - text + 1 : size;
    if (atLineStart_ && newline != nullptr) remember(text + at, end - at);
    if (atLineStart_ && newline != nullptr && saidBefore(text + at, end - at)) {
      writeAll(STDERR_FILENO, text + unwritten, at - unwritten);
      unwritten = end;
    }
    atLineStart_ = newline != nullptr;
    at = end;
  }
  writeAll(STDERR_FILENO, text + unwritten, size - unwritten);
}

void OutputCopy::remember(const char* line, std::size_t size) {
  // The dynamic loader's words (glibc's ld.so) when a program cannot start for a library.
  constexpr std::string_view kLoaderSays = ": error while loading shared libraries: ";
  const std::size_t length = size - 1;  // without the line end
  lastLineSize_ = length <= kKeptLine ? length : 0;
  std::memcpy(lastLine_, line, lastLineSize_);
  if (lastLineSize_ == 0 || std::string_view(line, length).find(kLoaderSays) == std::string_view::npos)
    return;
  std::memcpy(loaderLine_, line, lastLineSize_);
  loaderLineSize_ = lastLineSize_;
}

void copyToErrorStream(int fd) {
  OutputCopy copy(fd);
  while (copy.readSome()) {
  }
}

void startCountingHelperLines() {
  std::lock_guard<std::mutex> lock(countedMutex);
  if (countingSteps++ == 0) countedUsed = 0;
}

void sayCountedHelperLines(const char* stepName) {
  std::lock_guard<std::mutex> lock(countedMutex);
  if (countingSteps == 0 || --countingSteps > 0) return;
  // Written in pieces, without memory: the step may end because memory ran out.
  for (int i = 0; i < countedUsed; ++i) {
    const CountedLine& line = countedLines[i];
    if (line.count < 2) continue;
    char count[24];
    const auto written = std::to_chars(count, count + sizeof count, line.count);
    writeAll(STDERR_FILENO, "The helpers of ");
    writeAll(STDERR_FILENO, stepName);
    writeAll(STDERR_FILENO, " said this line ");
    writeAll(STDERR_FILENO, count, static_cast<std::size_t>(written.ptr - count));
    writeAll(STDERR_FILENO, " times: ");
    writeAll(STDERR_FILENO, line.text, line.size);
  }
  countedUsed = 0;
}

}  // namespace korvelan
