# Flags every target of ours gets. Results of several DSP paths depend on plain
# single-precision arithmetic: no contraction into FMA, no fast-math, no -march=native.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(ZOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZOR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Warnings for our own code (not for the JUCE modules).
set(ZOR_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers)
