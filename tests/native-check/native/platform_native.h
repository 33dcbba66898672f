// Native stand-ins for the platform services: the raise is counted and returns (the failure exception
// is continuable), the environment is the C library's.
#ifndef OV_NATIVE_PLATFORM_H
#define OV_NATIVE_PLATFORM_H

namespace native {

// Raises seen so far, and the code of the last one.
int raiseCount();
unsigned long lastRaiseCode();

}  // namespace native

#endif
