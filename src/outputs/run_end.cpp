#include "outputs/run_end.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "core/utilities.h"
#include "outputs/files.h"

namespace korvelan {

namespace {
// True when both descriptors lead to the same file, pipe or terminal.
bool sameDestination(int first, int second) {
  struct stat a {};
  struct stat b {};
  return fstat(first, &a) == 0 && fstat(second, &b) == 0 && sameInode(a, b);
}
}  // namespace

void endRun(int status) {
  std::cout.flush();
  throw RunEnded{status};
}

void failOutputFile(const std::string& path, int error) {
  std::cout << "Invalid output path or output filename." << std::flush;
  // The console line has no line end of its own; where both streams reach one place (a terminal, or
  // one file for both) the error line would run on from it.
  if (sameDestination(STDOUT_FILENO, STDERR_FILENO)) std::cerr << '\n';
  std::cerr << "Error writing " << path << ": " << (error != 0 ? std::strerror(error) : "the write failed")
            << std::endl;
  endRun(1);
}

void failInput() {
  std::cout << "Invalid input path or file name." << std::endl;
  endRun(1);
}

std::string workingDirectoryOrFail() {
  std::string directory = getCurrentDirectory();
  if (directory.empty()) {
    std::cerr << "Error: the working directory cannot be read (removed, or its path too long), and the "
                 "collection files are found from it."
              << std::endl;
    failInput();
  }
  return directory;
}

}  // namespace korvelan
