// The device page's extended-parameter settings: 17 words, each sent to the engine under its
// own number when feeding starts, most of them stored in the parameter files.
#pragma once

#include <array>
#include <cstdint>

namespace demo {

inline constexpr int kExtendedWords = 17;

struct ExtendedParmsRecord {
    std::array<uint32_t, kExtendedWords> words{};
};

struct ExtendedParameter {
    int word;              // index in the record
    uint32_t number;       // the number SetExtendedParameter sends it under
    const char* name;      // in the page's failure message
    const char* key;       // in section "EXTENDEDPARMS"; null: not stored
    uint32_t pageDefault;  // the device page's value before any file is read
};

// In record order, which is the order they are sent in except that the very-long-document
// word (number 20) goes after number 7.
inline constexpr std::array<ExtendedParameter, kExtendedWords> kExtendedParameters = {{
    {0, 0, "EP_IP_IGNORE_CROPPING_ERROR", "IgnoreCroppingError", 0},
    {1, 1, "EP_IP_ENABLE_AUTO_ORIENTATION", "AutoOrientation", 0},
    {2, 2, "EP_IP_ENABLE_AUTO_DESKEW", "AutoDeskew", 0},
    {3, 3, "EP_MICR_ALLOW_OCR_ONLY", "AllowMICRwithOCR", 0},
    {4, 4, "EP_MICR_MIN_LENGTH", "MinMICRCodelineLength", 20},
    {5, 5, "EP_MICR_MAX_ACCEPTABLE_SKEW", "MICRMaxAcceptableSkew", 15},
    {6, 6, "EP_ENABLE_MACHINE_TAPE", "ProcessMachineTapes", 0},
    {7, 7, "EP_MACHINE_TAPE_MAX_LEN", "TapesMaxLengthmm", 1524},
    {8, 8, "EP_SNIPPET_FRONT_RESOLUTION", nullptr, 200},
    {9, 9, "EP_SNIPPET_REAR_RESOLUTION", nullptr, 200},
    {10, 10, "EP_IP_UV_BRIGHTNESS", "UVImageBrightness", 100},
    {11, 11, "EP_IP_UV_CONTRAST", "UVImageContrast", 100},
    {12, 12, "EP_IP_UV_BACKGROUND_REMOVAL", "UVImageBkgRemoval", 0},
    {13, 13, "EP_USE_MONEY_ORDER", nullptr, 0},
    {14, 14, "EP_FORCE_MONEY_ORDER_DOC_TYPE", nullptr, 11},
    {15, 15, "EP_USE_MICRO_PERFORATION_OCR", nullptr, 0},
    {16, 20, "EP_VERY_LONG_DOCUMENT", "VeryLongDocument", 0},
}};

// The words of a fresh device page.
inline ExtendedParmsRecord PageDefaultExtendedParms() {
    ExtendedParmsRecord record;
    for (const ExtendedParameter& p : kExtendedParameters) record.words[p.word] = p.pageDefault;
    return record;
}

}  // namespace demo
