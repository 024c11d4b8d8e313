// The input requests of the host interface (ads_get_*, the icon menu): each is described as an
// InputRequest, answered by the answer source one answer at a time, checked, shown on standard
// output as a user would see it, journaled when it returns, and handed back newly allocated.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "answer_source.h"
#include "drawing.h"
#include "host_input.h"
#include "journal.h"
#include "korvane_c_exposed.h"

namespace hostsim {

class Requests {
 public:
  Requests(Drawing& drawing, Journal& journal, const std::string& host_dir)
      : drawing_(drawing), journal_(journal), host_dir_(host_dir) {}

  void SetSource(std::unique_ptr<AnswerSource> source) { source_ = std::move(source); }
  AnswerSource& source() { return *source_; }

  int* GetInt(const int* deflt, const char* prompt);
  double* GetDouble(const double* deflt, const char* prompt);
  char* GetString(const char* deflt, const char* prompt);
  char* GetKword(const char* prompt, const std::vector<std::string>& keywords);
  double* GetPoint(const char* fn, const double* base, const char* prompt, bool rubber_band);
  DwgObj GetEntity(const char* prompt);
  const char* IconMenu(const char* layout, const char* library, const char* title);
  // An input of the host command `command`, asked of the user: Enter comes back as kEnter
  // (when the input takes it), a cancel as kCancel.
  HostValue AskHost(const std::string& command, const HostInput& in);

  // The last point given: the last point that any request or host command received, across
  // commands; the origin before the first. Relative and polar points start from it.
  const Pt& LastPoint() const { return last_point_; }
  void SetLastPoint(const Pt& p) { last_point_ = p; }
  // The absolute point of a point answer (a relative or polar one from the last point given);
  // false with the reason when it comes out beyond the coordinate limit.
  bool Resolve(const Answer& a, Pt* point, std::string* problem) const;

  // The rubber-band context: the callback that a waiting ads_get_point2D_rb calls.
  void SetRubberBand(ads_rubberband_fn fn) { rubber_band_ = fn; }
  // The plug-in's command has returned: a context it left installed is removed.
  void EndCommand();

 private:
  // Why an answer of a kind the request takes still does not fit; empty when it fits.
  using Check = std::function<std::string(const Answer&)>;
  // Asks until an answer fits the request: drag answers move the cursor (counted in *drags);
  // an answer that does not fit goes back to the source.
  Answer Ask(const InputRequest& request, const Check& check = nullptr, int* drags = nullptr);
  void Drag(const Pt& point);
  void Resolved(const InputRequest& request, const Answer& given, Answer* a);
  template <typename T>
  T* GetNumber(const char* fn, Answer::Kind kind, const T* deflt, const char* prompt);

  Drawing& drawing_;
  Journal& journal_;
  const std::string& host_dir_;
  std::unique_ptr<AnswerSource> source_;
  ads_rubberband_fn rubber_band_ = nullptr;
  std::function<void(const Pt&)> host_drag_;  // while a host command's rubber band waits
  Pt last_point_{};
  std::string icon_choice_;  // the icon menu's answer, which the plug-in does not free
};

}  // namespace hostsim
