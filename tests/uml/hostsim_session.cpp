/*
 * Starts the host program as a child process and turns the files it leaves into an Outcome that
 * tests can query. RunHost writes the answers, builds the command line, runs it and parses the
 * journal and the drawing; RunCommands is a shortcut to it. The query methods scan the journal
 * afresh on each call.
 */
#include "hostsim_session.h"

#include <gtest/gtest.h>

#include <sstream>

namespace umltest {

// Entries without "fn" read as "" here, so host warnings don't break the search.
std::vector<json> Outcome::Calls(const std::string& fn) const {
  std::vector<json> calls;
  for (const json& entry : journal)
    if (entry.value("fn", "") == fn) calls.push_back(entry);
  return calls;
}

std::vector<std::string> Outcome::Prompts() const {
  std::vector<std::string> texts;
  for (const json& call : Calls("ads_prompt")) texts.push_back(call.at("args").at(0).get<std::string>());
  return texts;
}

long Outcome::First(const std::string& fn) const {
  for (size_t i = 0; i < journal.size(); ++i)
    if (journal[i].value("fn", "") == fn) return (long)i;
  return -1;
}

long Outcome::Last(const std::string& fn) const {
  // The test comes before the decrement, so the body sees size - 1 down to 0 and the unsigned
  // index never wraps inside it.
  for (size_t i = journal.size(); i-- > 0;)
    if (journal[i].value("fn", "") == fn) return (long)i;
  return -1;
}

std::vector<std::string> Outcome::Warnings() const {
  std::vector<std::string> texts;
  for (const json& entry : journal)
    if (entry.contains("host") && entry.value("level", "") == "warning") texts.push_back(entry.at("host"));
  return texts;
}

Outcome RunCommands(const std::string& dir, const std::vector<std::string>& commands,
                    const std::string& answers) {
  return RunHost(dir, Session{commands, answers, {}, ""});
}

Outcome RunHost(const std::string& dir, const Session& session, int expect_status) {
  // Fixed names: a second run in the same dir uses the same files.
  const std::string answers = dir + "/answers.txt";
  const std::string journal = dir + "/journal.jsonl";
  const std::string drawing = dir + "/drawing.json";
  testutil::WriteFile(answers, session.answers);
  std::vector<std::string> argv = {HOSTSIM_PATH, "--answers", answers, "--journal", journal,
                                   "--drawing", drawing};
  // Order matters: options, then the plug-in, then its commands.
  argv.insert(argv.end(), session.options.begin(), session.options.end());
  argv.push_back(session.plugin);
  argv.insert(argv.end(), session.commands.begin(), session.commands.end());

  testutil::RunOptions options;
  options.cwd = session.cwd.empty() ? dir : session.cwd;
  Outcome outcome;
  outcome.run = testutil::Run(argv, options);
  // EXPECT, because ASSERT can't be used in a function that returns a value; what was recorded is
  // still read after a failure.
  EXPECT_TRUE(outcome.run.exited) << "hostsim ended by signal " << outcome.run.signal << "\n"
                                  << outcome.run.err;
  EXPECT_EQ(outcome.run.exit_code, expect_status) << "stdout:\n"
                                                  << outcome.run.out << "stderr:\n"
                                                  << outcome.run.err;
  if (testutil::Exists(journal)) {
    std::istringstream lines(testutil::ReadFile(journal));
    std::string line;
    while (std::getline(lines, line))
      if (!line.empty()) outcome.journal.push_back(json::parse(line));
  }
  // Without a drawing file an empty entity list stands in, so entities() doesn't throw.
  outcome.drawing = testutil::Exists(drawing) ? json::parse(testutil::ReadFile(drawing))
                                              : json{{"entities", json::array()}};
  return outcome;
}

}  // namespace umltest
