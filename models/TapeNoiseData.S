// The drum echo's tape-hiss loop, built into the program as read-only data. The file is
// written into the build tree's generated folder (on the library's include path) by
// tools/tape-noise (zor_tape_noise) while the library builds.

    .section .rodata.zor_tape_noise, "a"
    .balign 16
    .globl zorTapeNoiseLoop
    .hidden zorTapeNoiseLoop
    .type zorTapeNoiseLoop, @object
zorTapeNoiseLoop:
    .incbin "tape-noise-loop.bin"
    .globl zorTapeNoiseLoopEnd
    .hidden zorTapeNoiseLoopEnd
zorTapeNoiseLoopEnd:
    .size zorTapeNoiseLoop, zorTapeNoiseLoopEnd - zorTapeNoiseLoop

    .section .note.GNU-stack, "", @progbits
