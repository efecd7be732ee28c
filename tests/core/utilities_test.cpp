/*
 * Checks the text, number, clock and path helpers against tables of inputs and their expected
 * results, naming the failing input in each failure message. The folder check runs on real entries
 * made in a temporary folder, among them a bound Unix socket. The clock formats are checked by
 * shape only, since their values depend on the moment the test runs.
 */
#include "core/utilities.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/test_support.h"

namespace korvelan {
namespace {

// One row of the validator table: the function under test, its name for the failure message, the
// input, and the verdict expected.
struct ValidatorCase {
  bool (*check)(std::string);
  const char* name;
  std::string text;
  bool expected;
};

TEST(Validators, CharacterClassTable) {
  // Empty text passes checkNumeric, checkIUPAC and checkSpace but fails checkDouble and
  // checkNumThreads. checkDouble wants exactly one dot, so both "5" and "1.2.3" fail.
  // checkNumThreads refuses zero however many digits spell it. checkSpace refuses a blank yet lets
  // a tab through.
  const ValidatorCase cases[] = {
      {checkNumeric, "checkNumeric", "1.2.3", true},   {checkNumeric, "checkNumeric", "", true},
      {checkNumeric, "checkNumeric", "-1", false},     {checkNumeric, "checkNumeric", "abc", false},
      {checkDouble, "checkDouble", "1.2.3", false},    {checkDouble, "checkDouble", "", false},
      {checkDouble, "checkDouble", ".5", true},        {checkDouble, "checkDouble", "5.", true},
      {checkDouble, "checkDouble", "5", false},        {checkNumThreads, "checkNumThreads", "10", true},
      {checkNumThreads, "checkNumThreads", "12", true}, {checkNumThreads, "checkNumThreads", "007", true},
      {checkNumThreads, "checkNumThreads", "0", false}, {checkNumThreads, "checkNumThreads", "00", false},
      {checkNumThreads, "checkNumThreads", "-1", false}, {checkNumThreads, "checkNumThreads", "", false},
      {checkIUPAC, "checkIUPAC", "ACGTN-RYSWKMBDHV", true}, {checkIUPAC, "checkIUPAC", "acgt", false},
      {checkIUPAC, "checkIUPAC", "U", false},          {checkIUPAC, "checkIUPAC", "", true},
      {checkNucleotide, "checkNucleotide", "AC-GT", true}, {checkNucleotide, "checkNucleotide", "ACGN", false},
      {checkSpace, "checkSpace", "my\tfile.txt", true}, {checkSpace, "checkSpace", "my file.txt", false},
      {checkSpace, "checkSpace", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check(c.text), c.expected) << c.name << "(\"" << c.text << "\")";
}

TEST(Validators, IsValidPathAcceptsOnlyExistingFolders) {
  testing::TempDir dir;
  testing::writeFile(dir.path() + "plain.txt", "x");
  EXPECT_TRUE(isValidPath(dir.path()));
  EXPECT_FALSE(isValidPath(dir.path() + "plain.txt"));
  EXPECT_FALSE(isValidPath(dir.path() + "missing/"));
  // Other file types whose mode shares bits with a folder's: a socket (and a block device).
  const std::string socketPath = dir.path() + "s";
  // Binding creates the socket's entry at socketPath. strncpy copies at most one byte less than
  // sun_path, so its last byte keeps the zero from address{} and the path always ends.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_FALSE(isValidPath(socketPath));
  close(fd);
  // /dev/null exists but is a character device, not a folder.
  EXPECT_FALSE(isValidPath("/dev/null"));
  // A NUL would cut the path to a folder that exists.
  EXPECT_FALSE(isValidPath(dir.path() + std::string(1, '\0') + "x"));
}

TEST(Validators, ControlCharactersAreRefused) {
  // The second argument lets a tab through. NUL, carriage return, escape and DEL fail even with
  // it.
  EXPECT_TRUE(checkPrintable("/home/me/my motifs/", false));
  EXPECT_TRUE(checkPrintable("caf\xC3\xA9.txt", false));  // bytes above 127 are text
  EXPECT_TRUE(checkPrintable("a\tb", true));
  EXPECT_FALSE(checkPrintable("a\tb", false));
  for (const std::string& bad :
       {std::string("a\0b", 3), std::string("a\rb"), std::string("\x1b[2J"), std::string("a\x7f")})
    EXPECT_FALSE(checkPrintable(bad, true));
}

TEST(TextCleaning, RemoveSpacesHalvesInnerRunsAndTrims) {
  // Inner runs of blanks shrink to half their length rounded up, so three and four blanks both
  // give two. Leading and trailing blanks go, and tabs are left alone.
  std::string text = "  1   2    3  ";
  removeSpaces(text);
  EXPECT_EQ(text, "1  2  3");
  std::string tabs = "a\t\tb ";
  removeSpaces(tabs);
  EXPECT_EQ(tabs, "a\t\tb");
  std::string blanks = "     ";
  removeSpaces(blanks);
  EXPECT_EQ(blanks, "");
  std::string five = "x     y";  // five blanks become three
  removeSpaces(five);
  EXPECT_EQ(five, "x   y");
}

TEST(Numbers, DefaultStreamFormat) {
  // Numbers print as a default ostream prints them, with six significant digits; 1e6 needs seven,
  // so it turns to exponent form.
  EXPECT_EQ(numberToString(1000), "1000");
  EXPECT_EQ(numberToString(1.0 / 3.0), "0.333333");
  EXPECT_EQ(numberToString(1e6), "1e+06");
  EXPECT_EQ(numberToString(4e-5), "4e-05");
  EXPECT_EQ(numberToString(4821), "4821");
}

TEST(Numbers, LeadingIntegerSaturatesInsteadOfWrapping) {
  // Digits are read up to the first non-digit, so a fraction is dropped and ".5" gives 0; any
  // larger value stops at 2147483647.
  EXPECT_EQ(leadingInteger("2.5"), 2);
  EXPECT_EQ(leadingInteger(".5"), 0);
  EXPECT_EQ(leadingInteger("007"), 7);
  EXPECT_EQ(leadingInteger("2147483647"), 2147483647);
  EXPECT_EQ(leadingInteger("3000000000"), 2147483647);
  EXPECT_EQ(leadingInteger("4294967297"), 2147483647);  // wrapping would give 1
  EXPECT_EQ(leadingInteger("99999999999999999999999"), 2147483647);
}

TEST(Clock, FormatsHaveTheirShapes) {
  // Only the length and the places of the separators are checked.
  const std::string stamp = getCurrDateTimeFormat();
  ASSERT_EQ(stamp.size(), 19u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[10], '_');
  EXPECT_EQ(stamp[13], '-');
  const std::string footer = getCurrDateTime();
  ASSERT_EQ(footer.size(), 19u);
  EXPECT_EQ(footer[2], '-');
  EXPECT_EQ(footer[10], ' ');
  EXPECT_EQ(footer[13], ':');
  EXPECT_FALSE(getCurrentDirectory().empty());
}

TEST(Paths, ToolRootDropsTheLastSevenCharacters) {
  // From seven characters on, the last seven go and a slash is put back when the rest lacks one,
  // so "/input/" leaves "/data/motifs/". Exactly seven gives empty text, and shorter text comes
  // back whole.
  const std::pair<std::string, std::string> cases[] = {
      {"/data/motifs/input/", "/data/motifs/"},  // "/input/" dropped, separator restored
      {"root/motifs/", "root/"},
      {"ab/", "ab/"},  // shorter than seven: all of it
      {"motifs/", ""},
      {"", ""},
      {"/home/u/run/motifs/", "/home/u/run/"},
  };
  for (const auto& [input, root] : cases) EXPECT_EQ(toolRoot(input), root) << input;
}

TEST(Paths, SplitAtTheLastSlash) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/out/J_1_Results.pdf", "/out/", "J_1_Results.pdf"},
      {"J_1_image/J_1_M1.jpeg", "J_1_image/", "J_1_M1.jpeg"},
      {"plain", "", "plain"},
      {"/top", "/", "top"},
      {"/folder/", "/folder/", ""},
  };
  // The folder part keeps its final slash and the name is what follows it. Without a slash the
  // folder is empty, and a trailing slash leaves an empty name.
  for (const auto& c : cases) {
    const PathParts parts = splitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

}  // namespace
}  // namespace korvelan
