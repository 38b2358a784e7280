// vxbatchrun's heap: large pages for its growth (see heappages.cpp).
#pragma once

namespace vxbatch {

// Called once, first thing in main, while the program has one thread. Without tcmalloc (the
// sanitizer builds bring their own allocator) it does nothing.
void UseLargeHeapPages();

}  // namespace vxbatch
