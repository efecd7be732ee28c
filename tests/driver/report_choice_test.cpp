// Runs on the answers that choose reports (type, format, collection, trees, combining): a few answer
// sets through the whole program against the reports named by hand, and every combination through the
// run's stages for what those few cannot decide.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "driver/run.h"
#include "helpers/run_scope.h"
#include "outputs/run_end.h"
#include "support/test_support.h"

namespace korvelan {
namespace {

using testing::Answers;
using testing::readFile;
using testing::RunFolder;
using testing::runOutputNames;
using testing::withoutJob;

struct Outcome {
  int status = -1;
  std::string output;
  std::map<std::string, std::string> reports;  // text by name without the job identifier
};

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A run folder with the two input files, the collection of menu choice 1 and a stand-in Rscript.
void prepare(RunFolder& folder) {
  folder.addFixture("files_a.txt");
  folder.addFixture("files_b.txt");
  testing::writeFile(folder.root() + "databases/jaspar/jaspar_pfm_all.txt",
                     readFile(testing::sourceDir() + "/tests/driver/fixtures/collections/jaspar.txt"));
  folder.addProgram("bin/Rscript", "#!/bin/sh\nexit 0\n");
}

// Every output of the run in the folder but the input listing and the tree step's matrices, scripts
// and images, by name without the job identifier.
std::map<std::string, std::string> reportsIn(const RunFolder& folder) {
  std::map<std::string, std::string> reports;
  for (const std::string& name : runOutputNames(folder.result())) {
    const std::string report = withoutJob(name);
    if (report == "input_motifs.txt" || endsWith(report, ".csv") || endsWith(report, ".R") ||
        endsWith(report, ".png"))
      continue;
    reports[report] = readFile(folder.result() + name);
  }
  return reports;
}

Outcome runIn(const RunFolder& folder, const Answers& answers) {
  // The logos are drawn by the stand-in command itself: the resident renderer is not what this checks.
  const auto run = testing::runProgram(testing::dialogueInput(folder, answers), folder.root(),
                                       "KORVELAN_LOGO_RENDERER=off");
  return Outcome{run.status, run.output, reportsIn(folder)};
}

std::set<std::string> namesOf(const Outcome& outcome) {
  std::set<std::string> names;
  for (const auto& [name, text] : outcome.reports) names.insert(name);
  return names;
}

std::string withExtension(const std::string& name, const std::string& extension) {
  return name.substr(0, name.rfind('.')) + extension;
}

Answers answersFor(const char* type, const char* format, int collection, const char* tree,
                   const char* combine) {
  return Answers{.files = {"files_a.txt", "files_b.txt"},
                 .threads = 1,
                 .collection = collection,
                 .tree = tree,
                 .combine = combine,
                 .type = type,
                 .format = format};
}

std::string describe(const Answers& a) {
  return a.type + " " + a.format + " collection " + std::to_string(a.collection) + " tree " + a.tree +
         " combine " + a.combine;
}

// One whole run for each answer set, eight at a time, each a process of its own. The folders are all
// made first: a stand-in program still open for writing in this process while another thread starts a
// run could not be executed by that run.
std::vector<Outcome> runAll(const std::vector<Answers>& answerSets) {
  std::deque<RunFolder> folders(answerSets.size());
  for (RunFolder& folder : folders) prepare(folder);
  std::vector<Outcome> outcomes;
  for (std::size_t from = 0; from < answerSets.size(); from += 8) {
    std::vector<std::future<Outcome>> batch;
    for (std::size_t i = from; i < std::min(from + 8, answerSets.size()); ++i)
      batch.push_back(std::async(std::launch::async, runIn, std::cref(folders[i]), std::cref(answerSets[i])));
    for (auto& run : batch) outcomes.push_back(run.get());
  }
  return outcomes;
}

TEST(ReportChoice, AnswerSetsWriteTheseReports) {
  const int jaspar = 1, none = 14;
  const struct {
    Answers answers;
    std::set<std::string> reports;
  } cases[] = {
      {answersFor("Global-Only", "Text", none, "N", "N"), {"Results_Global_Matching.txt"}},
      {answersFor("All", "Text", jaspar, "N", "Y"),
       {"Results_Global_Matching.txt", "Results_Database_Matching_Global_Matching.txt", "Results.txt",
        "Results_Without_Motif_Details.txt", "Results_Database_Matching.txt",
        "Results_Database_Matching_Without_Motif_Details.txt", "Results_Combined_Motifs_Global_Matching.txt",
        "Results_Combined_Motifs_Global_and_Local_Matching.txt", "Results_Combined_Motifs_Best_Matches.txt"}},
      {answersFor("Global-Only", "HTML", jaspar, "Y", "Y"),
       {"HTML_Global_Matching_Results.html", "HTML_Results_Database_Matching_Global_Matching.html",
        "Results_Combined_Motifs_Global_Matching.txt", "Global_Matching_Motif_Tree.html"}},
      {answersFor("All", "PDF", none, "Y", "N"),
       {"HTML_Global_Matching_Results.pdf", "HTML_Results.pdf", "Global_Matching_Motif_Tree.pdf",
        "Motif_Tree.pdf"}},
      {answersFor("All", "HTML", jaspar, "N", "N"),
       {"HTML_Global_Matching_Results.html", "HTML_Results_Database_Matching_Global_Matching.html",
        "HTML_Results.html", "HTML_Results_Database_Matching.html"}},
      {answersFor("Global-Only", "All", none, "N", "Y"),
       {"Results_Global_Matching.txt", "HTML_Global_Matching_Results.html",
        "HTML_Global_Matching_Results.pdf", "Results_Combined_Motifs_Global_Matching.txt"}},
  };
  std::vector<Answers> answerSets;
  for (const auto& c : cases) answerSets.push_back(c.answers);
  const std::vector<Outcome> outcomes = runAll(answerSets);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(describe(cases[i].answers));
    // No R here draws a tree: a run that asked for trees misses their images.
    ASSERT_EQ(outcomes[i].status, cases[i].answers.tree == "Y" ? 3 : 0) << outcomes[i].output;
    EXPECT_EQ(namesOf(outcomes[i]), cases[i].reports) << outcomes[i].output;
  }
}

// --- every combination of the answers, run in this process ---

// What one run of the program's own stages leaves, run in this process for speed (the dialogue and
// the logos apart, which the runs above go through): the reports of a run folder as runIn gives
// them, the pages converted by the stand-in interpreter and the trees drawn by a stand-in Rscript.
Outcome runStagesIn(const RunFolder& folder, const Answers& answers) {
  resetGlobals();
  testing::applyAnswers(answers);
  omp_set_num_threads(numThread);  // as the dialogue leaves it
  inputPath = folder.motifs();
  const testing::ScopedVariable path("PATH");
  path.set(folder.root() + "bin:" + path.original());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.root());  // the collection lies below the working directory
  const OutsideSteps steps{.drawLogos = [] {},
                           .loadCollection = realOutsideSteps().loadCollection,
                           .drawCollectionLogos = [] {},
                           .convertPage = realOutsideSteps().convertPage};
  Outcome outcome;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  {
    const RunScope scope;
    nameOutputs();
    try {
      runStages(steps);
      outcome.status = 0;
    } catch (const RunEnded& ended) {
      outcome.status = ended.status;
    }
  }
  outcome.output = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  std::filesystem::current_path(before);
  outcome.reports = reportsIn(folder);
  resetGlobals();
  return outcome;
}

