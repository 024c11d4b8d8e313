/*
 * Frames JSON messages as lines on a descriptor; whatever a read brings beyond one line feed stays
 * in buffered_ for the next Receive.
 */
#include "channel.h"

#include <unistd.h>

#include <cerrno>

#include "fileio.h"

namespace hostsim {

bool Channel::Send(const Json& message) { return SendLine(JsonLine(message)); }

bool Channel::SendLine(const std::string& text) {
  const std::string line = text + "\n";
  return WriteFully(fd_, line.data(), line.size()) == 0;
}

bool Channel::Receive(Json* message) {
  for (;;) {
    const size_t nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      const std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      *message = Json::parse(line, nullptr, false);
      // Valid JSON that is no object, such as 5 or [], also gives false, with its line already
      // taken from the buffer.
      return !message->is_discarded() && message->is_object();
    }
    char chunk[65536];
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // End of data or a read error: a last line without its line feed is not delivered.
    if (n <= 0) return false;
    buffered_.append(chunk, (size_t)n);
  }
}

}  // namespace hostsim
