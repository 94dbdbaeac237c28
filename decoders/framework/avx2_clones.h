// VELLUM_AVX2_CLONES before a function with plain loops makes the compiler
// build it twice, for AVX2 and for any x86-64, and pick one at load time.
// The pick is made by an ifunc resolver, which runs before the thread
// sanitizer's runtime is up and crashes it: no clones there.
#ifndef VELLUM_AVX2_CLONES_H
#define VELLUM_AVX2_CLONES_H

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VELLUM_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELLUM_AVX2_CLONES
#endif

#endif
