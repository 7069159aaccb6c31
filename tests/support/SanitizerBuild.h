#pragma once

// Whether this program is built with AddressSanitizer or ThreadSanitizer. The rendering tests that
// draw many frames draw fewer of them there: what the sanitizers check is the code's memory and
// threads, which the shorter run goes through as well; the pictures themselves are checked in
// the normal build.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SKIRACE_SANITIZED_TEST_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIRACE_SANITIZED_TEST_BUILD 1
#endif

#ifdef SKIRACE_SANITIZED_TEST_BUILD
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
