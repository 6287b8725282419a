#include "platform/HeapRelease.h"

#include <malloc.h>

bool releaseFreeHeapMemory() {
    // glibc trims every arena, not only the main one.
    malloc_trim(0);
    return true;
}
