// The parameters the recognition front end's default document sends to the image-quality
// library, as test, parameter number and value, and the tests they enable.
#pragma once

#include <cstdint>
#include <span>

#include "nimbro/IQAMain.h"

namespace iqa_test {

struct Parameter {
    uint32_t test, parameter;
    int32_t value;
};

inline constexpr Parameter kDocumentDefaults[] = {
    {1, 1, 22},     {1, 2, 57},  // undersize
    {2, 1, 2},      {2, 2, 4},       {2, 3, 2},    {2, 4, 4},  {2, 5, 2},   {2, 6, 4},    {2, 7, 2},
    {2, 8, 4},  // corners
    {3, 1, 2},      {3, 2, 4},       {3, 3, 2},    {3, 4, 4},  {3, 5, 2},   {3, 6, 4},    {3, 7, 2},
    {3, 8, 4},                                                                                          // edges
    {4, 1, 1},      {4, 2, 1},       {4, 3, 1},    {4, 4, 1},                                           // framing
    {5, 1, -30},    {5, 2, 30},                                                                         // skew
    {6, 1, 45},     {6, 2, 90},                                                                         // oversize
    {7, 1, 100},                                                                                        // piggyback
    {8, 1, 630},    {8, 2, 21},      {8, 3, 245},                                                       // too light
    {9, 1, 300},    {9, 2, 550},                                                                        // too dark
    {10, 1, 3},     {10, 2, 24},     {10, 3, 400}, {10, 4, 3}, {10, 5, 24}, {10, 6, 990}, {10, 7, 50},  // streaks
    {11, 1, 600},   {11, 2, 15000},   // below minimum size
    {13, 1, 90000}, {13, 2, 150000},  // above maximum size
    {15, 1, 575},                     // spot noise
    {16, 1, 2},     {16, 2, 2},       // front/rear mismatch
    {17, 1, 1},                       // carbon strip
    {18, 1, 46},                      // focus
};

// Opens a session with `tests` enabled, every test at its default but for `changes`, both
// sides at `dpi`.
inline uint32_t OpenDefaultSession(CIQAMain& iqa, std::span<const uint32_t> tests, uint32_t dpi,
                                   std::span<const Parameter> changes = {}) {
    uint32_t handle = 0;
    iqa.OpenSession(&handle);
    const uint8_t on = 1;
    for (const uint32_t test : tests) iqa.SetIQAProcessingParameter(handle, test, 0, &on);
    for (const Parameter& p : kDocumentDefaults) iqa.SetIQAProcessingParameter(handle, p.test, p.parameter, &p.value);
    for (const Parameter& p : changes) iqa.SetIQAProcessingParameter(handle, p.test, p.parameter, &p.value);
    iqa.SetIQAProcessingParameter(handle, IQA_CONFIGURATION, 1, &dpi);
    iqa.SetIQAProcessingParameter(handle, IQA_CONFIGURATION, 2, &dpi);
    return handle;
}

}  // namespace iqa_test
