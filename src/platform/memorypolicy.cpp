#include "memorypolicy.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <climits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

bool inUse = false;

// Long enough to cover the pauses between quick repeated clicks.
constexpr int idleMilliseconds = 2000;

} // namespace

// By default glibc serves every block above a few hundred KiB with its own mapping and
// unmaps it on free, so each conversion of a large text faults in all of its pages
// afresh; on a 50 MB text that costs more than reading, converting and showing it.
// Serving large blocks from the heap and not trimming it lets the next conversion
// reuse the same pages; ReturnFreedMemoryWhenIdle() gives them back afterwards.
void KeepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    inUse = true;
#endif
}

void ReturnFreedMemoryWhenIdle()
{
#ifdef __GLIBC__
    if (!inUse || !QCoreApplication::instance())
        return;
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(idleMilliseconds);
        QObject::connect(timer, &QTimer::timeout, [] { malloc_trim(0); });
    }
    timer->start();
#endif
}
