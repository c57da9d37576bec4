#pragma once

// The host's heap hands its large blocks back to the system when they are freed.
//
// Each state the engine publishes is built and written anew (the snapshot's lists, its JSON
// text and the copies on its way into the page), blocks of hundreds of kilobytes to megabytes
// that live for one publication. The C library maps such a block on its own at first, but after
// freeing one it raises its threshold to that size, so the next ones come from the heaps and,
// once freed, stay there: the process keeps several states' worth of memory it no longer uses,
// growing with the history stored. A fixed threshold keeps them mapped on their own.

namespace quelt::host {

// Maps every block of 128 KiB or more on its own, so that freeing it unmaps it. Called once at
// the start of the process, before the program's threads allocate; any thread may call it.
void return_large_blocks_to_system();

}  // namespace quelt::host
