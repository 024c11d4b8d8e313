/*
 * Puts into words, for messages, which kinds of answer a request accepts, and tests whether one
 * kind is among them. TakesText gets a phrase for each kind, adds the offered keywords to the
 * keyword phrase and joins the result with ListWithOr.
 */
#include "answer_source.h"

#include <algorithm>

namespace hostsim {

namespace {

// How the answers file writes an answer of each kind.
const char* KindPhrase(Answer::Kind kind) {
  switch (kind) {
    case Answer::kPoint: return "point X,Y";
    case Answer::kDrag: return "drag X,Y";
    case Answer::kInt: return "int N";
    case Answer::kDouble: return "double X";
    case Answer::kString: return "string TEXT";
    case Answer::kKword: return "kword WORD";
    case Answer::kEntity: return "entity last, entity N";
    case Answer::kPick: return "pick NAME";
    case Answer::kDefault: return "default";
    case Answer::kCancel: return "cancel";
  }
  return "?";
}

}  // namespace

std::string ListWithOr(const std::vector<std::string>& items) {
  // The first item is tested before the last, so a lone item gets no " or "; no items give an
  // empty text.
  std::string s;
  for (size_t i = 0; i < items.size(); ++i)
    s += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
  return s;
}

bool InputRequest::Takes(Answer::Kind kind) const {
  return std::find(takes.begin(), takes.end(), kind) != takes.end();
}

std::string InputRequest::TakesText() const {
  std::vector<std::string> phrases;
  for (Answer::Kind kind : takes) {
    std::string phrase = KindPhrase(kind);
    // With the choices Yes and No the phrase becomes "kword WORD (one of Yes, No)".
    if (kind == Answer::kKword) {
      std::string offered;
      for (const std::string& k : choices) offered += (offered.empty() ? "" : ", ") + k;
      phrase += " (one of " + offered + ")";
    }
    phrases.push_back(phrase);
  }
  return ListWithOr(phrases);
}

}  // namespace hostsim
