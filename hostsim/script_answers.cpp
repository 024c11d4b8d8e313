/*
 * Hands out a prepared list of answers by a single index that only moves forward, and ends the run
 * on a shortage, a refusal or a surplus.
 */
#include "script_answers.h"

namespace hostsim {

// Relies on EndRun not returning, since the line after the test indexes answers_ unconditionally.
Answer ScriptAnswers::Next(const InputRequest& request) {
  if (next_ >= answers_.size()) {
    const std::string where = answers_.empty()
                                  ? "there are no answers"
                                  : "the answers ended at line " + std::to_string(answers_.back().line);
    journal_.EndRun(kExitAnswers,
                    "no answer left for " + request.fn + " \"" + request.prompt + "\" (" + where + ")");
  }
  return answers_[next_++];
}

void ScriptAnswers::Reject(const InputRequest& request, const Answer& answer, const std::string& problem) {
  journal_.EndRun(kExitAnswers, "answers line " + std::to_string(answer.line) + ": " + request.fn + " \"" +
                                    request.prompt + "\"" + problem);
}

void ScriptAnswers::Finish() {
  if (next_ >= answers_.size()) return;
  const Answer& a = answers_[next_];
  // Answers beyond the one named: with 5 answers and next_ at 2, the third is quoted and 2 more
  // are counted.
  const size_t more = answers_.size() - next_ - 1;
  journal_.EndRun(kExitAnswers, "answers line " + std::to_string(a.line) + " (\"" + QuotedAnswer(a.source) + "\")" +
                                    (more ? " and " + std::to_string(more) + " more answers were" : " was") +
                                    " left over when the commands had ended");
}

}  // namespace hostsim
