// What helpers print, on its way to the program's error stream: copied a line at a time, so that the
// lines of helpers running at once stay whole, and, while a helper step runs, a line said before in
// the step is counted instead of said again (a full disk would otherwise give one line per logo).
#pragma once

#include <cstddef>
#include <string>

namespace korvelan {

// A helper's output (a pipe, or a file it wrote) on its way to the program's error stream: whole lines
// are written as they come (a line longer than the buffer in pieces), the rest when it is done. It
// closes the descriptor when it goes.
class OutputCopy {
 public:
  explicit OutputCopy(int fd) : fd_(fd) {}
  ~OutputCopy();
  OutputCopy(const OutputCopy&) = delete;
  OutputCopy& operator=(const OutputCopy&) = delete;

  int fd() const { return open_ ? fd_ : -1; }

  // The last whole line copied (without its line end; "" when none, or it was too long to keep), and
  // the last of the loader's lines that say a program could not start ("...: error while loading
  // shared libraries: ...").
  std::string lastLine() const { return std::string(lastLine_, lastLineSize_); }
  std::string loaderLine() const { return std::string(loaderLine_, loaderLineSize_); }

  // Reads once what the descriptor holds; false once it is at its end.
  bool readSome();

  // What the pipe still holds once the helper's group is gone, without waiting for a writer that
  // left it (a process outside the group may hold it open): at most a few pipes' worth.
  void drain();

 private:
  void flush();
  // Writes the text on, less each whole line said before in the running step; the lines in between
  // go in one write. A closed error stream raises SIGPIPE here, which ends the run like its other
  // interrupts.
  void say(const char* text, std::size_t size);

  // Keeps the whole line (with its line end) as the last, and as the loader's when it is one; in fixed
  // room, so that copying needs no memory.
  void remember(const char* line, std::size_t size);

  static constexpr std::size_t kKeptLine = 512;
  char lastLine_[kKeptLine];
  std::size_t lastLineSize_ = 0;
  char loaderLine_[kKeptLine];
  std::size_t loaderLineSize_ = 0;
  int fd_;
  bool open_ = true;
  bool atLineStart_ = true;  // the next byte begins a line (a long line goes in pieces)
  char buffer_[16384];
  std::size_t used_ = 0;
};

// Copies what is left to read of the file open as `fd` (a helper's messages, kept there while it
// ran) to the program's error stream, and closes it.
void copyToErrorStream(int fd);

// While a helper step runs (between these two calls, on the main thread), a line its helpers print
// that was said before in the step is counted instead of printed again (a full disk would otherwise
// give one line per logo). When the step ends, each line said more than once is said once more with
// its count: "The helpers of the logo stage said this line 666 times: ...". The lines of a PHP value's
// dump (var_dump's, which a failed PDF conversion may print) are said each time and never counted.
void startCountingHelperLines();
void sayCountedHelperLines(const char* stepName);

}  // namespace korvelan
