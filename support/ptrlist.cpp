#include "ptrlist.h"

#include <cstdlib>

#include "slidedir.h"

PtrList::PtrList(int capacity_, int step_)
    : step(step_ < 1 ? 1 : step_), count(0), capacity(capacity_ < 0 ? 0 : capacity_), items(nullptr) {
  items = static_cast<void**>(calloc(capacity > 0 ? capacity : 1, sizeof(void*)));
}

PtrList::~PtrList() {
  // The directory list is the only user so far and holds SlideDirEntry records.
  for (int i = 0; i < count; ++i) delete static_cast<SlideDirEntry*>(items[i]);
  free(items);
}

void PtrList::Append(void* item) {
  if (count >= capacity) {
    items = static_cast<void**>(realloc(items, sizeof(void*) * (capacity + step)));
    for (int i = capacity; i < capacity + step; ++i) items[i] = nullptr;
    capacity += step;
  }
  items[count++] = item;
}

void* PtrList::Get(int index) const {
  if (index < 0 || index >= count) return nullptr;
  return items[index];
}
