// The stand-in host's one recorder: it serves the scripted answers, keeps the drawing and the
// entity-making settings, carries out the command scripts it knows, and writes the journal.
// The C functions of the host interface forward to it.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "answers.h"
#include "drawing.h"
#include "exitstatus.h"
#include "korvane_c_exposed.h"

namespace hostsim {

struct Settings {
  std::string host_dir;   // empty: the host has no directory of its own
  double units_per_mm = 1;
  bool no_sleep = false;
};

class Recorder {
 public:
  Recorder(Settings settings, std::vector<Answer> answers, FILE* journal);

  // ---- journal ----
  // {"fn":fn,"args":[args...]<extra>}; extra starts with a comma when given.
  void Call(const char* fn, const std::vector<std::string>& args, const std::string& extra = "");
  // A message of the host itself: {"host":text<extra>}, journal only.
  void Note(const std::string& text, const std::string& extra = "");
  // A warning: journaled as a host message and shown on standard error.
  void Warn(const std::string& text);
  // Ends the run with an answers error: one line on standard error, status 3.
  [[noreturn]] void AnswersError(const std::string& text);

  // ---- the run ----
  void BeginCommand(const std::string& name);
  void EndCommand(const std::string& name);
  // Fails with an answers error when answers are left over.
  void CheckAnswersUsed();
  // Warnings about selection sets never freed and entities never frozen.
  void EndOfRunWarnings();

  // ---- commands ----
  void Register(const std::string& name, ads_command_fn fn);
  ads_command_fn FindRegistered(const std::string& name) const;

  // ---- input ----
  int* GetInt(const int* deflt, const char* prompt);
  double* GetDouble(const double* deflt, const char* prompt);
  char* GetString(const char* deflt, const char* prompt);
  char* GetKword(const char* prompt, const std::vector<std::string>& keywords);
  double* GetPoint(const char* fn, const double* base, const char* prompt, bool rubber_band);
  DwgObj GetEntity(const char* prompt);
  const char* IconMenu(const char* layout, const char* library, const char* title);

  // ---- command scripts ----
  void ScriptText(const char* script);
  void ScriptEntity(DwgObj ent);
  void ScriptPoint(const double* p);
  void ScriptNil();

  // ---- entities and settings ----
  Drawing& drawing() { return drawing_; }
  int color() const { return color_; }
  int layer() const { return layer_; }
  void set_color(int c) { color_ = c; }
  double units_per_mm() const { return settings_.units_per_mm; }
  // Makes an entity in the current colour and layer; in the drawing when enter is true.
  Entity& Make(const std::string& type, bool enter);
  void RotationInit(const std::vector<int>& colors);
  int RotationGet();
  void RotationRotate();
  void RotationFree();

  // ---- selection sets ----
  SelSet* CreateSet();
  // The set behind a pointer the host handed out, or null (with a warning naming fn).
  std::vector<int>* FindSet(SelSet* set, const char* fn);
  void FreezeSet(SelSet* set);
  void FreeSet(SelSet* set);
  int SetId(SelSet* set) const;
  std::string SetEntitiesJson(SelSet* set);

  // ---- preview ----
  void SetRubberBand(ads_rubberband_fn fn) { rubber_band_ = fn; }
  ads_rubberband_fn rubber_band() const { return rubber_band_; }

  // ---- files and menus ----
  char* FindToolFile(const char* name);
  int SaveTool(const char* name, const char* text);
  int LoadTool(const char* path);

  // ---- screen ----
  void set_small_font(bool small) { small_font_ = small; }
  short TextHeight() const { return small_font_ ? 12 : 16; }

  bool no_sleep() const { return settings_.no_sleep; }

 private:
  const Answer* NextAnswer(const char* fn, const char* prompt);
  // An int or double request: the answer of that kind, the default, or a cancel.
  template <typename T>
  T* GetNumber(const char* fn, int kind, const char* word, const T* deflt, const char* prompt);
  [[noreturn]] void WrongAnswer(const Answer& a, const char* fn, const char* prompt, const char* takes);
  // Where a file of that name is: the name itself when it has a directory part, else the
  // working directory, then the host directory. Empty when found nowhere.
  std::string Locate(const std::string& name) const;

  struct ScriptToken {
    enum Kind { kLine, kEntity, kPoint, kNil } kind = kLine;
    std::string line;
    DwgObj ent = 0;
    Pt point{};
  };
  void Feed(const ScriptToken& t);
  void EndScriptCommand();

  Settings settings_;
  std::vector<Answer> answers_;
  size_t next_answer_ = 0;
  FILE* journal_;

  std::map<std::string, ads_command_fn> commands_;
  Drawing drawing_;
  int color_ = 7;
  int layer_ = 0;
  std::vector<int> rotation_;
  size_t rotation_index_ = 0;
  bool rotation_active_ = false;

  struct SetInfo {
    int id;
    std::vector<int> entities;
  };
  std::map<SelSet*, SetInfo> sets_;
  int next_set_id_ = 1;

  ads_rubberband_fn rubber_band_ = nullptr;
  std::string icon_choice_;
  bool small_font_ = false;

  // The host command that a script is feeding, and what it has taken so far.
  std::string script_cmd_;
  int script_stage_ = 0;
  double trace_width_ = 0;
  std::vector<Pt> trace_points_;
  std::vector<std::string> script_args_;
};

// The recorder of this run; set once by main before the plug-in is loaded.
Recorder& Host();
void SetHost(Recorder* recorder);

// The name of the symbol at an address (for the journal), or an empty text.
std::string SymbolName(const void* address);

}  // namespace hostsim
