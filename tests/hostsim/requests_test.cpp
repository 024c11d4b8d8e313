// The host's input requests over an answer source of the test's own: what a request tells the
// source, that a drag answer runs the rubber-band callback and asks again, and that an answer
// the source gets back as not fitting is asked for again (as an interactive source would).
#include <cstdlib>
#include <deque>

#include <gtest/gtest.h>

#include "answer_source.h"
#include "requests.h"

namespace {

using hostsim::Answer;
using hostsim::InputRequest;

// Fills in only the kind and the source text. The value itself (integer, point or text) is left
// for the test to set, so an answer meant to be accepted needs that extra line; a default or a
// cancel needs nothing more.
Answer Make(Answer::Kind kind, const std::string& source) {
  Answer a;
  a.kind = kind;
  a.source = source;
  return a;
}

// Hands out its answers in order and keeps every request and rejection it saw.
class ListSource : public hostsim::AnswerSource {
 public:
  explicit ListSource(std::deque<Answer> answers) : answers_(std::move(answers)) {}
  Answer Next(const InputRequest& request) override {
    requests.push_back(request);
    // An exhausted list answers with a cancel, so a request that asks more often than the test
    // planned ends instead of reading from an empty deque.
    if (answers_.empty()) return Make(Answer::kCancel, "cancel");
    Answer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  void Reject(const InputRequest&, const Answer& answer, const std::string& problem) override {
    // The problem text brings its own leading blank: only a colon is added here, yet the expected
    // strings read "point 1,2: cannot take".
    rejected.push_back(answer.source + ":" + problem);
  }
  void Finish() override {}

  std::vector<InputRequest> requests;
  std::vector<std::string> rejected;

 private:
  std::deque<Answer> answers_;
};

struct Fixture {
  hostsim::Drawing drawing;
  hostsim::Journal journal;  // not opened: nothing is written
  std::string host_dir;
  // Members are built in the order they are declared, so the three that this one is constructed
  // from must stand before it.
  hostsim::Requests requests{drawing, journal, host_dir};
  ListSource* source = nullptr;

  explicit Fixture(std::deque<Answer> answers) {
    // The raw pointer is taken before the move because s is empty afterwards. From then on
    // requests owns the source, and the pointer only serves to read what it recorded.
    auto s = std::make_unique<ListSource>(std::move(answers));
    source = s.get();
    requests.SetSource(std::move(s));
  }
};

TEST(HostRequests, AnAnswerThatDoesNotFitIsRejectedWithItsReasonAndAskedForAgain) {
  Answer wrong_kind = Make(Answer::kPoint, "point 1,2");
  Answer five = Make(Answer::kInt, "int 5");
  five.integer = 5;
  // The point is of the wrong kind and the default fails because GetInt was given a null default;
  // only the third answer fits. That makes two rejections but three requests.
  Fixture f({wrong_kind, Make(Answer::kDefault, "default"), five});
  int* got = f.requests.GetInt(nullptr, "Count:");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, 5);
  free(got);
  EXPECT_EQ(f.source->rejected, (std::vector<std::string>{
                                    "point 1,2: cannot take \"point 1,2\"; it takes int N or cancel",
                                    "default: cannot take \"default\"; it takes int N or cancel"}));
  ASSERT_EQ(f.source->requests.size(), 3u);
  const InputRequest& r = f.source->requests[0];
  EXPECT_EQ(r.fn, "ads_get_int");
  EXPECT_EQ(r.prompt, "Count:");
  EXPECT_FALSE(r.has_default);
  EXPECT_EQ(r.takes, (std::vector<Answer::Kind>{Answer::kInt, Answer::kCancel}));
}

TEST(HostRequests, AKeywordNotOfferedIsRejectedAndTheOfferedSpellingReturned) {
  Answer diagonal = Make(Answer::kKword, "kword diagonal");
  diagonal.text = "diagonal";
  Answer vertical = Make(Answer::kKword, "kword vertical");
  vertical.text = "vertical";
  Fixture f({diagonal, vertical});
  // The answer is in lower case and the result in upper case: case is ignored in the match, and
  // the caller gets the word as it was offered.
  char* got = f.requests.GetKword("Layout:", {"HORIZONTAL", "VERTICAL"});
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "VERTICAL");
  free(got);
  EXPECT_EQ(f.source->rejected, std::vector<std::string>{
                                    "kword diagonal: offers no keyword \"diagonal\" (it offers HORIZONTAL, VERTICAL)"});
  EXPECT_EQ(f.source->requests[0].choices, (std::vector<std::string>{"HORIZONTAL", "VERTICAL"}));
  EXPECT_EQ(f.source->requests[0].TakesText(), "kword WORD (one of HORIZONTAL, VERTICAL) or cancel");
}

// The callback is a plain function with no argument for the test's own data, so the cursors it
// sees go into a global, which the test clears before use.
std::vector<hostsim::Pt> g_cursor_seen;
void Follow(ads_point cursor) { g_cursor_seen.push_back({cursor[0], cursor[1], cursor[2]}); }

TEST(HostRequests, ARubberBandRequestNamesItsBaseAndEachDragRunsTheCallback) {
  Answer drag1 = Make(Answer::kDrag, "drag 1,1");
  drag1.point = {1, 1, 0};
  Answer drag2 = Make(Answer::kDrag, "drag 2,3");
  drag2.point = {2, 3, 0};
  Answer end = Make(Answer::kPoint, "point 5,5");
  end.point = {5, 5, 0};
  Fixture f({drag1, drag2, end});
  g_cursor_seen.clear();
  f.requests.SetRubberBand(Follow);
  const double base[3] = {0.5, 0.25, 0};
  double* got = f.requests.GetPoint("ads_get_point2D_rb", base, "Second:", true);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got[0], 5);
  free(got);
  EXPECT_EQ(g_cursor_seen, (std::vector<hostsim::Pt>{{1, 1, 0}, {2, 3, 0}}));
  ASSERT_EQ(f.source->requests.size(), 3u);  // asked again after each drag
  const InputRequest& r = f.source->requests[0];
  EXPECT_TRUE(r.rubber_band);
  EXPECT_TRUE(r.has_base);
  EXPECT_EQ(r.base, (hostsim::Pt{0.5, 0.25, 0}));
  EXPECT_EQ(r.TakesText(), "drag X,Y, point X,Y or cancel");
  EXPECT_TRUE(f.source->rejected.empty());
}

TEST(HostRequests, ADefaultIsOfferedAndTakenWhereTheRequestHasOne) {
  // The answer carries no number, so the 0.5 returned can only come from the request's own
  // default.
  Fixture f({Make(Answer::kDefault, "default")});
  const double half = 0.5;
  double* got = f.requests.GetDouble(&half, "Size:");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, 0.5);
  free(got);
  const InputRequest& r = f.source->requests.at(0);
  EXPECT_TRUE(r.has_default);
  EXPECT_EQ(r.default_text, "0.5");
  EXPECT_EQ(r.TakesText(), "double X, default or cancel");
}

}  // namespace
