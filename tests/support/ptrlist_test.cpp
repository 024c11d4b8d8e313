/*
 * Exercises PtrList, a growing array of untyped pointers that deletes its items through a function
 * given at construction. The tests fill lists with counted Items, so a look at Item::live after
 * each step tells which operations delete an item, which leave it to the caller and which share it
 * between two lists. The fixture resets the count before a test and expects 0 afterwards, so a
 * test must delete what it detached or replaced and detach what it shared. Capacity is checked as
 * well, because growing and shrinking follow fixed steps. Parameterized tables cover shrinking,
 * ranges and sorting.
 */
#include "ptrlist.h"

#include <ostream>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libformat.h"

namespace {

// An item that knows how many of its kind are alive, so every test sees what was deleted.
struct Item {
  // Items must be made through this constructor: an implicit copy would not be counted on the way
  // in but would be on the way out. seq lets the sort test tell equal values apart.
  explicit Item(int v, int s = 0) : value(v), seq(s) { ++live; }
  ~Item() { --live; }
  int value;
  int seq;
  static int live;
};
int Item::live = 0;

// Ties the list to the delete function for Item, so removing an item or destroying the list lowers
// Item::live.
struct ItemList : PtrList {
  ItemList(int capacity, int step) : PtrList(capacity, step, DeletePtrListItem<Item>) {}
  // Appends new items with these values.
  ItemList& Add(std::vector<int> values) {
    // The list owns the new item from here on.
    for (int v : values) Append(new Item(v));
    return *this;
  }
};

// A null slot shows as -1, so -1 should not be used as an item's value.
std::vector<int> Values(const PtrList& list) {
  std::vector<int> out;
  for (int i = 0; i < list.Count(); ++i) {
    const Item* item = static_cast<const Item*>(list.Get(i));
    out.push_back(item ? item->value : -1);
  }
  return out;
}

int ValueOf(void* item) { return item ? static_cast<Item*>(item)->value : -1; }

// TearDown runs after the locals of the test body are gone, so the lists have already deleted
// their items when the count is checked.
class PtrListTest : public ::testing::Test {
 protected:
  // Keeps a leak in one test from failing the next.
  void SetUp() override { Item::live = 0; }
  void TearDown() override { EXPECT_EQ(Item::live, 0) << "items leaked or deleted twice"; }
};

TEST_F(PtrListTest, GrowsByStepWhenFull) {
  ItemList list(6, 2);
  // The list grows when an item no longer fits, not when it becomes full: the sixth append leaves
  // 6, the seventh makes it 8 and the ninth 10.
  const int expected_capacity[] = {6, 6, 6, 6, 6, 6, 8, 8, 10, 10};
  for (int i = 0; i < 10; ++i) {
    list.Add({i});
    EXPECT_EQ(list.Capacity(), expected_capacity[i]) << "after " << i + 1 << " appends";
  }
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

struct ShrinkCase {
  const char* name;
  int items;      // appended into a list of capacity 40, step 2
  int remove_at;  // index passed to Remove (or start of a one-item RemoveRange when < 0)
  int capacity_after;
};
void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

// Of 40 slots, 12 items leave 28 free and 14 are given back, for a capacity of 26; with 13 items
// and 27 free nothing changes. An index beyond the end still removes the last item but keeps the
// capacity.
const ShrinkCase kShrinkCases[] = {
    {"LeavingTwelveGivesBackFourteen", 13, 0, 26},
    {"LeavingThirteenKeepsForty", 14, 0, 40},
    {"RemoveBeyondTheEndNeverShrinks", 13, 99, 40},
    {"RemoveRangeShrinksToo", 13, -1, 26},
};

// PtrListTest is a GoogleTest fixture already, so WithParamInterface adds the parameter without a
// second Test base.
class PtrListShrink : public PtrListTest, public ::testing::WithParamInterface<ShrinkCase> {};

TEST_P(PtrListShrink, FollowsTheShrinkRule) {
  const ShrinkCase& c = GetParam();
  ItemList list(40, 2);
  for (int i = 0; i < c.items; ++i) list.Add({i});
  if (c.remove_at >= 0)
    list.Remove(c.remove_at);
  else
    list.RemoveRange(0, 1);
  // In each case exactly one item goes, the index beyond the end included.
  EXPECT_EQ(list.Count(), c.items - 1);
  EXPECT_EQ(list.Capacity(), c.capacity_after);
  EXPECT_EQ(Item::live, c.items - 1);
}

INSTANTIATE_TEST_SUITE_P(PtrList, PtrListShrink, ::testing::ValuesIn(kShrinkCases),
                         [](const ::testing::TestParamInfo<ShrinkCase>& i) { return i.param.name; });

TEST_F(PtrListTest, RemoveDeletesAndDetachDoesNot) {
  ItemList list(4, 2);
  list.Add({10, 11, 12, 13});
  list.Remove(1);
  EXPECT_EQ(Values(list), (std::vector<int>{10, 12, 13}));
  EXPECT_EQ(Item::live, 3);
  list.Remove(50);  // beyond the end: the last item goes
  EXPECT_EQ(Values(list), (std::vector<int>{10, 12}));
  EXPECT_EQ(Item::live, 2);
  list.Remove(-1);  // negative: nothing
  EXPECT_EQ(list.Count(), 2);
  // Fetched before Detach, because afterwards the list no longer knows the item and nobody else
  // could delete it.
  Item* held = static_cast<Item*>(list.Get(0));
  list.Detach(0);
  EXPECT_EQ(Values(list), (std::vector<int>{12}));
  // Two are alive, but only 12 is in the list; the other is the detached one.
  EXPECT_EQ(Item::live, 2);
  delete held;
  list.Append(nullptr);  // null slots are skipped when deleting
  // Deletes 12, which leaves the null slot for Pop.
  list.RemoveFirst();
  list.Pop();
  EXPECT_EQ(list.IsEmpty(), 1);
  // On an empty list the removing calls do nothing.
  list.Pop();
  list.RemoveFirst();
  list.Detach(0);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(PtrListTest, IndexAndDepthAccess) {
  ItemList list(2, 1);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Top(), nullptr);
  list.Add({1, 2, 3});
  EXPECT_EQ(list.Get(-1), nullptr);
  EXPECT_EQ(list.Get(3), nullptr);
  EXPECT_EQ(ValueOf(list.Get(2)), 3);
  EXPECT_EQ(ValueOf(list.First()), 1);
  EXPECT_EQ(ValueOf(list.Top()), 3);
  // Peek counts down from the top: 0 is the last item, 2 the first of three.
  EXPECT_EQ(ValueOf(list.Peek(0)), 3);
  EXPECT_EQ(ValueOf(list.Peek(2)), 1);
  EXPECT_EQ(list.Peek(3), nullptr);
  EXPECT_EQ(list.Peek(-1), nullptr);
  list.Swap(0, 2);
  EXPECT_EQ(Values(list), (std::vector<int>{3, 2, 1}));
  // Depths 0 and 1 are indexes 2 and 1 here, so 3, 2, 1 becomes 3, 1, 2.
  list.SwapFromTop(0, 1);  // the top two
  EXPECT_EQ(Values(list), (std::vector<int>{3, 1, 2}));
  // One position outside the list is enough to make a swap do nothing.
  list.Swap(0, 3);
  list.SwapFromTop(0, 3);
  EXPECT_EQ(Values(list), (std::vector<int>{3, 1, 2}));
  // SetAt overwrites the pointer, so the old item has to be fetched first to be deleted later.
  Item* replaced = static_cast<Item*>(list.Get(1));
  list.SetAt(1, new Item(9));
  list.SetAt(3, replaced);  // outside: nothing
  EXPECT_EQ(Values(list), (std::vector<int>{3, 9, 2}));
  delete replaced;  // SetAt does not delete the old item
}

TEST_F(PtrListTest, InsertShiftsTheRestUp) {
  // A small capacity, so that the insertions below also have to grow the array while shifting.
  ItemList list(2, 2);
  list.Add({1, 2, 3});
  list.Insert(new Item(7), 1);
  list.InsertFirst(new Item(0));
  list.Insert(new Item(8), 5);   // at count: the end
  list.Insert(new Item(9), 99);  // beyond: the end
  list.Insert(new Item(-5), -3); // below: the front
  EXPECT_EQ(Values(list), (std::vector<int>{-5, 0, 1, 7, 2, 3, 8, 9}));
}

// The range includes start and excludes end: 1 to 3 removes the items at 1 and 2. left holds the
// values expected to remain.
struct RangeCase {
  const char* name;
  int start, end;
  std::vector<int> left;
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

const RangeCase kRangeCases[] = {
    {"NegativeStartIsClamped", -5, 2, {2, 3}},
    {"EmptyRangeDoesNothing", 3, 3, {0, 1, 2, 3}},
    {"ReversedRangeDoesNothing", 3, 1, {0, 1, 2, 3}},
    {"EndBeyondCountIsClamped", 1, 10, {0}},
    {"StartBeyondCountDoesNothing", 5, 6, {0, 1, 2, 3}},
    {"StartAtCountRemovesNothing", 4, 6, {0, 1, 2, 3}},
    {"Middle", 1, 3, {0, 3}},
    {"Everything", 0, 4, {}},
    // Both ends at or below 0 clamp to the empty range (0, 0): nothing moves or goes.
    {"BothNegativeDoesNothing", -3, -1, {0, 1, 2, 3}},
    {"NegativeToZeroDoesNothing", -2, 0, {0, 1, 2, 3}},
    {"NegativeToOneRemovesTheFirst", -1, 1, {1, 2, 3}},
};

class PtrListRange : public PtrListTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PtrListRange, RemovesAndDeletesTheRange) {
  const RangeCase& c = GetParam();
  ItemList list(4, 2);
  list.Add({0, 1, 2, 3});
  list.RemoveRange(c.start, c.end);
  EXPECT_EQ(Values(list), c.left);
  // Items that left the list must also have been deleted.
  EXPECT_EQ(Item::live, (int)c.left.size());
}

INSTANTIATE_TEST_SUITE_P(PtrList, PtrListRange, ::testing::ValuesIn(kRangeCases),
                         [](const ::testing::TestParamInfo<RangeCase>& i) { return i.param.name; });

// The predicate receives just the two items, so its calls are counted in a global that the test
// zeroes before sorting.
int predicate_calls = 0;
// Nonzero means that a belongs after b. The comparison must stay strict: with >= equal items would
// be exchanged and the sort would lose its stability.
int GreaterValue(void* a, void* b) {
  ++predicate_calls;
  return static_cast<Item*>(a)->value > static_cast<Item*>(b)->value;
}

struct SortCase {
  const char* name;
  std::vector<int> values;
};
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

const SortCase kSortCases[] = {
    {"Empty", {}},
    {"One", {4}},
    {"Two", {2, 1}},
    {"ThreeOneTwo", {3, 1, 2}},
    {"Reversed", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    {"WithEqualItems", {2, 1, 2, 1, 2, 0}},
};

class PtrListSort : public PtrListTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(PtrListSort, BubbleSortsStablyWithNChooseTwoCalls) {
  const SortCase& c = GetParam();
  // A plain PtrList, since ItemList's Add does not record the order in seq.
  PtrList list(2, 2, DeletePtrListItem<Item>);
  for (size_t i = 0; i < c.values.size(); ++i) list.Append(new Item(c.values[i], (int)i));
  predicate_calls = 0;
  list.Sort(GreaterValue);
  const int n = (int)c.values.size();
  // One call for each pair, even when the items are in order already: 10 items take 45 calls, 6
  // take 15, and none or one take 0.
  EXPECT_EQ(predicate_calls, n * (n - 1) / 2);
  std::vector<int> sorted = c.values;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Values(list), sorted);
  for (int i = 1; i < list.Count(); ++i) {
    const Item* a = static_cast<Item*>(list.Get(i - 1));
    const Item* b = static_cast<Item*>(list.Get(i));
    // Equal values are neighbours after sorting, so comparing adjacent items is enough to prove
    // stability.
    if (a->value == b->value) {
      EXPECT_LT(a->seq, b->seq) << "equal items were exchanged";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PtrList, PtrListSort, ::testing::ValuesIn(kSortCases),
                         [](const ::testing::TestParamInfo<SortCase>& i) { return i.param.name; });

TEST_F(PtrListTest, PrependAllGrowsInWholeStepsAndSharesTheItems) {
  ItemList list(6, 2);
  list.Add({4, 5, 6, 7, 8});
  ItemList other(3, 2);
  other.Add({1, 2, 3});
  list.PrependAll(&other);
  // From 6 to 10 is two whole steps of 2, enough for the three incoming items, although 8 slots
  // would have held the total.
  EXPECT_EQ(list.Capacity(), 10);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The source list keeps its pointers, so for now both lists would delete the same three items.
  EXPECT_EQ(Values(other), (std::vector<int>{1, 2, 3}));
  list.PrependAll(&list);  // would hold each item twice: nothing
  EXPECT_EQ(list.Count(), 8);
  other.DetachAll();  // the shared items are deleted once, by list
  EXPECT_EQ(Item::live, 8);
}

TEST_F(PtrListTest, ReverseLeavesRoomForOneStep) {
  ItemList list(8, 2);
  list.Add({1, 2, 3});
  list.Reverse();
  EXPECT_EQ(Values(list), (std::vector<int>{3, 2, 1}));
  // Three items plus one step of 2, down from 8. Two more fill the list without growing it, and
  // the sixth item brings the next step, to 7.
  EXPECT_EQ(list.Capacity(), 5);
  list.Add({4, 5});
  EXPECT_EQ(list.Capacity(), 5);
  list.Add({6});
  EXPECT_EQ(list.Capacity(), 7);
}

TEST_F(PtrListTest, DetachTopAndDetachAllLeaveItemsUndeleted) {
  ItemList list(2, 2);
  list.DetachTop();
  EXPECT_EQ(list.Count(), 0);
  list.Add({1, 2});
  // The pointer must be saved before detaching, as the test now has to delete the item.
  Item* top = static_cast<Item*>(list.Top());
  list.DetachTop();
  EXPECT_EQ(Values(list), (std::vector<int>{1}));
  EXPECT_EQ(Item::live, 2);
  delete top;
  Item* first = static_cast<Item*>(list.First());
  list.DetachAll();
  EXPECT_EQ(list.Count(), 0);
  // The remaining item is first, which the list has let go without deleting.
  EXPECT_EQ(Item::live, 1);
  delete first;
  list.Add({3, 4});
  const int capacity = list.Capacity();
  list.DeleteAll();
  EXPECT_EQ(Item::live, 0);
  // DeleteAll empties the list but keeps the array for reuse.
  EXPECT_EQ(list.Capacity(), capacity);
}

TEST_F(PtrListTest, TakeAllMovesTheItems) {
  ItemList list(2, 2);
  list.Add({1});
  ItemList other(2, 2);
  other.Add({2, 3});
  // Returns the receiving list.
  EXPECT_EQ(list.TakeAll(&other), &list);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(other.Count(), 0);
  // Taking from itself or from null must change nothing; emptying the source afterwards would
  // otherwise lose the list's own items.
  list.TakeAll(&list);
  list.TakeAll(nullptr);
  EXPECT_EQ(list.Count(), 3);

  // Made with new because TakeAllAndDestroy deletes the list object; doomed may not be used after
  // that call.
  ItemList* doomed = new ItemList(2, 2);
  doomed->Add({4});
  list.TakeAllAndDestroy(doomed);
  list.TakeAllAndDestroy(nullptr);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));
  // The items outlived the list they came from.
  EXPECT_EQ(Item::live, 4);
}

// Ten times the value tells a copy from its original. The list that receives the copy owns it.
void* CopyItem(void* item) { return new Item(static_cast<Item*>(item)->value * 10); }

TEST_F(PtrListTest, AssignAndAppendCopiesOrShares) {
  ItemList source(2, 2);
  source.Add({1, 2});
  ItemList list(2, 2);
  list.Add({7});
  list.AssignCopies(&source, CopyItem);  // 7 is deleted
  EXPECT_EQ(Values(list), (std::vector<int>{10, 20}));
  // Two originals in source and two copies in list.
  EXPECT_EQ(Item::live, 4);
  // The number of items has to be fixed before copying starts, or the list would keep copying its
  // own copies.
  list.AppendCopies(&list, CopyItem);  // copies of its own two items only
  EXPECT_EQ(Values(list), (std::vector<int>{10, 20, 100, 200}));
  list.AppendCopies(nullptr, CopyItem);
  // Assigning from null empties the list, whereas appending from null leaves it as it was. The two
  // items still alive belong to source.
  list.AssignCopies(nullptr, CopyItem);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Item::live, 2);

  list.AssignShared(&source);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
  // The same pointer and not an equal copy, so one of the two lists has to let go before both are
  // destroyed.
  EXPECT_EQ(list.Get(0), source.Get(0));
  list.DetachAll();  // source deletes the shared items
  list.Add({5});
  list.AssignShared(nullptr);
  EXPECT_EQ(list.Count(), 0);
  list.Add({6});
  list.AssignShared(&list);  // its own items are deleted first, so nothing is shared
  // The list is empty by now, so there is nothing to copy.
  list.AssignCopies(&list, CopyItem);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Item::live, 2);
}

