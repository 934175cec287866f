// The loaded library's own module handle (an HINSTANCE on Windows), recorded
// when the library is loaded; the editor loads its window class and bitmaps
// through it.
#pragma once

namespace dvq {
extern void* moduleInstance;
}
