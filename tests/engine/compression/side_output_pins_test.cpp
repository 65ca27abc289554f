// The bytes and pixels of what the side steps and the encoders make, pinned by their digests:
// the crop, the straightened and cut image, the snippets, grey and colour JPEG and G4 of the
// simulator's cheques (straight and tilted, front and rear), and of generated images whose
// noise drives the coders to their extreme coefficients and runs, and of the rendered A4 page
// (text on the sensor's noise), grey and colour at every quality. A faster step must give the
// same bytes; a digest that changes shows which output moved.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/DeviceParameters.h"
#include "compression/DocumentCropper.h"
#include "compression/ImageEncoding.h"
#include "compression/SideSnippets.h"
#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "documents/SideRenderer.h"
#include "imaging/Binarisation.h"
#include "imaging/Dib.h"
#include "imaging/DibOperations.h"
#include "imaging/G4Encoder.h"
#include "imaging/JpegImage.h"
#include "support/images/ImageFixtures.h"

using namespace compression;

namespace {

// FNV-1a, 64 bits.
class Digest {
public:
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001b3ull;
    }
    void Add(int32_t value) { Add(&value, sizeof value); }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 0xcbf29ce484222325ull;
};

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The digest of `size` bytes, or of nothing for a failed coding.
std::string HexDigest(const void* data, int32_t size) {
    Digest digest;
    if (size > 0) digest.Add(data, size_t(size));
    return Hex(digest.value());
}

std::vector<BYTE> NativeScan(double tilt, documents::Side side, int mode) {
    auto cheque = documents::MakeCheque(codeline::Font::E13B, 21);
    cheque.tiltDegrees = tilt;
    return documents::NativeScanToDib(documents::ScanSide(cheque, side, {200, mode, documents::kTrackFloorMm}), side);
}

size_t DibBytes(const BYTE* dib) {
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib);
    return imaging::kDibHeaderSize + imaging::PaletteSize(header.bitCount) + header.imageSize;
}

// Digests of one grey side through the steps of the compression thread.
struct SideDigests {
    uint64_t crop, cut, snippets, jpeg, g4;
};

SideDigests ProcessGreySide(double tilt, int front) {
    std::vector<BYTE> native = NativeScan(tilt, front ? documents::Side::Front : documents::Side::Rear, 1);
    ExtendedParameters extended;
    extended.enableAutoDeskew = tilt != 0 ? 1 : 0;
    SideCropRequest request;
    request.native = native.data();
    request.side = front;
    const SideCropResult crop = CropAndDeskewSide(request, extended, {});
    EXPECT_EQ(crop.outcome, SideCropResult::Outcome::Cropped);
    EXPECT_EQ(crop.straightened, tilt != 0);
    SideDigests digests{};
    Digest cropDigest;
    for (int32_t value : {crop.rect.left, crop.rect.top, crop.rect.right, crop.rect.bottom, crop.colourPhase})
        cropDigest.Add(value);
    digests.crop = cropDigest.value();

    imaging::WorkMemory cropped;
    EXPECT_GT(CropDib8(native.data(), cropped, crop.rect.left, crop.rect.top, crop.rect.right, crop.rect.bottom), 0);
    Digest cut;
    cut.Add(cropped.get(), DibBytes(cropped.get()));
    digests.cut = cut.value();

    _DeviceParameters parameters{};
    parameters.Snippets[0] = SnippetSpec{1, 1, 0, 0, 110, 14, 0, 0, 0, 1};   // grey, whole width
    parameters.Snippets[1] = SnippetSpec{1, 1, 30, 30, 50, 20, 1, 0, 0, 1};  // bitonal
    parameters.Snippets[2] = SnippetSpec{1, 0, 10, 10, 60, 30, 0, 0, 0, 1};  // rear, grey
    _ImagesStruct* snippets = CreateSnippets(cropped.get(), front, 1, parameters, 1, 200, crop.colourPhase, {});
    Digest snippetDigest;
    for (uint32_t i = 0; snippets && i < kSnippetPairs; ++i) {
        snippetDigest.Add(int32_t(snippets->table[i].size));
        if (snippets->table[i].buffer) snippetDigest.Add(snippets->table[i].buffer, snippets->table[i].size);
    }
    FreeSnippetRecord(snippets);
    digests.snippets = snippetDigest.value();

    EncodeRequest encode;
    encode.image = cropped.get();
    encode.side = front;
    encode.format = 2;
    encode.compression = 75;
    EncodedImage jpeg, g4;
    EXPECT_EQ(CompressImage(encode, {}, jpeg), 1);
    encode.format = 1;
    encode.compression = 4;
    EXPECT_EQ(CompressImage(encode, {}, g4), 1);
    Digest jpegDigest, g4Digest;
    if (jpeg.size > 0) jpegDigest.Add(jpeg.data.get(), size_t(jpeg.size));
    if (g4.size > 0) g4Digest.Add(g4.data.get(), size_t(g4.size));
    digests.jpeg = jpegDigest.value();
    digests.g4 = g4Digest.value();
    return digests;
}

