// Whether this code is built with AddressSanitizer, as the program under
// test then is too (SANITIZE): its runtime is slower, takes more memory and
// needs descriptors of its own.
#ifndef SERIES_TESTS_SANITIZED_H
#define SERIES_TESTS_SANITIZED_H

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

#endif
