// The PDF exports: the host's front and rear image and a text line on one PDF page, over the
// page builder of the image library, with its settings. One builder serves the whole library;
// its calls are taken one at a time.
#include <mutex>

#include "SorvelAPI.h"
#include "imaging/PdfPageBuilder.h"

namespace {

std::mutex g_builder;

}  // namespace

int PdfFunGetPdf(unsigned char* front, int frontSize, int frontKind, unsigned char* rear, int rearSize, int rearKind,
                 char* text, int textLength, unsigned char** pdf, int* pdfSize) {
    std::lock_guard<std::mutex> lock(g_builder);
    // Nowhere to hand the PDF to: nothing is built.
    if (!pdf || !pdfSize) return 0;
    return PdfGetPdf(front, frontSize, frontKind, rear, rearSize, rearKind, text, textLength, pdf, pdfSize);
}

void PdfFunSetPageOrientation(int orientation) {
    std::lock_guard<std::mutex> lock(g_builder);
    PdfSetPageOrientation(orientation);
}

void PdfFunSetPageSize(int size) {
    std::lock_guard<std::mutex> lock(g_builder);
    PdfSetPageSize(size);
}

void PdfFunSetTopMargin(int millimetres) {
    std::lock_guard<std::mutex> lock(g_builder);
    PdfSetTopMargin(millimetres);
}

void PdfFunSetBottomMargin(int millimetres) {
    std::lock_guard<std::mutex> lock(g_builder);
    PdfSetBottomMargin(millimetres);
}

void PdfFunSetLeftMargin(int millimetres) {
    std::lock_guard<std::mutex> lock(g_builder);
    PdfSetLeftMargin(millimetres);
}

void PdfFunSetRightMargin(int millimetres) {
    std::lock_guard<std::mutex> lock(g_builder);
    PdfSetRightMargin(millimetres);
}

void PdfFunSetInterspace(int millimetres) {
    std::lock_guard<std::mutex> lock(g_builder);
    PdfSetInterspace(millimetres);
}

void PdfFunSetFontDim(double millimetres) {
    std::lock_guard<std::mutex> lock(g_builder);
    PdfSetFontDim(millimetres);
}

void PdfFunSetCreatorString(char* text, int length) {
    if (!text || length < 0) return;
    std::lock_guard<std::mutex> lock(g_builder);
    PdfSetCreatorString(text, length);
}

void PdfFunSetProducerString(char* text, int length) {
    if (!text || length < 0) return;
    std::lock_guard<std::mutex> lock(g_builder);
    PdfSetProducerString(text, length);
}