int visited_sum = 0;
// Builds a number digit by digit, 1, then 12, then 123, so the result shows the order of the
// visits as well as their number. This needs values of a single digit.
void AddValue(void* item) { visited_sum = visited_sum * 10 + static_cast<Item*>(item)->value; }

TEST_F(PtrListTest, ForEachVisitsFromIndexZeroUp) {
  ItemList list(2, 2);
  list.Add({1, 2, 3});
  visited_sum = 0;
  list.ForEach(AddValue);
  EXPECT_EQ(visited_sum, 123);
}

TEST_F(PtrListTest, PrintShowsDirectoryEntries) {
  PtrList entries(6, 2);  // directory entries by default
  SlideDirEntry* a = new SlideDirEntry;
  a->Assign("ARROW", 104);
  entries.Append(a);
  // The null slot must be skipped: the expected text below has no trace of it.
  entries.Append(nullptr);
  SlideDirEntry* b = new SlideDirEntry;
  b->Assign("BOX", 2000);
  entries.Append(b);
  ::testing::internal::CaptureStdout();
  entries.Print("DIR");
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " DIR --------------------------------------------- \n ARROW 104 \n BOX 2000 ");

  ItemList others(2, 2);
  others.Add({1});
  ::testing::internal::CaptureStdout();
  // These items are not directory entries, and reading them as such would go wrong, so just the
  // heading may appear.
  others.Print("X");
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " X --------------------------------------------- ");
}

}  // namespace
