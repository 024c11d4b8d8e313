// The manual page keeps up with the command table: every form that `slbtool --help` lists
// stands in the page's SYNOPSIS, as mandoc renders it, and the page shows no other form of
// those commands.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane_paths.h"
#include "testutil.h"

namespace {

// One form in a spelling that the help text and mdoc's rendering share: single blanks, none
// around "|" or before "...".
std::string Normalized(const std::string& form) {
  std::string words;
  std::istringstream in(form);
  for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == ' ' && (words.compare(i + 1, 3, "...") == 0 ||
                            (i + 1 < words.size() && words[i + 1] == '|') ||
                            (!out.empty() && out.back() == '|')))
      continue;
    out += words[i];
  }
  return out;
}

// The word after "slbtool": the command a form belongs to.
std::string CommandOf(const std::string& form) {
  std::istringstream in(form);
  std::string program, command;
  in >> program >> command;
  return command;
}

TEST(SlbtoolManual, SynopsisHoldsEveryFormOfTheCommandTable) {
  const testutil::RunResult help = testutil::Run(testutil::SlbtoolArgv({"--help"}));
  ASSERT_EQ(help.exit_code, 0) << help.err;
  std::vector<std::string> table;  // the command list of the overview, one form a line
  std::istringstream help_lines(help.out);
  for (std::string line; std::getline(help_lines, line);)
    if (line.rfind("  slbtool ", 0) == 0) table.push_back(Normalized(line));
  ASSERT_FALSE(table.empty()) << help.out;

  const std::string page = std::string(korvane_paths::kSourceDir) + "/docs/man/slbtool.1";
  const testutil::RunResult man = testutil::Run({"mandoc", "-T", "ascii", "-O", "width=400", page});
  ASSERT_TRUE(man.exited && man.exit_code == 0)
      << "mandoc did not render " << page << " (exit " << man.exit_code
      << "; scripts/install-deps.sh installs mandoc): " << man.err;
  // Bold and underlined letters come as overstrikes: a character, a backspace, the letter.
  std::string text;
  for (char c : man.out) {
    if (c == '\b' && !text.empty())
      text.pop_back();
    else
      text += c;
  }
  std::set<std::string> synopsis;
  std::istringstream man_lines(text);
  bool in_synopsis = false;
  for (std::string line; std::getline(man_lines, line);) {
    if (!line.empty() && line[0] != ' ') in_synopsis = line == "SYNOPSIS";
    else if (in_synopsis && !Normalized(line).empty()) synopsis.insert(Normalized(line));
  }
  ASSERT_FALSE(synopsis.empty()) << text;

  std::set<std::string> commands;
  for (const std::string& form : table) {
    EXPECT_EQ(synopsis.count(form), 1u) << "not in the SYNOPSIS of " << page << ": " << form;
    commands.insert(CommandOf(form));
  }
  // A form of a known command that the table no longer has.
  for (const std::string& form : synopsis) {
    if (commands.count(CommandOf(form))) {
      EXPECT_NE(std::find(table.begin(), table.end(), form), table.end())
          << "in the SYNOPSIS of " << page << " but not in slbtool --help: " << form;
    }
  }
}

}  // namespace
