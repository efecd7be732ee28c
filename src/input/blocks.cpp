#include "input/blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string_view>
#include <utility>

#include "core/utf8.h"
#include "core/utilities.h"
#include "input/read_notes.h"
#include "outputs/run_end.h"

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

// What a file that is no motif text is, told by its first bytes, and what to do with it.
struct FileKind {
  std::string_view start;   // the bytes it starts with
  const char* what;         // after "it is "
  const char* advice;       // what to do; a command is followed by the path
  std::string_view then{};  // the bytes that follow one more (a level digit, say)
};

using namespace std::string_view_literals;
constexpr FileKind kFileKinds[] = {
    // UTF-32's little-endian mark starts like UTF-16's: it comes first.
    {"\xFF\xFE\0\0"sv, "saved as UTF-32 (it starts with a UTF-32 byte-order mark)",
     "save the file as UTF-8 or ASCII"},
    {"\0\0\xFE\xFF"sv, "saved as UTF-32 (it starts with a UTF-32 byte-order mark)",
     "save the file as UTF-8 or ASCII"},
    {"\xFF\xFE"sv, "saved as UTF-16 (it starts with a UTF-16 byte-order mark)",
     "save the file as UTF-8 or ASCII"},
    {"\xFE\xFF"sv, "saved as UTF-16 (it starts with a UTF-16 byte-order mark)",
     "save the file as UTF-8 or ASCII"},
    {"\x1F\x8B"sv, "compressed with gzip", "unpack it first, gunzip "},
    // bzip2: "BZh", the block size digit, then the magic of a first block or of an empty stream.
    {"BZh"sv, "compressed with bzip2", "unpack it first, bunzip2 ", "1AY&SY"sv},
    {"BZh"sv, "compressed with bzip2", "unpack it first, bunzip2 ", "\x17rE8P\x90"sv},
    {"\xFD\x37zXZ\0"sv, "compressed with xz", "unpack it first, unxz "},
    {"PK\x03\x04"sv, "a zip archive or an Excel/Word file", "save the motifs as plain text"},
    {"PK\x05\x06"sv, "a zip archive or an Excel/Word file", "save the motifs as plain text"},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "an Excel/Word file", "save the motifs as plain text"},
    {"\x89PNG\r\n\x1A\n"sv, "a PNG image, not motifs", ""},
    {"\xFF\xD8\xFF"sv, "a JPEG image, not motifs", ""},
    {"GIF87a"sv, "a GIF image, not motifs", ""},
    {"GIF89a"sv, "a GIF image, not motifs", ""},
    {"%PDF-"sv, "a PDF document, not motifs", ""},
};

// True when `start` reads as text of mostly Latin letters in units of `width` bytes without a
// byte-order mark (UTF-16 or UTF-32): in every unit one byte is not NUL, always on the same side, and
// the others are. A file of single bytes with a stray NUL does not.
bool unitPattern(std::string_view start, std::size_t width) {
  const std::size_t units = std::min<std::size_t>(start.size(), 512) / width;
  if (units == 0) return false;
  for (const std::size_t side : {std::size_t{0}, width - 1}) {
    bool all = true;
    for (std::size_t i = 0; i < units && all; ++i)
      for (std::size_t b = 0; b < width && all; ++b) all = (start[width * i + b] != '\0') == (b == side);
    if (all) return true;
  }
  return false;
}

constexpr FileKind kUtf32Unmarked{"", "saved as UTF-32 (three of every four bytes are NUL bytes)",
                                  "save the file as UTF-8 or ASCII"};
constexpr FileKind kUtf16Unmarked{"", "saved as UTF-16 (every other byte is a NUL byte)",
                                  "save the file as UTF-8 or ASCII"};
constexpr FileKind kTarGzip{"", "a tar archive compressed with gzip", "unpack it first, tar -xzf "};
constexpr FileKind kHtml{"", "an HTML page, not motifs", ""};

