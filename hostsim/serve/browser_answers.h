// The browser as the source of answers: each request is described to the server, which shows
// it on the page and sends back the answer the user gave, in the answers file's own words
// ("point 3,4", "drag 5,6", "cancel"), so that the session records itself as an answers script.
#pragma once

#include <functional>

#include "answer_source.h"
#include "channel.h"
#include "host.h"

namespace hostsim {

class BrowserAnswers : public AnswerSource {
 public:
  // sync: sends what changed in the drawing; control: carries out a message that is not an
  // answer (an export, the end of the session) while a request waits.
  BrowserAnswers(Channel& channel, HostState& host, std::function<void()> sync,
                 std::function<void(const Json&)> control)
      : channel_(channel), host_(host), sync_(std::move(sync)), control_(std::move(control)) {}

  Answer Next(const InputRequest& request) override;
  void Reject(const InputRequest& request, const Answer& answer, const std::string& problem) override;
  void Resolved(const InputRequest& request, const Answer& absolute) override;
  void Finish() override {}

 private:
  Channel& channel_;
  HostState& host_;
  std::function<void()> sync_;
  std::function<void(const Json&)> control_;
  bool again_ = false;  // the next request is the last one again (after a drag or a rejection)
  int answered_ = 0;
};

}  // namespace hostsim
