# cmake -D GROFF=<groff> -D SOURCE=<.ms> -D OUTPUT=<.pdf> -P BuildManual.cmake
# Typesets the manual into a temporary file and renames it into place only when groff
# succeeded, so a failed run never leaves a partial PDF. The date in the PDF is fixed
# (SOURCE_DATE_EPOCH), so the same source gives the same file byte for byte.

set(ENV{SOURCE_DATE_EPOCH} "1735171200")
set(partial "${OUTPUT}.partial")

execute_process(
  COMMAND "${GROFF}" -k -t -ms -Tpdf -dpaper=a4 -P-pa4 "${SOURCE}"
  OUTPUT_FILE "${partial}"
  ERROR_VARIABLE problems
  RESULT_VARIABLE status)

if(NOT status EQUAL 0 OR problems MATCHES "warning|error")
  file(REMOVE "${partial}")
  message(FATAL_ERROR "groff could not typeset ${SOURCE} (${status}):\n${problems}")
endif()

file(RENAME "${partial}" "${OUTPUT}")
