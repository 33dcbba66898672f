/* Orvane client runtime: calling conventions and compile-time checks shared by every public header. */
#ifndef ORVANE_BASE_H
#define ORVANE_BASE_H

#if defined(_WIN32)
/* Every runtime function, proxy and ovdbms32 export. */
#  define Q_API __cdecl
/* Memory-function types, I/O callbacks, COM methods and the client entry point. */
#  define Q_WINAPI __stdcall
#else
#  define Q_API
#  define Q_WINAPI
#endif

#ifdef __cplusplus
#  define Q_EXTERN_C_BEGIN extern "C" {
#  define Q_EXTERN_C_END }
#  define Q_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#  define Q_EXTERN_C_BEGIN
#  define Q_EXTERN_C_END
/* C99 has no static_assert: a negative array size stops the build. The typedef's name must be unique in
   the translation unit, across headers: __COUNTER__ (every compiler in use has it), else the line. */
#  define Q_STATIC_ASSERT_JOIN2(a, b) a##b
#  define Q_STATIC_ASSERT_JOIN(a, b) Q_STATIC_ASSERT_JOIN2(a, b)
#  ifdef __COUNTER__
#    define Q_STATIC_ASSERT_ID __COUNTER__
#  else
#    define Q_STATIC_ASSERT_ID __LINE__
#  endif
#  define Q_STATIC_ASSERT(cond, msg) \
     typedef char Q_STATIC_ASSERT_JOIN(q_static_assert_, Q_STATIC_ASSERT_ID)[(cond) ? 1 : -1]
#endif

/* Layout checks are for the 32-bit data model the binary interface is defined in. */
#if defined(_WIN32) && !defined(_WIN64)
#  define Q_ABI_CHECKS 1
#else
#  define Q_ABI_CHECKS 0
#endif

#endif
