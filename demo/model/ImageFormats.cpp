// The format code tables.
#include "model/ImageFormats.h"

namespace demo {

const char* ImageExtension(uint32_t word) {
    switch (FormatNumber(word)) {
        case 2:
        case 6:
        case 11:
        case 17:
        case 20: return ".jpg";
        case 3:
        case 4:
        case 5:
        case 10: return ".bmp";
        case 23:
        case 24:
        case 25: return ".png";
        case 1:
        case 7:
        case 8:
        case 9:
        case 12:
        case 13:
        case 14:
        case 15:
        case 21:
        case 22: return ".tif";
        default: return "";
    }
}

int PdfImageKind(uint32_t word) {
    switch (FormatNumber(word)) {
        case 2:
        case 6:
        case 11: return 1;
        case 3:
        case 5:
        case 10: return 0;
        case 23:
        case 24:
        case 25: return 2;
        default: return -1;
    }
}

const char* TreeFormatName(uint32_t word, int slot) {
    switch (FormatNumber(word)) {
        case 1:
        case 7:
        case 8:
        case 9:
        case 12:
        case 13:
        case 14:
        case 15: return "G.IV";
        case 2: return "JPEG";
        case 3:
        case 4: return "BMP";
        case 5: return "BMP CLR";
        case 6: return "JPEG CLR";
        case 10: return "BMP T.C.";
        case 11: return "JPEG T.C.";
        case 17: return "JPEG UV";
        case 20: return "JPEG UV(NEG)";
        case 21: return "GIV UV(NEG)";
        // The positive ultraviolet G4 image: plain for the first front image, marked for the others.
        case 22: return slot == 0 ? "GIV UV" : "GIV UV(POS)";
        case 23: return "PNG";
        case 24: return "PNG CLR";
        case 25: return "PNG T.C.";
        default: return "";
    }
}

const char* CompressionText(uint32_t word) {
    switch (FormatNumber(word)) {
        case 1:
        case 7:
        case 8:
        case 9:
        case 12:
        case 13:
        case 14:
        case 15: return "Compression:GIV";
        case 2:
        case 6:
        case 11:
        case 17: return "Compression:JPEG";
        case 3:
        case 4:
        case 5:
        case 10: return "Compression:BMP";
        case 23:
        case 24:
        case 25: return "Compression:PNG";
        default: return "";
    }
}

const char* FormatName(uint32_t number) {
    static const char* const kNames[] = {"NONE",
                                         "GIV",
                                         "JPEG GRAY",
                                         "BMP GRAY",
                                         "NATIVE BMP",
                                         "BMP  FAST COLOR",
                                         "JPEG FAST COLOR",
                                         "G4 FAST D.O.RED",
                                         "G4 FAST D.O.GREEN",
                                         "G4 FAST D.O.BLUE",
                                         "BMP  TRUE COLOR",
                                         "JPEG TRUE COLOR",
                                         "G4 D.O.RED",
                                         "G4 D.O.GREEN",
                                         "G4 D.O.BLUE",
                                         "G4 FAST D.O.IR",
                                         "Reserved 1",
                                         "JPEG UV (POS)",
                                         "Reserved 2",
                                         "Reserved 3",
                                         "JPEG UV (NEG)",
                                         "G4 UV (NEG)",
                                         "G4 UV (POS)",
                                         "PNG GRAY",
                                         "PNG FAST COLOR",
                                         "PNG TRUE COLOR"};
    return number < sizeof kNames / sizeof kNames[0] ? kNames[number] : nullptr;
}

}  // namespace demo
