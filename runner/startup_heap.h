#pragma once
// Every first touch of a memory page costs the process a fault, and start-up
// touches thousands of heap pages (the toolkit's objects, the window's
// backing store). Where the system offers transparent huge pages, the heap
// grows once, in one large step backed by them, before the toolkit starts; big
// blocks come from that step too. After the first frame the allocator gets
// settings that hand memory back again.
namespace fenk::runner {

// Called first in main. Does nothing where huge pages are not offered.
void prepareStartupHeap();
// Called once the first frame is shown.
void settleStartupHeap();

}  // namespace fenk::runner
