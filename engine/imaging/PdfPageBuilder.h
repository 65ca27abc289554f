// The one-page PDF of a document: a front image, a rear image and one optional text line laid
// out top-down on a page, written with libharu into memory. Settings and the document state
// exist once per library that links this code and keep their values between documents; the
// operations are not re-entrant and are called from one thread at a time.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// Image forms of PdfGetPdf; any other form leaves the image out.
inline constexpr int kPdfFormBmp = 0;
inline constexpr int kPdfFormJpeg = 1;
inline constexpr int kPdfFormPng = 2;

// Page size code 0..11 (0 Letter, 1 Legal, 2 A3, 3 A4, 4 A5, 5 B4, 6 B5, 7 Executive, 8 US 4x6,
// 9 US 4x8, 10 US 5x7, 11 Comm10); larger codes keep the setting.
void PdfSetPageSize(int code);
// 0 portrait, 1 landscape; larger values keep the setting.
void PdfSetPageOrientation(int orientation);
// Lengths in whole millimetres.
void PdfSetLeftMargin(int millimetres);
void PdfSetRightMargin(int millimetres);
void PdfSetTopMargin(int millimetres);
void PdfSetBottomMargin(int millimetres);  // kept, not used by the layout
void PdfSetInterspace(int millimetres);
void PdfSetFontDim(double millimetres);
// The first `length` characters of the text.
void PdfSetCreatorString(const char* text, int length);
void PdfSetProducerString(const char* text, int length);

// Builds the PDF of the images (null or of another form: left out) and the text (null: left
// out), declared PDF/A-1b. Returns 1 with the PDF's buffer and length, which stay valid until
// the next PdfGetPdf or PdfFreeBuffer, or 0 with a null buffer and length 0.
int PdfGetPdf(const BYTE* front, int frontSize, int frontForm, const BYTE* rear, int rearSize, int rearForm,
              const char* text, int textLength, BYTE** pdf, int* pdfSize);
// Releases the PDF buffer.
void PdfFreeBuffer();

// True for at least 24 bytes that begin with the PNG signature and hold "IHDR" at bytes 12-15.
bool IsPngImage(const BYTE* data, size_t size);
