// The demo's settings of one document kind (cheques, rigid cards, full pages): what the device
// page keeps beside that kind's _DeviceParameters, what the settings pages edit and the
// parameter files store. Plain data, zeroed when made.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "SorvelAPI.h"

namespace demo {

// The document kinds, in the order the pages and the parameter files number them.
enum DocumentKind : int { KindCheque = 0, KindCard = 1, KindPage = 2 };
inline constexpr int kDocumentKinds = 3;

inline constexpr int kTextChars = 2000;
inline constexpr int kPathChars = 260;
inline constexpr int kReceiptTextChars = 1000;
inline constexpr int kSnippets = 10;
inline constexpr int kPrintAreas = 4;

// One area of multi-area printing.
struct PrintAreaSettings {
    LOGFONTA font;  // lfHeight: "PrinterFontHeightArea%d", lfFaceName: "PrinterFontArea%d"
    int32_t enable;
    int32_t trailingEdge;
    int32_t quality;
    char text[kTextChars];
    char imagePath[kPathChars];
    int32_t bmpPos;
    int32_t textPos;
};

struct DocKindSettings {
    int32_t FRONTContrast;
    int32_t REARContrast;
    int32_t FRONTBrightness;
    int32_t REARBrightness;
    char SingleLineText[kTextChars];
    char SingleLineImgPath[kPathChars];
    char QVTText[kTextChars];  // may hold line breaks
    char QVTImgPath[kPathChars];
    int32_t BmpPos;
    int32_t TxtPos;
    int32_t Virtual;
    int32_t PirellaEnable;  // bit 16 of the printer word: the printer decision is taken late
    int32_t CheckCartridge;
    int32_t AddCount;
    LOGFONTA PrinterFont;  // lfHeight: "PrinterFontHeight", lfFaceName: "PrinterFont"
    int32_t PrinterFontColour;
    int32_t VirtualTextArea;
    int32_t VirtualBmpArea;
    char VirtualText[kTextChars];
    char VirtualImgPath[kPathChars];
    int32_t StopOnReject;
    int32_t GlyptorFontOverride;
    int32_t DoubleFeeding;
    // Per snippet: top byte 1 reads the snippet's text (bits 8-23 and 0-7 are the two
    // arguments of the reading); ProcessPage 1 makes a page PDF of it.
    int32_t OCRSettings[kSnippets];
    int32_t ProcessPage[kSnippets];
    // The receipt ("PrinterSetup.ini", not the parameter files).
    char Institution[kReceiptTextChars];
    int32_t Branch;
    int32_t Account;
    float Amount;
    int32_t Transaction;
    char Teller[kReceiptTextChars];
    int32_t CheckID;
    int32_t MICR;
    int32_t OCR;
    int32_t FrontImg;
    int32_t RearImg;
    char HistoricalText[kReceiptTextChars];
    // Franking (section "%s_FRANKING").
    int32_t Request;
    int32_t FirstImage;   // key "1stImage"
    int32_t SecondImage;  // key "2ndImage"
    int32_t Vesk;         // franking decided per document
    int32_t SkipRejected;
    int32_t TrailingEdgeAlign;
    int32_t FrankingPosition;  // millimetres
    int32_t FrankingRotations;
    int32_t DeviceId;
    int32_t PocketingMode;  // 0 to 3
    int32_t DeviceCode;     // device type 0 to 7
    char DeviceFolder[kPathChars];
    int32_t AreaPrintEnable;  // bit 4 of the printer word
    PrintAreaSettings Areas[kPrintAreas];
    // "Add to PDF" of front image 1, rear image 1 and the code line (no keys in the files).
    int32_t PdfFront;
    int32_t PdfRear;
    int32_t PdfCodeline;
};

// What the cards and pages kinds take from the cheque block: the image adjustments, the
// franking and the single-area printing settings.
inline void CopySharedChequeSettings(const DocKindSettings& c, DocKindSettings& b) {
    b.FRONTContrast = c.FRONTContrast;
    b.REARContrast = c.REARContrast;
    b.FRONTBrightness = c.FRONTBrightness;
    b.REARBrightness = c.REARBrightness;
    std::memcpy(b.SingleLineText, c.SingleLineText, sizeof b.SingleLineText);
    std::memcpy(b.SingleLineImgPath, c.SingleLineImgPath, sizeof b.SingleLineImgPath);
    std::memcpy(b.QVTText, c.QVTText, sizeof b.QVTText);
    std::memcpy(b.QVTImgPath, c.QVTImgPath, sizeof b.QVTImgPath);
    b.BmpPos = c.BmpPos;
    b.TxtPos = c.TxtPos;
    b.Virtual = c.Virtual;
    b.PirellaEnable = c.PirellaEnable;
    b.PrinterFont = c.PrinterFont;
    b.PrinterFontColour = c.PrinterFontColour;
    b.VirtualTextArea = c.VirtualTextArea;
    b.VirtualBmpArea = c.VirtualBmpArea;
    std::memcpy(b.VirtualText, c.VirtualText, sizeof b.VirtualText);
    std::memcpy(b.VirtualImgPath, c.VirtualImgPath, sizeof b.VirtualImgPath);
    b.Request = c.Request;
    b.FirstImage = c.FirstImage;
    b.SecondImage = c.SecondImage;
    b.Vesk = c.Vesk;
    b.SkipRejected = c.SkipRejected;
    b.TrailingEdgeAlign = c.TrailingEdgeAlign;
    b.FrankingPosition = c.FrankingPosition;
    b.FrankingRotations = c.FrankingRotations;
}

// A text field as a string, also when its terminator is missing.
template <size_t N>
std::string TextOf(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace demo
