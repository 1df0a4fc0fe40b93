// HOT_CLONES before a hot integer loop builds it twice, as it is and for
// AVX2, and the loader picks the AVX2 one when the processor has it. The
// operations are the same, only in three-operand form with fewer register
// copies, so every number comes out the same. Only where the loader can pick
// (GCC on Linux for x86-64); elsewhere the one build as before. Not under
// ThreadSanitizer: the loader runs the picking code before the sanitizer's
// run-time is ready, and that code, instrumented too, crashes the program.
#ifndef ZARIR_ENGINE_HOTCLONES_H
#define ZARIR_ENGINE_HOTCLONES_H

#if defined(__GNUC__) && !defined(__clang__) && defined(__linux__) && defined(__x86_64__) && \
    !defined(__SANITIZE_THREAD__)
#define HOT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define HOT_CLONES
#endif

#endif
