# The generator of the drum echo's tape-hiss loop. Included from models/CMakeLists.txt (the
# model library embeds its output), so it is built whatever ZOR_BUILD_TOOLS says; this folder
# has no CMakeLists.txt of its own for that reason.
set(_tape_noise_dir "${CMAKE_SOURCE_DIR}/tools/tape-noise")

# The synthesis, shared with the test that checks the embedded loop against it.
add_library(zor_tape_noise_tools STATIC "${_tape_noise_dir}/TapeNoiseSynthesis.cpp")
zor_warnings(zor_tape_noise_tools)
target_include_directories(zor_tape_noise_tools PUBLIC "${_tape_noise_dir}")
target_compile_options(zor_tape_noise_tools PRIVATE -O2)

add_executable(zor_tape_noise "${_tape_noise_dir}/main.cpp")
zor_warnings(zor_tape_noise)
target_link_libraries(zor_tape_noise PRIVATE zor_tape_noise_tools)

set(ZOR_TAPE_NOISE_LOOP "${CMAKE_BINARY_DIR}/generated/tape-noise-loop.bin")
add_custom_command(
  OUTPUT "${ZOR_TAPE_NOISE_LOOP}"
  COMMAND zor_tape_noise "${ZOR_TAPE_NOISE_LOOP}"
  DEPENDS zor_tape_noise
  COMMENT "Synthesising the tape-hiss loop"
  VERBATIM)