bool containsAny(const std::string& name, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const char* word) { return name.find(word) != std::string::npos; });
}

// Which reports a combination writes the six answer sets above decide; what they cannot decide is
// that every other combination runs through as well and that the answers do not get in each other's
// way. Every run ends well and leaves each report whole in its form, a PDF beside each page exactly
// when PDF is wanted (in place of it with "PDF"), text reports besides the combined-motif ones only
// with "Text" or "All"; "All" writes what "Text", "HTML" and "PDF" write together; and turning on the
// collection, the trees or the combining only adds reports of its own, type "All" only adds reports.
TEST(ReportChoice, EveryCombinationRunsThroughAndTheAnswersKeepOutOfEachOthersWay) {
  const char* const formats[] = {"Text", "HTML", "PDF", "All"};
  const char* const types[] = {"Global-Only", "All"};
  const char* const yesNo[] = {"N", "Y"};
  const int collections[] = {14, 1};
  // The report names of each run, by format, type, collection, tree and combine answer (index 1: on).
  std::set<std::string> names[4][2][2][2][2];
  for (int f = 0; f < 4; ++f)
    for (int t = 0; t < 2; ++t)
      for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r)
          for (int m = 0; m < 2; ++m) {
            const Answers answers = answersFor(types[t], formats[f], collections[c], yesNo[r], yesNo[m]);
            SCOPED_TRACE(describe(answers));
            RunFolder folder;
            prepare(folder);
            const Outcome outcome = runStagesIn(folder, answers);
            ASSERT_EQ(outcome.status, 0) << outcome.output;
            const std::string format = formats[f];
            for (const auto& [name, text] : outcome.reports) {
              names[f][t][c][r][m].insert(name);
              if (endsWith(name, ".txt")) {
                EXPECT_TRUE(format == "Text" || format == "All" || containsAny(name, {"Combined_Motifs"}))
                    << name;
                EXPECT_EQ(text.rfind(std::string(196, '*') + "\nKORVELAN - KORVELAN Detection Tool\n", 0), 0u)
                    << name;
                EXPECT_TRUE(endsWith(text, "\nKORVELAN is written by Orsabel\n")) << name;
              } else if (endsWith(name, ".html")) {
                EXPECT_TRUE(format == "HTML" || format == "All") << name;
                EXPECT_EQ(text.rfind("<html>\n", 0), 0u) << name;
                EXPECT_TRUE(endsWith(text, "</body>\n</html>\n")) << name;
                EXPECT_TRUE(format != "All" || outcome.reports.count(withExtension(name, ".pdf")) == 1)
                    << name;
              } else {
                EXPECT_TRUE(endsWith(name, ".pdf")) << name;
                EXPECT_TRUE(format == "PDF" || format == "All") << name;
                EXPECT_EQ(text, testing::kStandInPdf) << name;
                EXPECT_TRUE(format != "All" || outcome.reports.count(withExtension(name, ".html")) == 1)
                    << name;
              }
            }
          }

  const auto addsOnly = [](const std::set<std::string>& off, const std::set<std::string>& on,
                           std::initializer_list<const char*> words) {
    EXPECT_TRUE(std::includes(on.begin(), on.end(), off.begin(), off.end()));
    for (const std::string& name : on)
      EXPECT_TRUE(off.count(name) == 1 || words.size() == 0 || containsAny(name, words)) << name;
  };
  for (int t = 0; t < 2; ++t)
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < 2; ++r)
        for (int m = 0; m < 2; ++m) {
          SCOPED_TRACE(std::string(types[t]) + " collection " + std::to_string(collections[c]) + " tree " +
                       yesNo[r] + " combine " + yesNo[m]);
          std::set<std::string> together;
          for (int f = 0; f < 3; ++f)
            together.insert(names[f][t][c][r][m].begin(), names[f][t][c][r][m].end());
          EXPECT_EQ(names[3][t][c][r][m], together);
          for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(formats[f]);
            if (t == 0) addsOnly(names[f][0][c][r][m], names[f][1][c][r][m], {});
            if (c == 0) addsOnly(names[f][t][0][r][m], names[f][t][1][r][m], {"Database_Matching"});
            if (r == 0) addsOnly(names[f][t][c][0][m], names[f][t][c][1][m], {"Motif_Tree"});
            if (m == 0) addsOnly(names[f][t][c][r][0], names[f][t][c][r][1], {"Combined_Motifs"});
          }
        }
}

}  // namespace
}  // namespace korvelan
