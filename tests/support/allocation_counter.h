// Counts the allocations a test program makes, to show code that must not
// allocate does not.
#pragma once

long allocationCount();
