// The manual's chapters as the program and the manual itself point to them: a message that sends the
// reader to a chapter (`see "Heading" in docs/chapter.md`) names a file that exists and a heading it
// holds, and every link between the manual's files leads to a file and a heading that are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::readFile;
using testing::splitLines;

// The texts of a Markdown file's headings (any level), code blocks left out.
std::set<std::string> headingsOf(const std::string& path) {
  std::set<std::string> headings;
  for (const std::string& line : splitLines(readFile(path))) {
    const std::size_t hashes = line.find_first_not_of('#');
    if (hashes > 0 && hashes != std::string::npos && line[hashes] == ' ')
      headings.insert(line.substr(hashes + 1));
  }
  return headings;
}

// The anchor a Markdown renderer gives a heading: lower case, blanks as "-", other punctuation left out.
std::string anchorOf(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
      anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (c == ' ')
      anchor += '-';
  }
  return anchor;
}

std::vector<std::string> sourceFiles() {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(testing::sourceDir() + "/src"))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Each message text of the program that names a chapter names it with one of its headings, in one
// string literal (so this check sees it whole), and no message sends the reader to "the README".
TEST(ChapterReferences, EachMessageNamesAHeadingOfItsChapter) {
  // In the source, the message's quotes are escaped: see \"Heading\" in docs/chapter.md
  const std::regex reference(R"re(see \\"([^"\\]+)\\" in ([A-Za-z0-9_./-]+\.md))re");
  const std::regex chapterNamed(R"re(\\" in [A-Za-z0-9_./-]+\.md)re");
  std::size_t references = 0;
  for (const std::string& file : sourceFiles()) {
    std::size_t number = 0;
    for (const std::string& line : splitLines(readFile(file))) {
      ++number;
      const std::string where = file + ":" + std::to_string(number);
      EXPECT_EQ(line.find("in the README"), std::string::npos) << where << " sends the reader to the README";
      const auto named = std::distance(std::sregex_iterator(line.begin(), line.end(), chapterNamed), {});
      const auto whole = std::distance(std::sregex_iterator(line.begin(), line.end(), reference), {});
      EXPECT_EQ(named, whole) << where
                              << ": a chapter named without `see \\\"Heading\\\"` in the same literal";
      for (auto it = std::sregex_iterator(line.begin(), line.end(), reference); it != std::sregex_iterator();
           ++it) {
        ++references;
        const std::string heading = (*it)[1], chapter = (*it)[2];
        const std::string path = testing::sourceDir() + "/" + chapter;
        ASSERT_TRUE(fileExists(path)) << where << " names " << chapter;
        EXPECT_TRUE(headingsOf(path).contains(heading))
            << where << ": " << chapter << " has no heading \"" << heading << "\"";
      }
    }
  }
  EXPECT_GT(references, 0u) << "no message names a chapter: the pattern above no longer finds them";
}

// Every relative link of the manual ([text](path), [text](path#anchor), [text](#anchor)) leads to a
// file of the checkout and, with an anchor, to a heading of that file.
TEST(ChapterReferences, EachLinkOfTheManualLeadsToAHeading) {
  std::vector<std::string> manual = {"README.md", "bench/README.md"};
  for (const auto& entry : fs::directory_iterator(testing::sourceDir() + "/docs"))
    if (entry.path().extension() == ".md") manual.push_back("docs/" + entry.path().filename().string());
  const std::regex link(R"re(\]\(([^)\s]*)\))re");
  for (const std::string& page : manual) {
    const fs::path folder = fs::path(testing::sourceDir() + "/" + page).parent_path();
    // A link's text and address may be broken over lines: read each paragraph whole.
    const std::string text = readFile(testing::sourceDir() + "/" + page);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1];
      if (target.find("://") != std::string::npos || target.starts_with("mailto:")) continue;
      SCOPED_TRACE(page + " links to " + target);
      const std::size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const std::string path = file.empty() ? testing::sourceDir() + "/" + page : (folder / file).string();
      ASSERT_TRUE(fs::exists(path));
      if (hash == std::string::npos) continue;
      std::set<std::string> anchors;
      for (const std::string& heading : headingsOf(path)) anchors.insert(anchorOf(heading));
      EXPECT_TRUE(anchors.contains(target.substr(hash + 1)));
    }
  }
}

}  // namespace
}  // namespace korvelan
