#include "input/blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>
#include <utility>

#include "core/utf8.h"
#include "core/utilities.h"
#include "input/read_notes.h"
#include "system/run_end.h"

namespace korvelan {

std::string cleanLine(std::string line) {
  removeSpaces(line);
  while (!line.empty()) {
    const char last = line.back();
    if (last != ' ' && last != '\n' && last != '\r' && last != '\t') break;
    line.pop_back();
  }
  return line;
}

std::vector<std::string> splitTokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t from = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > from) tokens.push_back(line.substr(from, i - from));
  }
  return tokens;
}

namespace {

// An input or collection file held open for reading, with the size it had when it was opened.
// It is opened before it is looked at, so what is checked is what is read: a fifo or a device put
// in place of the named file cannot stall the open (O_NONBLOCK), and only a regular file is taken.
class InputFile {
 public:
  explicit InputFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
      whyNot_ = path.empty() ? "the path is empty" : "the path holds a NUL character";
      return;
    }
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      whyNot_ = std::strerror(errno);
      return;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
      whyNot_ = std::strerror(errno);
      close();
      return;
    }
    // Only a regular file can be read to its end: a folder or a pipe would never give one.
    if (!S_ISREG(info.st_mode)) {
      whyNot_ = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
      close();
      return;
    }
    const int flags = fcntl(fd_, F_GETFL);
    if (flags != -1) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    left_ = static_cast<std::size_t>(info.st_size);
  }
  ~InputFile() { close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& whyNot() const { return whyNot_; }  // why it did not open

  // Reads up to `size` bytes into `to`; 0 at the end of the size the file had when opened (a file
  // that grows while it is read would otherwise keep the reading going for as long as its writer
  // does), at its real end if it shrank, and at a read error.
  std::size_t read(char* to, std::size_t size) {
    while (fd_ >= 0 && left_ > 0) {
      const ssize_t got = ::read(fd_, to, std::min(size, left_));
      if (got > 0) {
        left_ -= static_cast<std::size_t>(got);
        return static_cast<std::size_t>(got);
      }
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    return 0;
  }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::size_t left_ = 0;
  std::string whyNot_;
};

// Some editors start a UTF-8 file with a byte-order mark; it is no part of the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The byte-order marks of UTF-16, little- and big-endian: such a file is no text of single bytes.
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

// The lines of a file, read in large pieces, without a byte-order mark at its start. Unlike getline
// it never holds more than one line of the permitted length (plus a piece), however long the line in
// the file is.
class LineReader {
 public:
  explicit LineReader(InputFile& in) : in_(in), piece_(std::size_t{1} << 16) {}

  // True when the file starts with a UTF-16 byte-order mark: it then gives no line at all.
  bool utf16() const { return utf16_; }

  // The next line without its line feed; false when the file (or its readable part) has ended
  // with no character left. Sets `tooLong` instead when the line passes kMaxLineLength.
  bool next(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    bool any = false;
    while (true) {
      if (at_ == end_ && !refill()) return any;
      any = true;
      const char* from = piece_.data() + at_;
      const auto* feed = static_cast<const char*>(std::memchr(from, '\n', end_ - at_));
      const std::size_t take = feed != nullptr ? static_cast<std::size_t>(feed - from) : end_ - at_;
      if (line.size() + take > kMaxLineLength) {
        tooLong = true;
        return true;
      }
      line.append(from, take);
      at_ += take;
      if (feed != nullptr) {
        ++at_;
        return true;
      }
    }
  }

 private:
  bool refill() {
    at_ = 0;
    end_ = in_.read(piece_.data(), piece_.size());
    if (first_) {
      first_ = false;
      // A regular file gives its first piece whole, so a mark at its start is within that piece.
      const std::string_view start(piece_.data(), end_);
      if (start.starts_with(kUtf16LittleMark) || start.starts_with(kUtf16BigMark)) {
        utf16_ = true;
        end_ = 0;
        return false;
      }
      if (start.starts_with(kByteOrderMark)) {
        at_ = kByteOrderMark.size();
        if (at_ == end_) return refill();
      }
    }
    return end_ > at_;
  }

  InputFile& in_;
  std::vector<char> piece_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool first_ = true;
  bool utf16_ = false;
};

// The path is shown printable: a collection's path holds the working directory, which may hold anything.
[[noreturn]] void failLongLine(const std::string& path, std::size_t lineNumber) {
  std::cout << "Error: line " << lineNumber << " of " << printableText(path) << " is longer than "
            << kMaxLineLength << " characters." << std::endl;
  endRun(1);
}

}  // namespace

bool readBlocks(const std::string& path, const std::function<void(inputBlock, std::size_t)>& onBlock,
                std::string* whyNot) {
  InputFile file(path);
  if (!file.isOpen()) {
    if (whyNot != nullptr) *whyNot = file.whyNot();
    return false;
  }

  LineReader lines(file);
  inputBlock block;
  std::string line;
  std::size_t lineNumber = 0;
  bool tooLong = false;
  // Reading stops at the end of the file and at a read error alike; either way the pending block
  // is handed on as if an empty line had followed it.
  while (lines.next(line, tooLong)) {
    ++lineNumber;
    if (tooLong) failLongLine(path, lineNumber);
    // A NUL byte would reach the names, the listing and the reports; no text file holds one.
    if (std::memchr(line.data(), '\0', line.size()) != nullptr)
      failNotText(
          path, "line " + std::to_string(lineNumber) + " holds a NUL byte (as a file saved as UTF-16 does)");
    line = cleanLine(std::move(line));
    if (!line.empty()) {
      block.push_back(splitTokens(line));
    } else if (!block.empty()) {
      // Counted before the block is handed on: the order of a call's arguments is not fixed.
      const std::size_t firstLine = lineNumber - block.size();
      onBlock(std::move(block), firstLine);
      block.clear();
    }
  }
  if (lines.utf16()) failNotText(path, "it is saved as UTF-16 (it starts with a UTF-16 byte-order mark)");
  if (!block.empty()) {
    const std::size_t firstLine = lineNumber + 1 - block.size();
    onBlock(std::move(block), firstLine);
  }
  return true;
}

}  // namespace korvelan
