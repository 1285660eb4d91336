// What the code asks of the compiler beyond standard C++: no-inline and always-inline.
#pragma once

// What the code asks of the compiler beyond standard C++, one macro each,
// so that shared headers compile with every compiler.

// Keeps a function out of line, so that it has a frame of its own in a
// stack trace (GCC and Clang, MSVC; nothing elsewhere).
#if defined(__GNUC__) || defined(__clang__)
#define JUMPBOT_NOINLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define JUMPBOT_NOINLINE __declspec(noinline)
#else
#define JUMPBOT_NOINLINE
#endif

// Asks for a function to be inlined into every caller, so that one body
// serves callers compiled for different vector units (GCC and Clang, MSVC;
// a plain inline elsewhere).
#if defined(__GNUC__) || defined(__clang__)
#define JUMPBOT_ALWAYS_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define JUMPBOT_ALWAYS_INLINE __forceinline
#else
#define JUMPBOT_ALWAYS_INLINE inline
#endif
