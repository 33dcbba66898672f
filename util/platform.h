// The few platform services that the runtime's pure-logic modules need. Implemented in
// util/platform_win32.cpp; a native build for sanitizers and fuzzers supplies its own.
#ifndef OV_UTIL_PLATFORM_H
#define OV_UTIL_PLATFORM_H

#ifdef __cplusplus
extern "C" {
#endif

// Raises a continuable structured exception with the given code and no parameters.
void ov_platform_raise(unsigned long code);
// Runtime start-up and shut-down steps; start-up returns 0 on success.
int ov_platform_startup(void);
void ov_platform_shutdown(void);

#ifdef __cplusplus
}
#endif

#endif
