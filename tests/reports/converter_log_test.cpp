// What a failed conversion puts on the error stream: the converter's lines that may say why, through
// the real prince.php and php5, and none of its D-Bus, GPU or sandbox chatter, which stays in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/answers.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

// A converter that says what Chromium says in a headless job without a session bus or a GPU, and one
// line of its own failure, and prints nothing.
constexpr const char* kChattyConverter =
    "#!/bin/sh\n"
    "echo '[1213/165347.954913:ERROR:dbus/bus.cc:405] Failed to connect to the bus: Failed to connect to socket "
    "/run/dbus/system_bus_socket: No such file or directory' >&2\n"
    "echo '[1213/165347.983963:ERROR:dbus/object_proxy.cc:572] Failed to call method: "
    "org.freedesktop.DBus.NameHasOwner' >&2\n"
    "echo '[1213/165348.061556:WARNING:media/gpu/vaapi/vaapi_wrapper.cc:1655] drmGetDevices2() has not found any "
    "devices' >&2\n"
    "echo '[1213/165348.094511:WARNING:sandbox/policy/linux/sandbox_linux.cc:405] InitializeSandbox() called with "
    "multiple threads in process gpu-process.' >&2\n"
    "echo '[1213/165348.100000:ERROR:headless/app/headless_shell.cc:300] Print to PDF failed' >&2\n"
    "echo '11096 bytes written to file /nowhere.pdf'\n"
    "exit 0\n";

TEST(ConverterLog, OnlyLinesThatMaySayWhyReachTheErrorStream) {
  if (!testing::installed("php5")) GTEST_SKIP() << "php5 is not installed";
  testing::RunFolder folder;
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  fs::remove(folder.root() + "bin/php5");  // the real one, with the real prince.php
  fs::copy_file(testing::sourceDir() + "/run/prince.php", folder.root() + "prince.php",
                fs::copy_options::overwrite_existing);
  folder.addProgram("bin/chromium-headless-shell", kChattyConverter);
  testing::Answers answers;
  answers.files = {"files_a.txt", "files_b.txt"};
  answers.format = "PDF";
  const testing::ProgramRun run =
      testing::runProgramApart(testing::dialogueInput(folder, answers), folder.root());
  EXPECT_NE(run.error.find("prince.php: headless/app/headless_shell.cc:300: Print to PDF failed\n"),
            std::string::npos)
      << run.error;
  EXPECT_NE(run.error.find("prince.php: 5 more lines of the converter (D-Bus, GPU, sandbox, progress) are kept in "
                           "its log " + folder.root() + "prince.log\n"),
            std::string::npos)
      << run.error;
  for (const char* chatter : {"dbus", "gpu", "sandbox_linux", "bytes written", "array(", "string(", "nothing converted"})
    EXPECT_EQ(run.error.find(chatter), std::string::npos) << chatter << " in:\n" << run.error;
  EXPECT_NE(run.error.find("(the converter made none or an empty one)"), std::string::npos) << run.error;
  // The log keeps every line.
  const std::string log = readFile(folder.root() + "prince.log");
  for (const char* line : {"dbus/bus.cc:405", "sandbox_linux.cc:405", "vaapi_wrapper.cc:1655", "bytes written"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " not in:\n" << log;
}

}  // namespace
}  // namespace korvelan
