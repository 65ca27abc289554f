// The scripts of the scripted stand-ins of the outside libraries: a test loads a stand-in from
// the engine's folder (the engine then binds the same library), scripts what its entry points
// answer, and reads back the calls it received, one line each.
#pragma once

#include <cstddef>

extern "C" {

struct PqaScript {
    int enabled;        // tarselIsPQAEnabled
    int imageAccepted;  // tarselSetImage
    int analysed;       // tarselMakeAnalysis
    int alarm;
    float nozzles;
    float darkness;
};

struct UpOcrScript {
    int read;  // upSetFrontImage and upSetRearImage
    char rear[64];
    char front[64];
    char ocrb[64];
};

using ScriptPqaFn = void (*)(const PqaScript*);
using ScriptUpOcrFn = void (*)(const UpOcrScript*);
using ScriptMoeFn = void (*)(int result);
// Copies the calls received so far, one line each, into `out`; the bytes the whole text needs.
using OutsideCallsFn = size_t (*)(char* out, size_t size);
}
