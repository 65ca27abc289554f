// The code-line half of a request: the document's settings sent to the code-line session, the
// reading of the front image, and the symbols copied into the channel's symbol table.
#pragma once

#include "RecognitionChannel.h"
#include "corvanocr/KetraRecords.h"
#include "glyptor/GlyptorMain.h"

// Font, skew correction (off), upside-down search, resolution, character confidence and
// binarisation; false when the reader refuses the font.
bool ConfigureCodeline(CGlyptorMain& glyptor, unsigned session, const RecognitionDocument& document);
// Reads the code line of the front image into the channel's text; false when the image cannot
// be read as its descriptor says or the reading fails.
bool ReadCodeline(CGlyptorMain& glyptor, RecognitionChannel& channel, const RecognitionDocument& document);
// The symbols of the channel's last reading, at most 100, into its symbol table and `result`;
// false when the reader cannot say how many there are.
bool CollectCodeline(CGlyptorMain& glyptor, RecognitionChannel& channel, RecognitionResult& result);
// The printed character the caller is given for a symbol class of `font`: E-13B's transit,
// amount, on-us and dash as '.', '/', ',' and '-'; CMC-7's five specials as '-', '/', '.',
// '>' and ','; digits and anything else as they are.
char PrintedSymbol(char symbol, uint32_t font);
