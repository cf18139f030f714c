# The generator of the stored impulse responses. Included from dsp/CMakeLists.txt (the DSP
# library embeds its output), so it is built whatever ZOR_BUILD_TOOLS says; this folder has no
# CMakeLists.txt of its own for that reason.
set(_ir_dir "${CMAKE_SOURCE_DIR}/tools/impulse-responses")

# Encoder and synthesis, shared with the tests that check the store against them.
add_library(zor_impulse_response_tools STATIC "${_ir_dir}/ImpulseResponseEncoder.cpp" "${_ir_dir}/ResponseSynthesis.cpp")
zor_warnings(zor_impulse_response_tools)
target_include_directories(zor_impulse_response_tools PUBLIC "${_ir_dir}")
# Optimised in every build type, so that sanitizer builds still generate the store quickly.
target_compile_options(zor_impulse_response_tools PRIVATE -O2)

add_executable(zor_impulse_responses "${_ir_dir}/main.cpp")
zor_warnings(zor_impulse_responses)
target_link_libraries(zor_impulse_responses PRIVATE zor_impulse_response_tools)

set(ZOR_IMPULSE_RESPONSE_STORE "${CMAKE_BINARY_DIR}/generated/impulse-responses.bin")
set(ZOR_IMPULSE_RESPONSE_DIRECTORY "${CMAKE_BINARY_DIR}/generated/impulse-response-directory.bin")
add_custom_command(
  OUTPUT "${ZOR_IMPULSE_RESPONSE_STORE}" "${ZOR_IMPULSE_RESPONSE_DIRECTORY}"
  COMMAND zor_impulse_responses "${ZOR_IMPULSE_RESPONSE_STORE}" "${ZOR_IMPULSE_RESPONSE_DIRECTORY}"
  DEPENDS zor_impulse_responses
  COMMENT "Synthesising and encoding the stored impulse responses"
  VERBATIM)
