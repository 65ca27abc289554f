// Varnek's bitmap readers on any bytes, as the engines hand a bitmap over: the first byte picks
// the layout (with file header or from the information header), the font's session with the
// shipped models, the resolution (or the header's) and the orientation; the rest is the bitmap.
// It is read into text and binarised into a copy; the text stays inside its buffer and the
// bitmap as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "varnek/VarnekApi.h"

namespace {

void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// One session per font (1 E-13B, 2 CMC-7, 3 OCR-B alphanumeric, 4 OCR-B numeric) with its models.
int Session(int font) {
    static int sessions[4] = {};
    static const char* const kFolders[4] = {"model_e13b", "model_cmc7", "model_ocrb_alpha", "model_ocrb_numeric"};
    int& session = sessions[font - 1];
    if (!session) {
        session = ocr_open_session(font);
        const std::string folder = std::string(VARNEK_MODELS_DIR) + "/" + kFolders[font - 1];
        Expect(ocr_set_config_folder(session, folder.c_str(), static_cast<int>(folder.size())) == 0,
               "the shipped models do not load");
    }
    return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (size_t{1} << 22)) return -1;
    static constexpr int kResolutions[] = {0, 1, 2, 3, 5, 5, 5, 5};
    const uint8_t choice = data[0];
    const bool infoHeaderOnly = choice & 1;
    const int font = 1 + ((choice >> 1) & 3);
    const int resolution = kResolutions[(choice >> 3) & 7];
    const bool upsideDown = choice & 0x40;
    const std::vector<uint8_t> given(data + 1, data + size);
    std::vector<uint8_t> bitmap = given;
    const int length = static_cast<int>(bitmap.size());

    char text[64];
    std::memset(text, 'x', sizeof text);
    const int read = ocr_read_from_bitmap(Session(font), -1, bitmap.data(), length, infoHeaderOnly, resolution,
                                          upsideDown, text, sizeof text - 8);
    Expect(read == 0 || read == 3 || read == 4 || read == 5 || read == 6, "an answer the reader does not give");
    Expect(std::memchr(text, '\0', sizeof text - 8) && std::memcmp(text + sizeof text - 8, "xxxxxxxx", 8) == 0,
           "the text ran past its buffer");
    Expect(bitmap == given, "reading changed the caller's bitmap");

    std::vector<uint8_t> binarised(bitmap.size() + 1, 0xA5);
    sauvola_bin_bitmap(bitmap.data(), length, infoHeaderOnly, binarised.data(), 0, 15, 0.2, 128);
    Expect(binarised.back() == 0xA5, "the binarised copy ran past the bitmap's length");
    Expect(bitmap == given, "binarising into a copy changed the caller's bitmap");
    return 0;
}
