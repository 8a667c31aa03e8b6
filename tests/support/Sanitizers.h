#pragma once
// Whether this test program was built with AddressSanitizer or
// ThreadSanitizer, which make the audio code many times slower. A test that
// sweeps many settings or seconds of audio does a share of its sweep there,
// so it stays well inside its time limit on a loaded machine; the plain build
// runs the whole sweep.

namespace tbtest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// `plain` in a plain build, `sanitized` under a sanitizer.
template <class T> constexpr T plainOrSanitized(T plain, T sanitized) { return kSanitized ? sanitized : plain; }

}  // namespace tbtest
