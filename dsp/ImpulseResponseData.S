// The stored impulse responses and their directory, built into the program as read-only data.
// Both files are written into the build tree's generated folder (on the library's include
// path) by tools/impulse-responses (zor_impulse_responses) while the library builds.

    .section .rodata.zor_impulse_responses, "a"
    .balign 16
    .globl zorImpulseResponseWords
    .hidden zorImpulseResponseWords
    .type zorImpulseResponseWords, @object
zorImpulseResponseWords:
    .incbin "impulse-responses.bin"
    .globl zorImpulseResponseWordsEnd
    .hidden zorImpulseResponseWordsEnd
zorImpulseResponseWordsEnd:
    .size zorImpulseResponseWords, zorImpulseResponseWordsEnd - zorImpulseResponseWords

    .balign 16
    .globl zorImpulseResponseDirectory
    .hidden zorImpulseResponseDirectory
    .type zorImpulseResponseDirectory, @object
zorImpulseResponseDirectory:
    .incbin "impulse-response-directory.bin"
    .size zorImpulseResponseDirectory, . - zorImpulseResponseDirectory

    .section .note.GNU-stack, "", @progbits
