// Scripted stand-ins of the maker's outside libraries, one file for all three, built once per
// library with every entry point the device binds, in the C signatures it calls them with. What
// they answer is the test's script; every call is written down, one line each.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "ScriptedOutsideLibraries.h"
#include "device/OutsideEntries.h"
#include "imaging/Dib.h"
#include "platform/wintypes.h"

namespace {

std::mutex g_mutex;
std::string g_calls;

void Note(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls += line + "\n";
}

std::string Text(const char* text) { return text ? text : "(null)"; }

// The image as the call describes it: whether `size` counts the header, the palette and the
// pixels, and the DIB's bits and dimensions.
std::string ImageWords(const unsigned char* dib, uint32_t size) {
    if (!dib) return "image=null";
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib);
    const size_t whole = imaging::kDibHeaderSize + imaging::PaletteSize(header.bitCount) + header.imageSize;
    char words[96];
    std::snprintf(words, sizeof words, "whole=%d bits=%u %dx%d", int(whole == size), unsigned(header.bitCount),
                  int(header.width), int(header.height));
    return words;
}

}  // namespace

extern "C" {

SORVEL_EXPORT size_t OutsideCalls(char* out, size_t size) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (out && size) std::snprintf(out, size, "%s", g_calls.c_str());
    return g_calls.size() + 1;
}

#if defined(FAKE_PQA)
namespace {
PqaScript g_pqa{};
extern "C++" template <typename T>
T Scripted(T PqaScript::*answer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pqa.*answer;
}
}  // namespace
SORVEL_EXPORT void ScriptPqa(const PqaScript* script) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pqa = *script;
}
SORVEL_EXPORT int tarselIsPQAEnabled() { return Scripted(&PqaScript::enabled); }
SORVEL_EXPORT void tarselSetLoadRegistry(int load) { Note("tarselSetLoadRegistry " + std::to_string(load)); }
SORVEL_EXPORT void tarselSetEngineReg(const char* key, int length) {
    Note("tarselSetEngineReg " + Text(key) + " " + std::to_string(length));
}
SORVEL_EXPORT int tarselSetImage(const unsigned char* dib, uint32_t size, int colourSource) {
    Note("tarselSetImage " + ImageWords(dib, size) + " colour=" + std::to_string(colourSource));
    return Scripted(&PqaScript::imageAccepted);
}
SORVEL_EXPORT int tarselMakeAnalysis() { return Scripted(&PqaScript::analysed); }
SORVEL_EXPORT int tarselGetAlarmStatus() { return Scripted(&PqaScript::alarm); }
SORVEL_EXPORT float tarselGetNozzlesStatus() { return Scripted(&PqaScript::nozzles); }
SORVEL_EXPORT float tarselGetDarknessStatus() { return Scripted(&PqaScript::darkness); }
#elif defined(FAKE_UPOCR)
namespace {
UpOcrScript g_upOcr{};

int SetImage(const char* name, uint32_t documentId, const unsigned char* dib, uint32_t size, int colourSource,
             const char* serial, const char* codeline, uint32_t codelineSize) {
    Note(std::string(name) + " id=" + std::to_string(documentId) + " " + ImageWords(dib, size) +
         " colour=" + std::to_string(colourSource) + " serial=" + Text(serial) + " codeline=" + Text(codeline) +
         " length=" + std::to_string(codelineSize));
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_upOcr.read;
}

int GetString(const char* name, const char* scripted, char* text, uint32_t size, const char* serial) {
    Note(std::string(name) + " size=" + std::to_string(size) + " serial=" + Text(serial));
    if (!text || !size) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::snprintf(text, size, "%s", scripted);
    return 1;
}
}  // namespace
SORVEL_EXPORT void ScriptUpOcr(const UpOcrScript* script) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_upOcr = *script;
}
SORVEL_EXPORT void addOCREngine(uint32_t serial) { Note("addOCREngine " + std::to_string(serial)); }
SORVEL_EXPORT void OCR_setLogCallback(void (*)(const char*)) {}
SORVEL_EXPORT int upSetFrontImage(uint32_t documentId, const unsigned char* dib, uint32_t size, int colourSource,
                                  const char* serial, const char* codeline, uint32_t codelineSize) {
    return SetImage("upSetFrontImage", documentId, dib, size, colourSource, serial, codeline, codelineSize);
}
SORVEL_EXPORT int upSetRearImage(uint32_t documentId, const unsigned char* dib, uint32_t size, int colourSource,
                                 const char* serial, const char* codeline, uint32_t codelineSize) {
    return SetImage("upSetRearImage", documentId, dib, size, colourSource, serial, codeline, codelineSize);
}
SORVEL_EXPORT int upGetUperfStringRear(char* text, uint32_t size, const char* serial) {
    return GetString("upGetUperfStringRear", g_upOcr.rear, text, size, serial);
}
SORVEL_EXPORT int upGetUperfStringFront(char* text, uint32_t size, const char* serial) {
    return GetString("upGetUperfStringFront", g_upOcr.front, text, size, serial);
}
SORVEL_EXPORT int upGetOcrbStringFront(char* text, uint32_t size, const char* serial) {
    return GetString("upGetOcrbStringFront", g_upOcr.ocrb, text, size, serial);
}
#elif defined(FAKE_MOE)
namespace {
int g_moeResult = 0;
}
SORVEL_EXPORT void ScriptMoe(int result) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_moeResult = result;
}
SORVEL_EXPORT void MoCorvanSetLogCallback(void (*)(const char*)) {}
SORVEL_EXPORT int MoCorvanFilterBuf2Buf(unsigned char* dib, uint32_t size, int reserved1, int reserved2, int docClass,
                                        const char* codeline, uint32_t codelineSize, int inPlace) {
    Note("MoCorvanFilterBuf2Buf " + ImageWords(dib, size) + " " + std::to_string(reserved1) + " " +
         std::to_string(reserved2) + " class=" + std::to_string(docClass) + " codeline=" + Text(codeline) +
         " length=" + std::to_string(codelineSize) + " " + std::to_string(inPlace));
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_moeResult;
}
#endif
}

// The signatures are the ones the engine calls.
#if defined(FAKE_PQA)
static_assert(std::is_same_v<decltype(&tarselSetImage), PqaSetImageFn>);
static_assert(std::is_same_v<decltype(&tarselGetNozzlesStatus), PqaGetLevelFn>);
static_assert(std::is_same_v<decltype(&tarselSetEngineReg), PqaSetRegistryEngineFn>);
#elif defined(FAKE_UPOCR)
static_assert(std::is_same_v<decltype(&upSetFrontImage), UpOcrSetImageFn>);
static_assert(std::is_same_v<decltype(&upGetUperfStringRear), UpOcrGetStringFn>);
#elif defined(FAKE_MOE)
static_assert(std::is_same_v<decltype(&MoCorvanFilterBuf2Buf), MoeFilterFn>);
#endif
