// A stand-in for a program that an environment module provides (an Rscript, a gs): it starts only
// where the loader finds its library (LD_LIBRARY_PATH naming its folder), as a module's programs do.
// Once started it leaves a marker "RAN-<its name>-<its file's owner>" in the folder that the file
// "marker-folder" beside it names, and runs the system's program of its name (/usr/bin/<name>) with
// its arguments, so that what it draws is what that program draws.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

extern "C" int korvelanTestNeeded();

int main(int, char** argv) {
  if (korvelanTestNeeded() != 42) return 99;
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 98;
  const std::string path(self, static_cast<std::size_t>(length));
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string name = path.substr(path.rfind('/') + 1);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 97;
  std::string markers;
  std::getline(std::ifstream(folder + "/marker-folder"), markers);
  if (!markers.empty()) std::ofstream(markers + "/RAN-" + name + "-" + std::to_string(info.st_uid));
  std::string real = "/usr/bin/" + name;
  argv[0] = real.data();
  execv(real.c_str(), argv);
  return 127;
}
