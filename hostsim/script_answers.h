// The answers script as the source of answers.
#pragma once

#include <vector>

#include "answer_source.h"
#include "journal.h"

namespace hostsim {

// The answers file, taken in order. Every problem ends the run with an answers error.
class ScriptAnswers : public AnswerSource {
 public:
  ScriptAnswers(std::vector<Answer> answers, Journal& journal)
      : answers_(std::move(answers)), journal_(journal) {}
  Answer Next(const InputRequest& request) override;
  void Reject(const InputRequest& request, const Answer& answer, const std::string& problem) override;
  // Answers left over are an answers error.
  void Finish() override;

 private:
  std::vector<Answer> answers_;
  size_t next_ = 0;
  Journal& journal_;
};

}  // namespace hostsim
