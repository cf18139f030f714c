#pragma once

/** Marks a function that runs on the audio thread and must never block, allocate or lock.
    Under clang with -fsanitize=realtime, RealtimeSanitizer reports any blocking call made
    inside such a function; other compilers ignore the mark. Place it after the parameter
    list, before or after `override`: `void process (float* data, int n) ZOR_NONBLOCKING;`
    (the GNU spelling of the attribute is accepted in both places, the [[...]] one is not). */
#if defined(__clang__) && defined(__has_attribute)
 #if __has_attribute(nonblocking)
  #define ZOR_NONBLOCKING __attribute__((nonblocking))
 #endif
#endif

#ifndef ZOR_NONBLOCKING
 #define ZOR_NONBLOCKING
#endif
