# Flags every target of ours gets. Results of several DSP paths depend on plain
# single-precision arithmetic: no contraction into FMA, no fast-math, no -march=native.
add_compile_options(-ffp-contract=off -fno-fast-math)

# The scalar fallbacks of the signal path, used where SSE2 is missing, are only built when the
# macro is gone (x86-64 itself always has SSE2). Meant for the DSP and model test suites.
if(ZOR_SCALAR_ONLY)
  add_compile_options(-U__SSE2__)
endif()

# GCC leaves float-to-int conversions out of range (undefined) out of -fsanitize=undefined;
# clang has them in it.
if(ZOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

if(ZOR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Warnings for our own code (not for the JUCE modules).
set(ZOR_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers)
