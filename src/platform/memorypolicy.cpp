#include "memorypolicy.h"

#include <climits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// By default glibc serves every block above a few hundred KiB with its own mapping and
// unmaps it on free, so each conversion of a large text faults in all of its pages
// afresh; on a 50 MB text that costs more than reading, converting and showing it.
// Serving large blocks from the heap and not trimming it lets the next conversion
// reuse the same pages. The price is that the process keeps its peak heap until exit.
void KeepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}
