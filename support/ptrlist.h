// PtrList: a growable array of pointers that owns its items (single objects made with new).
// It also serves as a stack whose top is the last item; depths count from the top, so depth 0
// is the last item.
//
// Ownership: the deleting operations (Remove, RemoveFirst, Pop, RemoveRange, DeleteAll,
// AssignShared, AssignCopies and the destructor) delete items through the list's deleter, so
// each item is deleted as the type it was made as. A list made without a deleter holds
// SlideDirEntry records, the library directory entries that Print shows. Null items are
// allowed and skipped when deleting. AssignShared and PrependAll make two lists hold the same
// pointers: exactly one of them may delete them, the other calls DetachAll first.
//
// Growth: an Append that finds the array full adds `step` slots. Shrink rule: after a removal
// that leaves count + 7 < capacity - 10 * step, the array gives back 7 * step slots.
#pragma once

// Deletes one item as the type it was created as.
typedef void (*PtrListDeleter)(void* item);

template <class T>
void DeletePtrListItem(void* item) {
  delete static_cast<T*>(item);
}

// The default deleter: the item is a SlideDirEntry (the library format's directory entry, which
// only the definition needs to know).
void DeleteSlideDirEntry(void* item);

class PtrList {
 public:
  // capacity slots, all null; step < 1 counts as 1.
  PtrList(int capacity, int step, PtrListDeleter deleter = DeleteSlideDirEntry);
  // Deletes the items still in the list.
  ~PtrList();
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;

  // Adds at the end, growing by `step` slots first when full. Should the array not grow (out
  // of memory), the list stays as it was and the caller keeps the item.
  void Append(void* item);
  void InsertFirst(void* item);
  // Stores item at index and moves the items from there up by one. An index below 0 inserts
  // first, one beyond Count() appends.
  void Insert(void* item, int index);

  // items[index], or null when index < 0 or index >= Count().
  void* Get(int index) const;
  // Replaces items[index] without deleting the old item; does nothing outside 0..Count()-1.
  void SetAt(int index, void* item);
  // The first and the last item; null on an empty list.
  void* First() const;
  void* Top() const;
  // The item at the given depth from the top; null when depth < 0 or depth >= Count().
  void* Peek(int depth) const;
  // Exchange two items by index, or by depth from the top; out-of-range positions do nothing.
  void Swap(int i, int j);
  void SwapFromTop(int i, int j);
  int Count() const { return count; }
  // Slots allocated.
  int Capacity() const { return capacity; }
  int IsEmpty() const { return count == 0 ? 1 : 0; }

  // Deletes the item at index and closes the gap; an index beyond the end takes the last item
  // (without applying the shrink rule). A negative index, or an empty list, does nothing.
  void Remove(int index);
  // Like Remove, but the item is not deleted: the caller holds it.
  void Detach(int index);
  void RemoveFirst();
  void Pop();
  // The top item leaves the list undeleted; does nothing on an empty list.
  void DetachTop();
  // Deletes the items of [start, end), clamped to the list, and closes the gap. Does nothing on
  // an empty list, when start > Count(), when end <= start, or when the clamped range is empty
  // (both ends at or below 0).
  void RemoveRange(int start, int end);
  // Deletes every item; the slot array keeps its size.
  void DeleteAll();
  // Forgets every item without deleting it.
  void DetachAll();

  // Bubble sort: exchanges neighbours whenever out_of_order(first, second) is nonzero. Stable,
  // with exactly n(n-1)/2 predicate calls for n >= 2 items.
  void Sort(int (*out_of_order)(void* first, void* second));
  void ForEach(void (*fn)(void* item));

  // Moves other's items to the end of this list (other becomes empty) and returns this list.
  // other being null or this list does nothing.
  PtrList* TakeAll(PtrList* other);
  // TakeAll, then deletes the list object other (made with new). Null does nothing.
  void TakeAllAndDestroy(PtrList* other);
  // DeleteAll, then appends other's pointers (shared from now on). Null, or this list, leaves
  // the list empty.
  void AssignShared(PtrList* other);
  // DeleteAll, then appends copy(item) for each of other's items.
  void AssignCopies(PtrList* other, void* (*copy)(void* item));
  // Appends copy(item) for each of other's items; null does nothing.
  void AppendCopies(PtrList* other, void* (*copy)(void* item));
  // Puts other's pointers, in order, in front of this list's items (shared from now on). other
  // keeps its items. Prepending a list to itself would hold each item twice and does nothing.
  void PrependAll(PtrList* other);
  // Reverses the order; the new array has room for `step` more items.
  void Reverse();
  // Prints " <title> --------------------------------------------- " and every item with
  // SlideDirEntry::Show (null items are skipped). A list made with another deleter holds no
  // directory entries: only its title is printed.
  void Print(const char* title) const;

 private:
  bool Grow(int add);
  void RemoveAt(int index, bool delete_item);
  void ApplyShrinkRule();
  void DeleteItem(void* item) const;
  int DepthIndex(int depth) const { return count - 1 - depth; }

  int step;
  int count;
  int capacity;
  void** items;
  PtrListDeleter deleter;
};
