#pragma once

/** Marks a function that runs on the audio thread and must never block, allocate or lock.
    Under clang with -fsanitize=realtime, RealtimeSanitizer reports any blocking call made
    inside such a function; other compilers ignore the mark. Place it after the parameter
    list: `void process (float* data, int n) ZOR_NONBLOCKING;` */
#if defined(__clang__) && defined(__has_cpp_attribute)
 #if __has_cpp_attribute(clang::nonblocking)
  #define ZOR_NONBLOCKING [[clang::nonblocking]]
 #endif
#endif

#ifndef ZOR_NONBLOCKING
 #define ZOR_NONBLOCKING
#endif