TEST(SideOutputPins, GreySidesThroughEveryStep) {
    struct Case {
        double tilt;
        int front;
        const char* crop;
        const char* cut;
        const char* snippets;
        const char* jpeg;
        const char* g4;
    };
    const Case cases[] = {
        {0.0, 1, "86bb10fecc58889b", "91a866d4273df643", "095f4bbc2b5c8068", "c25188e7414beda9", "0c0dd03565e02a47"},
        {0.0, 0, "5e34fb17bd733992", "a1092db275eecfe8", "84bfb422153ab592", "2657fba99208e847", "6ce1c1906c8bf3d5"},
        {2.0, 1, "8ff05cbb1ea0b35d", "ba2be40af10834c2", "2f78fb7ee5d5a2bc", "729344ca93ad126a", "4948ad60c9a95942"},
        {-2.5, 0, "8fdc3315d206540c", "7837db24da566c44", "60babb73808b16b7", "1abc9c80df5fe422", "2181b960d95bad42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << (c.front ? " front" : " rear"));
        const SideDigests d = ProcessGreySide(c.tilt, c.front);
        EXPECT_EQ(Hex(d.crop), c.crop);
        EXPECT_EQ(Hex(d.cut), c.cut);
        EXPECT_EQ(Hex(d.snippets), c.snippets);
        EXPECT_EQ(Hex(d.jpeg), c.jpeg);
        EXPECT_EQ(Hex(d.g4), c.g4);
    }
}

// The colour formats of the two colour acquisitions, coded from the whole native side.
TEST(SideOutputPins, ColourJpegOfTheColourAcquisitions) {
    struct Case {
        int mode;
        uint32_t format;
        uint32_t quality;
        const char* jpeg;
    };
    const Case cases[] = {
        {6, 11, 75, "62b8d93519b691c4"},  // true colour
        {6, 11, 97, "0340ab8feafc6013"},
        {2, 6, 60, "aabbcbc7db4fc390"},  // fast colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " quality " << c.quality);
        std::vector<BYTE> native = NativeScan(0.0, documents::Side::Front, c.mode);
        EncodeRequest encode;
        encode.image = native.data();
        encode.colourMode = c.mode;
        encode.format = c.format;
        encode.compression = c.quality;
        EncodedImage jpeg;
        ASSERT_EQ(CompressImage(encode, {}, jpeg), 1);
        EXPECT_EQ(HexDigest(jpeg.data.get(), jpeg.size), c.jpeg);
    }
}

// Generated images with odd sizes: shading with strokes, and noise at the qualities that keep
// the most coefficients.
TEST(SideOutputPins, CodersOfGeneratedImages) {
    struct Case {
        uint32_t width, height;
        bool noise;
        int quality;
        const char* grey;
        const char* colour;
        const char* g4;
    };
    const Case cases[] = {
        {1237, 555, false, 75, "26f20821c0e1d852", "4316657924a2653f", "87a3c31f824c7d7c"},
        {203, 91, true, 99, "aecf9f10ddfe578c", "8eb5c529b5304540", "3f4e9638783f2f6f"},
        {64, 33, true, 1, "bcce08d8ff371fdb", "ce62f36e972c822a", "e838f47144bb21dd"},
        {17, 17, true, 50, "717fe76e54ea61f5", "c4e4ec310b32548d", "9e9ef9c64001230c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " quality " << c.quality);
        const size_t pixels = size_t(c.width) * c.height;
        const std::vector<uint8_t> grey =
            c.noise ? fixtures::MakeNoise(pixels) : fixtures::MakeScene(c.width, c.height, 1);
        const std::vector<uint8_t> bgr =
            c.noise ? fixtures::MakeNoise(3 * pixels, 11) : fixtures::MakeScene(c.width, c.height, 3);
        std::vector<uint8_t> out(4 * pixels + 4096);

        imaging::jpeg::CGreyRows greyRows({grey.data(), ptrdiff_t(c.width), c.width, c.height});
        const int32_t greyLength =
            imaging::jpeg::EncodeGreyJpeg(greyRows, c.width, c.height, c.quality, 200, out.data(), out.size());
        EXPECT_EQ(HexDigest(out.data(), greyLength), c.grey);

        imaging::jpeg::CBgrRows colourRows({bgr.data(), ptrdiff_t(3 * c.width), c.width, c.height});
        const int32_t colourLength =
            imaging::jpeg::EncodeColourJpeg(colourRows, c.width, c.height, c.quality, 200, out.data(), out.size());
        EXPECT_EQ(HexDigest(out.data(), colourLength), c.colour);

        // G4 of the binarised grey image.
        std::vector<uint8_t> dib = fixtures::MakeDib(grey, c.width, c.height, 8);
        std::vector<uint8_t> bitonal(imaging::bitonal::DibBytes(c.width, c.height, true));
        imaging::bitonal::WriteAdaptiveBitonal(dib.data(), bitonal.data(), 5, 4, true);
        std::vector<uint8_t> g4(imaging::g4::MaxStreamBytes(c.width, c.height));
        CG4 coder;
        const int g4Length = coder.Encode(bitonal.data(), g4.data(), g4.size());
        EXPECT_EQ(HexDigest(g4.data(), g4Length), c.g4);
    }
}

// The front of an A4 page at 300 dpi as the sensor sees it, as top-down grey rows and as
// blue, green, red rows.
struct RenderedPage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> grey, bgr;
};

const RenderedPage& A4Page() {
    static const RenderedPage page = [] {
        using documents::Channel;
        const documents::TrackGeometry track{300, 300, 2592, documents::kTrackFloorMm};
        const documents::SidePicture picture =
            documents::RenderSide(documents::MakeFullPage(7, 297, 210), documents::Side::Front, track,
                                  {Channel::White, Channel::Blue, Channel::Green, Channel::Red});
        RenderedPage rendered;
        rendered.width = picture.columns;
        rendered.height = picture.rows;
        rendered.grey = picture.Plane(Channel::White);
        rendered.bgr.resize(rendered.grey.size() * 3);
        for (size_t i = 0; i < rendered.grey.size(); ++i) {
            rendered.bgr[3 * i] = picture.Plane(Channel::Blue)[i];
            rendered.bgr[3 * i + 1] = picture.Plane(Channel::Green)[i];
            rendered.bgr[3 * i + 2] = picture.Plane(Channel::Red)[i];
        }
        return rendered;
    }();
    return page;
}

// Grey and colour JPEG of the A4 page at the qualities of the pins, and digests over the streams
// of all 99 qualities of a cut from it (its width and height not whole MCUs) and of a colourful
// scene, which pin every quality table through the coder. The pixels' own digests come first: when they
// change, the page's rendering moved, not the coder.
TEST(SideOutputPins, JpegOfTheA4PageAtEveryQuality) {
    const RenderedPage& page = A4Page();
    EXPECT_EQ(page.width, 3696u);
    EXPECT_EQ(page.height, 2592u);
    EXPECT_EQ(HexDigest(page.grey.data(), int32_t(page.grey.size())), "fe9f2f072dbfadf4");
    EXPECT_EQ(HexDigest(page.bgr.data(), int32_t(page.bgr.size())), "cb290ee9ae90f744");
    std::vector<uint8_t> out(page.bgr.size() + 4096);
    // Codes `width` x `height` pixels from `top` on, whose rows lie `rowPixels` apart.
    const auto grey = [&](const uint8_t* top, uint32_t rowPixels, uint32_t width, uint32_t height, int quality) {
        imaging::jpeg::CGreyRows rows({top, ptrdiff_t(rowPixels), width, height});
        return imaging::jpeg::EncodeGreyJpeg(rows, width, height, quality, 300, out.data(), out.size());
    };
    const auto colour = [&](const uint8_t* top, uint32_t rowPixels, uint32_t width, uint32_t height, int quality) {
        imaging::jpeg::CBgrRows rows({top, ptrdiff_t(3 * rowPixels), width, height});
        return imaging::jpeg::EncodeColourJpeg(rows, width, height, quality, 300, out.data(), out.size());
    };
    struct Case {
        int quality;
        const char* grey;
        const char* colour;
    };
    const Case cases[] = {
        {1, "6903f235b46c3599", "126dca6fa9475d17"},
        {50, "c43c3e1b40dd85a1", "17c9783b00831882"},
        {75, "5143668b2e1d0fc1", "917c1e7be82173e5"},
        {99, "b13aa77540078d98", "762d52c480a51bc6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality);
        EXPECT_EQ(HexDigest(out.data(), grey(page.grey.data(), page.width, page.width, page.height, c.quality)),
                  c.grey);
        EXPECT_EQ(HexDigest(out.data(), colour(page.bgr.data(), page.width, page.width, page.height, c.quality)),
                  c.colour);
    }
    // A cut of 1001 x 603 pixels from the page's middle, where the text lies; the page is printed
    // in grey, so a colourful scene drives the chrominance tables.
    const size_t top = 1000, left = 1200;
    const uint32_t sceneWidth = 317, sceneHeight = 171;
    const std::vector<uint8_t> scene = fixtures::MakeScene(sceneWidth, sceneHeight, 3, 5);
    Digest greyStreams, colourStreams, sceneStreams;
    for (int quality = 1; quality <= 99; ++quality) {
        const int32_t greyLength = grey(page.grey.data() + top * page.width + left, page.width, 1001, 603, quality);
        ASSERT_GT(greyLength, 0);
        greyStreams.Add(out.data(), size_t(greyLength));
        const int32_t colourLength =
            colour(page.bgr.data() + 3 * (top * page.width + left), page.width, 1001, 603, quality);
        ASSERT_GT(colourLength, 0);
        colourStreams.Add(out.data(), size_t(colourLength));
        const int32_t sceneLength = colour(scene.data(), sceneWidth, sceneWidth, sceneHeight, quality);
        ASSERT_GT(sceneLength, 0);
        sceneStreams.Add(out.data(), size_t(sceneLength));
    }
    EXPECT_EQ(Hex(greyStreams.value()), "7162bf789c200426");
    EXPECT_EQ(Hex(colourStreams.value()), "aaf1890033288588");
    EXPECT_EQ(Hex(sceneStreams.value()), "e7504995aed4b4d2");
}

}  // namespace