// True when the gzip stream `start` begins holds a tar archive: its first member's header carries the
// "ustar" mark at byte 257.
bool gzipHoldsTar(std::string_view start) {
  constexpr std::size_t kMark = 257;
  unsigned char out[kMark + 5];
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(start.data()));
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(start.size(), UINT32_MAX));
  stream.next_out = out;
  stream.avail_out = sizeof out;
  const int status = inflate(&stream, Z_SYNC_FLUSH);
  const bool full =
      (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR) && stream.avail_out == 0;
  inflateEnd(&stream);
  return full && std::memcmp(out + kMark, "ustar", 5) == 0;
}

// True when the text `start` begins with is an HTML page: "<!DOCTYPE html" or "<html" in any case,
// after blanks and line ends.
bool htmlPage(std::string_view start) {
  if (start.starts_with(kByteOrderMark)) start.remove_prefix(kByteOrderMark.size());
  const std::size_t text = start.find_first_not_of(" \t\r\n");
  if (text == std::string_view::npos) return false;
  std::string head(start.substr(text, 14));
  for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return head.starts_with("<!doctype html") || head.starts_with("<html");
}

// What the first bytes of a file say it is, when it is no motif text; null for text.
const FileKind* fileKind(std::string_view start) {
  if (start.starts_with("\x1F\x8B"sv) && gzipHoldsTar(start)) return &kTarGzip;
  for (const FileKind& kind : kFileKinds) {
    const std::size_t after = kind.start.size() + 1;
    if (start.starts_with(kind.start) &&
        (kind.then.empty() || (start.size() > after && start.substr(after).starts_with(kind.then))))
      return &kind;
  }
  if (unitPattern(start, 4)) return &kUtf32Unmarked;
  if (unitPattern(start, 2)) return &kUtf16Unmarked;
  return htmlPage(start) ? &kHtml : nullptr;
}

// The lines of a file, read in large pieces, without a byte-order mark at its start. Unlike getline
// it never holds more than one line of the permitted length (plus a piece), however long the line in
// the file is.
class LineReader {
 public:
  explicit LineReader(InputFile& in) : in_(in), piece_(std::size_t{1} << 16) {}

  // What the file is when its first bytes say it is no motif text: it then gives no line at all.
  const FileKind* notText() const { return notText_; }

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
      notText_ = fileKind(start);
      if (notText_ != nullptr) {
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
  const FileKind* notText_ = nullptr;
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
  return readRuns(
      path, [&](inputBlock block, std::vector<std::string>, std::size_t firstLine) {
        onBlock(std::move(block), firstLine);
      },
      whyNot);
}

bool readRuns(const std::string& path,
              const std::function<void(inputBlock, std::vector<std::string>, std::size_t)>& onBlock,
              std::string* whyNot) {
  InputFile file(path);
  if (!file.isOpen()) {
    if (whyNot != nullptr) *whyNot = file.whyNot();
    return false;
  }

  LineReader lines(file);
  inputBlock block;
  std::vector<std::string> texts;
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
      failReading(path, "line " + std::to_string(lineNumber) + " holds a NUL byte, which no text file holds",
                  "save the motifs as plain text (UTF-8 or ASCII)");
    line = cleanLine(std::move(line));
    if (!line.empty()) {
      block.push_back(splitTokens(line));
      texts.push_back(std::move(line));
    } else if (!block.empty()) {
      // Counted before the block is handed on: the order of a call's arguments is not fixed.
      const std::size_t firstLine = lineNumber - block.size();
      onBlock(std::move(block), std::move(texts), firstLine);
      block.clear();
      texts.clear();
    }
  }
  if (const FileKind* kind = lines.notText()) {
    // A command to run names the file it is to run on.
    const std::string advice(kind->advice);
    failReading(path, std::string("it is ") + kind->what,
                advice.ends_with(' ') ? advice + printableText(path) : advice);
  }
  if (!block.empty()) {
    const std::size_t firstLine = lineNumber + 1 - block.size();
    onBlock(std::move(block), std::move(texts), firstLine);
  }
  return true;
}

}  // namespace korvelan
