// Whether this unit is compiled with AddressSanitizer or ThreadSanitizer:
// QTK_ADDRESS_SANITIZER and QTK_THREAD_SANITIZER are 1 then. GCC names a
// sanitizer build by its macros, clang by its feature test.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QTK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QTK_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QTK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QTK_THREAD_SANITIZER 1
#endif
#endif
