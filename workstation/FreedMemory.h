#pragma once

namespace workstation {

// Hands the heap memory the process has freed back to the system, after a
// large structure (a module window with a long list) is gone: the C library
// otherwise keeps freed pages that lie below memory still in use.
void ReturnFreedMemory();

}  // namespace workstation
