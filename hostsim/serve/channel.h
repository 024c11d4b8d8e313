// The pipe between the browser host's server and a session's child: one JSON object a line,
// each way.
#pragma once

#include <string>

#include "json.h"

namespace hostsim {

class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Writes one message; false when the other side is gone.
  bool Send(const Json& message);
  // Writes one message given as its JSON text, without the line feed.
  bool SendLine(const std::string& text);
  // Blocks for the next message; false at the end of the data or on a line that is not JSON.
  bool Receive(Json* message);

 private:
  int fd_;
  std::string buffered_;
};

}  // namespace hostsim
