#pragma once

#include <cstddef>

namespace morvik::python {

// Asks the system to back a large buffer that nothing has touched yet with huge pages.
// Filling fresh memory page by page costs more than converting the text that goes
// into it (300 MB: 1.5 s in 4 KiB pages, 0.05 s in 2 MiB ones on a virtual machine);
// where the system has no such pages, or declines, nothing changes.
void preferHugePages(void *data, std::size_t size) noexcept;

} // namespace morvik::python
