/*
 * Keeps an ordered, growable array of untyped pointers and, when a deleter was given, owns what
 * they point to. Additions go through Append or Grow, which enlarge the array in steps; single and
 * range removals close the gap and may hand memory back through ApplyShrinkRule. The Remove family
 * runs the deleter on items, while the Detach family only forgets them, which is how items pass
 * between lists without being destroyed twice.
 */
#include "ptrlist.h"

#include <cstdio>
#include <cstdlib>

#include "libformat.h"

void DeleteSlideDirEntry(void* item) { delete static_cast<SlideDirEntry*>(item); }

// A step below 1 is raised to 1, because Append grows by step and PrependAll divides by it.
PtrList::PtrList(int capacity_, int step_, PtrListDeleter deleter_)
    : step(step_ < 1 ? 1 : step_),
      count(0),
      capacity(capacity_ < 0 ? 0 : capacity_),
      items(nullptr),
      deleter(deleter_) {
  items = static_cast<void**>(calloc(capacity > 0 ? (size_t)capacity : 1, sizeof(void*)));
}

PtrList::~PtrList() {
  DeleteAll();
  free(items);
}

void PtrList::DeleteItem(void* item) const {
  if (item != nullptr && deleter != nullptr) deleter(item);
}

// Adds `add` null slots at the end of the array.
bool PtrList::Grow(int add) {
  // The result goes to a separate pointer first, so a failed realloc leaves the old array and
  // capacity in use.
  void** grown = static_cast<void**>(realloc(items, sizeof(void*) * (size_t)(capacity + add)));
  if (grown == nullptr) return false;
  items = grown;
  for (int i = capacity; i < capacity + add; ++i) items[i] = nullptr;
  capacity += add;
  return true;
}

void PtrList::Append(void* item) {
  if (count >= capacity && !Grow(step)) return;
  items[count++] = item;
}

void PtrList::InsertFirst(void* item) { Insert(item, 0); }

void PtrList::Insert(void* item, int index) {
  if (index < 0) index = 0;
  if (index > count) index = count;
  const int before = count;
  // Appending null first makes room at the end, growing if needed; the items from index on then
  // shift up one place.
  Append(nullptr);
  if (count == before) return;  // the array could not grow
  for (int i = count - 1; i > index; --i) items[i] = items[i - 1];
  items[index] = item;
}

void* PtrList::Get(int index) const {
  if (index < 0 || index >= count) return nullptr;
  return items[index];
}

void PtrList::SetAt(int index, void* item) {
  // The item that was in the slot is overwritten without a call to the deleter.
  if (index >= 0 && index < count) items[index] = item;
}

void* PtrList::First() const { return Get(0); }

void* PtrList::Top() const { return Get(count - 1); }

void* PtrList::Peek(int depth) const { return depth < 0 ? nullptr : Get(DepthIndex(depth)); }

void PtrList::Swap(int i, int j) {
  if (i < 0 || j < 0 || i >= count || j >= count) return;
  void* t = items[i];
  items[i] = items[j];
  items[j] = t;
}

void PtrList::SwapFromTop(int i, int j) {
  if (i < 0 || j < 0) return;
  Swap(DepthIndex(i), DepthIndex(j));
}

void PtrList::ApplyShrinkRule() {
  const int give_back = 7 * step;
  // With step 10 and capacity 200, the array shrinks to 130 once count is 92 or less (92 + 7 <
  // 100). More than three steps of free slots remain, so the next additions do not force a new
  // growth.
  if (count + 7 < capacity - 10 * step && count < capacity - give_back) {
    void** shrunk =
        static_cast<void**>(realloc(items, sizeof(void*) * (size_t)(capacity - give_back)));
    if (shrunk == nullptr) return;  // keep the larger array
    items = shrunk;
    capacity -= give_back;
  }
}

void PtrList::RemoveAt(int index, bool delete_item) {
  if (count == 0 || index < 0) return;
  // An index past the end removes the last item instead, and this path never shrinks the array.
  if (index >= count) {
    if (delete_item) DeleteItem(items[count - 1]);
    items[--count] = nullptr;
    return;
  }
  if (delete_item) DeleteItem(items[index]);
  for (int i = index + 1; i < count; ++i) items[i - 1] = items[i];
  items[--count] = nullptr;
  ApplyShrinkRule();
}

void PtrList::Remove(int index) { RemoveAt(index, true); }

void PtrList::Detach(int index) { RemoveAt(index, false); }

void PtrList::RemoveFirst() { Remove(0); }

