// vxbatchrun's heap: large pages for its growth (see heappages.cpp).
#pragma once

namespace vxbatch {

// Called once, first thing in main, while the program has one thread. Without tcmalloc (the
// sanitizer builds bring their own allocator) it does nothing.
void UseLargeHeapPages();

// Starts making the heap's next megabytes present ahead of their use, on a thread of its own
// (once; where the heap grows through its reserved room). For runs that export.
void WarmHeapAhead();

}  // namespace vxbatch
