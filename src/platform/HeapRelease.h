#pragma once

// Hands the heap's free pages back to the system. The allocator keeps what a burst of small
// allocations freed, spread over its arenas, for the next burst; a program that runs for days in
// the background should not hold on to it. False where the platform has no such call.
bool releaseFreeHeapMemory();