void PtrList::Pop() { Remove(count - 1); }

void PtrList::DetachTop() {
  if (count == 0) return;
  // With the slot nulled, DeleteItem skips it, so Remove drops the entry but leaves the object
  // alive.
  items[count - 1] = nullptr;
  Remove(count - 1);
}

void PtrList::RemoveRange(int start, int end) {
  if (count == 0 || start > count || end <= start) return;
  if (start < 0) start = 0;
  if (end < 0) end = 0;
  if (end > count) end = count;
  // A range that clamps to nothing, such as (-3, -1), must not move (and null) the items.
  if (end <= start) return;
  // The range excludes end: with 6 items, (1, 3) deletes items 1 and 2, moves items 3 to 5 down to
  // 1 to 3, and leaves count at 4.
  const int gap = end - start;
  for (int i = start; i < end; ++i) {
    DeleteItem(items[i]);
    items[i] = nullptr;
  }
  for (int i = end; i < count; ++i) {
    items[i - gap] = items[i];
    items[i] = nullptr;
  }
  count -= gap;
  ApplyShrinkRule();
}

void PtrList::DeleteAll() {
  for (int i = 0; i < count; ++i) {
    DeleteItem(items[i]);
    items[i] = nullptr;
  }
  count = 0;
}

void PtrList::DetachAll() {
  for (int i = 0; i < count; ++i) items[i] = nullptr;
  count = 0;
}

void PtrList::Sort(int (*out_of_order)(void* first, void* second)) {
  for (int i = 1; i < count; ++i) {
    // Each pass runs from the end and carries the item that belongs first down to i - 1.
    // Neighbours swap only on a nonzero answer, so a comparison that returns 0 for equal items
    // keeps their order.
    for (int j = count - 1; j >= i; --j) {
      if (out_of_order(items[j - 1], items[j])) Swap(j - 1, j);
    }
  }
}

void PtrList::ForEach(void (*fn)(void* item)) {
  for (int i = 0; i < count; ++i) fn(items[i]);
}

PtrList* PtrList::TakeAll(PtrList* other) {
  if (other == nullptr || other == this) return this;
  for (int i = 0; i < other->count; ++i) Append(other->items[i]);
  // Emptying the other list without its deleter leaves this list as the holder of the items.
  other->DetachAll();
  return this;
}

void PtrList::TakeAllAndDestroy(PtrList* other) {
  if (other == nullptr || other == this) return;
  TakeAll(other);
  delete other;
}

void PtrList::AssignShared(PtrList* other) {
  DeleteAll();
  if (other == nullptr) return;
  // Both lists now hold the same pointers, so the deleter must not run on them from both sides.
  for (int i = 0; i < other->count; ++i) Append(other->items[i]);
}

void PtrList::AssignCopies(PtrList* other, void* (*copy)(void* item)) {
  DeleteAll();
  AppendCopies(other, copy);
}

void PtrList::AppendCopies(PtrList* other, void* (*copy)(void* item)) {
  if (other == nullptr) return;
  // other may be this list: its length is taken before the copies are added.
  const int n = other->count;
  for (int i = 0; i < n; ++i) Append(copy(other->items[i]));
}

void PtrList::PrependAll(PtrList* other) {
  if (other == nullptr || other == this) return;
  const int n = other->count;
  const int total = count + n;
  // Growth is rounded to whole steps: total 25 with capacity 20 and step 10 adds 10 slots.
  if (total >= capacity && !Grow(((total - capacity) / step + 1) * step)) return;
  // Moving from the last item down keeps the shift from overwriting items not yet moved.
  for (int i = count - 1; i >= 0; --i) items[i + n] = items[i];
  for (int i = 0; i < n; ++i) items[i] = other->items[i];
  count = total;
}

void PtrList::Reverse() {
  void** reversed = static_cast<void**>(calloc((size_t)(count + step), sizeof(void*)));
  if (reversed == nullptr) return;
  for (int i = 0; i < count; ++i) reversed[i] = items[count - 1 - i];
  free(items);
  items = reversed;
  // The new array has exactly one step of spare null slots, whatever the capacity was before.
  capacity = count + step;
}

void PtrList::Print(const char* title) const {
  printf(" %s --------------------------------------------- ", title);
  // Only a list of directory entries can show its items.
  if (deleter != DeleteSlideDirEntry) return;
  for (int i = 0; i < count; ++i) {
    if (items[i] != nullptr) static_cast<const SlideDirEntry*>(items[i])->Show();
  }
}
