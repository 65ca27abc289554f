// What every family's SendPrinterData entry shares: the checks of an endorsement's arguments and
// its entry line, which shows the text masked like a code line.
#pragma once

#include <cstdint>

#include "entry/EntryFrame.h"
#include "platform/font.h"

// Flags 0, positions within the print area, a bitmap file named or in memory; the refusals of
// the bitmap's source are logged.
bool PrintDataValid(EntryFrame& frame, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition, char* bitmap,
                    uint32_t bitmapPosition, uint32_t bitmapSource);

// The entry line; the text in full only when `showWholeText` is set.
void WritePrintDataLine(EntryFrame& frame, uint32_t id, uint32_t flags, const LOGFONTA& font, const char* text,
                        uint32_t textPosition, const char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource,
                        bool showWholeText);
