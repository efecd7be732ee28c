#include "outputs/run_end.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The folder a file lies in, as the cause names it.
std::string folderOf(const std::string& path) {
  const std::string folder = splitPath(path).folder;
  return folder.empty() ? "the working folder" : folder;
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
  std::cerr << "Error writing " << path << ": "
            << (error != 0 ? writeFailureCause(error, folderOf(path)) : "the write failed") << std::endl;
  endRun(1);
}

std::string writeFailureCause(int error, const std::string& folder) {
  const std::string system = std::strerror(error);
  if (error == ENOSPC || error == EDQUOT)
    return "the disk or your quota is full" + (folder.empty() ? std::string() : " in " + folder) + " (" + system + ")";
  if (error == EFBIG) {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      return "the file would pass the size limit of " + std::to_string(limit.rlim_cur) +
             " bytes for the run's files (ulimit -f) (" + system + ")";
    return "the file would pass its file system's size limit (" + system + ")";
  }
  return system;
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
