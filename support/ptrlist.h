// PtrList: a growable array of pointers that owns its items (single objects made with new).
// It also serves as a stack whose top is the last item.
#pragma once

class PtrList {
 public:
  PtrList(int capacity, int step);
  ~PtrList();
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;

  // Adds at the end; when the array is full it first grows by `step` slots.
  void Append(void* item);
  // items[index], or null when index < 0 or index >= Count().
  void* Get(int index) const;
  int Count() const { return count; }

 private:
  int step;
  int count;
  int capacity;
  void** items;
};
