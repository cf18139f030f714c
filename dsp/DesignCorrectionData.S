// The design-correction tables (little-endian float64), built into the program as read-only
// data. The file is found through the library's include path (the repository root).
// Regenerate it with tools/correction-tables (zor_correction_tables); the build re-assembles
// this file when the data changes.

    .section .rodata.zor_design_correction, "a"
    .balign 16
    .globl zorDesignCorrectionBlob
    .hidden zorDesignCorrectionBlob
    .type zorDesignCorrectionBlob, @object
zorDesignCorrectionBlob:
    .incbin "dsp/data/design-correction.bin"
    .globl zorDesignCorrectionBlobEnd
    .hidden zorDesignCorrectionBlobEnd
zorDesignCorrectionBlobEnd:
    .size zorDesignCorrectionBlob, zorDesignCorrectionBlobEnd - zorDesignCorrectionBlob

    .section .note.GNU-stack, "", @progbits
