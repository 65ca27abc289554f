// The parameter files, as one table of keys in the order they are written: loading looks each
// key up, saving writes each one, so that the two never disagree on a name or a field.
#include "settings/ParameterFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/ini_file.h"

namespace demo {

namespace {

enum class Field { Signed, Unsigned, Text, EscapedText };

struct Key {
    std::string section;
    std::string name;
    Field field;
    void* storage;             // a 32-bit word, or a text of `capacity` bytes
    size_t capacity = 0;
    std::function<int32_t()> numberDefault;
    const char* textDefault = "";
    bool written = true;
};

int32_t ThresholdDefault(uint32_t format) {
    switch (format) {
        case 1: case 21: case 22: return 4;
        case 2: case 6: case 11: case 17: case 20: return 75;
        case 23: case 24: case 25: return 6;
        default: return 1;
    }
}

class KeyTable {
public:
    KeyTable(int kind, const KindSettings& s, uint32_t printerType) : prefix_(CParameterFile::SectionPrefix(kind)) {
        _DeviceParameters& r = s.record;
        DocKindSettings& b = s.block;
        Section("_MICR");
        Number("MICREnable", &r.MicrEnable, 0);
        Number("MICRFont", &r.MicrFont, 1);
        Number("MICRSpaces", &r.MicrSpaces, 0);
        Number("MICRSaveSample", &r.MicrSaveSamples, 0);
        Number("GlyptorFontOverride", &b.GlyptorFontOverride, 1);
        const char* images[] = {"_IMAGE_FRONT1", "_IMAGE_FRONT2", "_IMAGE_REAR1", "_IMAGE_REAR2"};
        ImageSpec* specs[] = {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2};
        for (int i = 0; i < 4; ++i) {
            ImageSpec* spec = specs[i];
            Section(images[i]);
            Number("IMAGEFormat", &spec->Format, 0);
            Number("IMAGEResolution", &spec->Resolution, 200);
            Number("IMAGEColorDepth", &spec->Clr, 256);
            Number("IMAGEPaging", &spec->Paging, 0);
            Add("IMAGEThreshold", Field::Signed, &spec->Comp, [spec] { return ThresholdDefault(spec->Format); });
        }
        Section("_IMAGE_ADJUSTMENT");
        Number("FRONTContrast", &b.FRONTContrast, 0);
        Number("FRONTBrightness", &b.FRONTBrightness, 0);
        Number("REARContrast", &b.REARContrast, 0);
        Number("REARBrightness", &b.REARBrightness, 0);
        Section("_PRINTER");
        Number("Enable", &r.PrtEnable, 0);
        Number("Virtual", &b.Virtual, 0);
        // One bitmap path is stored, the one of the printer in use; both are read.
        const bool multiLine = printerType == 2 || b.Virtual;
        Text("SingleLineImgPath", b.SingleLineImgPath, sizeof b.SingleLineImgPath).written = !multiLine;
        Text("QVTImgPath", b.QVTImgPath, sizeof b.QVTImgPath).written = multiLine;
        Text("QVTText", b.QVTText, sizeof b.QVTText, "Corvan Demo").field = Field::EscapedText;
        Text("SingleLineText", b.SingleLineText, sizeof b.SingleLineText, "Corvan Demo");
        Number("VirtualTextArea", &b.VirtualTextArea, 0);
        Number("VirtualBmpArea", &b.VirtualBmpArea, 0);
        Text("VirtualText", b.VirtualText, sizeof b.VirtualText);
        Text("VirtualImgPath", b.VirtualImgPath, sizeof b.VirtualImgPath);
        Text("PrinterFont", b.PrinterFont.lfFaceName, sizeof b.PrinterFont.lfFaceName);
        Number("PrinterFontHeight", &b.PrinterFont.lfHeight, 0);
        Number("AddCount", &b.AddCount, 0);
        Number("CheckCartridge", &b.CheckCartridge, 0);
        Number("BmpPos", &b.BmpPos, 0);
        Number("TxtPos", &b.TxtPos, 0);
        for (int a = 0; a < kPrintAreas; ++a) {
            PrintAreaSettings& area = b.Areas[a];
            const std::string n = std::to_string(a + 1);
            Number("EnableArea" + n, &area.enable, 0);
            Number("TrailingEdgeArea" + n, &area.trailingEdge, 0);
            Number("BmpPosArea" + n, &area.bmpPos, 0);
            Number("TextPosArea" + n, &area.textPos, 0);
            Number("QualityArea" + n, &area.quality, 1);
            Text("PrinterFontArea" + n, area.font.lfFaceName, sizeof area.font.lfFaceName);
            Number("PrinterFontHeightArea" + n, &area.font.lfHeight, 0);
            Text("ImgPathArea" + n, area.imagePath, sizeof area.imagePath);
            Text("TextArea" + n, area.text, sizeof area.text).field = Field::EscapedText;
        }
        Section("_WORKINGMODE");
        Number("OneDoc", &r.OneDoc, 0);
        Number("StopOnReject", &b.StopOnReject, 0);
        Number("DoubleFeeding", &b.DoubleFeeding, 0);
        Number("FeedingMode", &r.FeedingMode, 1);
        for (int i = 0; i < kSnippets; ++i) {
            SnippetSpec& snippet = r.Snippets[i];
            Section("_SNIPPET" + std::to_string(i));
            Number("Enable", &snippet.Enable, 0);
            Number("Front", &snippet.Front, 0);
            Number("Color", &snippet.Color, 0);
            Number("Height", &snippet.Height, 0);
            Number("Millimeters", &snippet.mm, 0);
            Number("Orientation", &snippet.Orientation, 0);
            Number("Width", &snippet.Width, 0);
            Number("Xposition", &snippet.XPos, 0);
            Number("Yposition", &snippet.YPos, 0);
            Number("OCRSettings", &b.OCRSettings[i], 0);
            Number("ProcessPage", &b.ProcessPage[i], 0);
        }
        Section("_FRANKING");
        Number("Request", &b.Request, 0);
        Number("1stImage", &b.FirstImage, 0);
        Number("2ndImage", &b.SecondImage, 0);
        Number("Vesk", &b.Vesk, 0);
        Number("SkipRejected", &b.SkipRejected, 0);
        Number("TrailingEdgeAlign", &b.TrailingEdgeAlign, 0);
        Number("FrankingPosition", &b.FrankingPosition, 0);
        Number("FrankingRotations", &b.FrankingRotations, 0);
        section_ = "EXTENDEDPARMS";
        const char* extended[] = {"IgnoreCroppingError", "AutoOrientation", "AutoDeskew", "AllowMICRwithOCR",
                                  "MinMICRCodelineLength", "MICRMaxAcceptableSkew", "ProcessMachineTapes",
                                  "VeryLongDocument", "TapesMaxLengthmm", "UVImageBrightness", "UVImageContrast",
                                  "UVImageBkgRemoval"};
        for (const char* name : extended)
            for (const ExtendedParameter& p : kExtendedParameters)
                if (p.key && std::strcmp(p.key, name) == 0)
                    Add(name, Field::Unsigned, &s.extended.words[p.word], [] { return 0; });
    }

    const std::vector<Key>& Keys() const { return keys_; }

private:
    void Section(const std::string& suffix) { section_ = prefix_ + suffix; }
    Key& Add(const std::string& name, Field field, void* storage, std::function<int32_t()> fallback) {
        keys_.push_back({section_, name, field, storage, 0, std::move(fallback)});
        return keys_.back();
    }
    template <typename Word>
    Key& Number(const std::string& name, Word* word, int32_t fallback) {
        static_assert(sizeof(Word) == 4, "numbers are 32-bit words");
        return Add(name, Field::Signed, word, [fallback] { return fallback; });
    }
    Key& Text(const std::string& name, char* text, size_t capacity, const char* fallback = "") {
        Key& key = Add(name, Field::Text, text, {});
        key.capacity = capacity;
        key.textDefault = fallback;
        return key;
    }

    std::string prefix_;
    std::string section_;
    std::vector<Key> keys_;
};

// A stored text keeps its line breaks as the four characters \r\n.
std::string Escape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '\r' && p[1] == '\n') {
            out += "\\r\\n";
            ++p;
        } else if (*p == '\n') {
            out += "\\r\\n";
        } else {
            out += *p;
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, "\\r\\n") == 0) {
            out += "\r\n";
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

void CopyText(const std::string& text, char* out, size_t capacity) {
    std::memset(out, 0, capacity);
    std::memcpy(out, text.data(), std::min(text.size(), capacity - 1));
}

}  // namespace

const char* CParameterFile::SectionPrefix(int kind) {
    switch (kind) {
        case KindCard: return "CARD";
        case KindPage: return "PAGE";
        default: return "CHEQUE";
    }
}

void CParameterFile::Load(int kind, const KindSettings& settings, const std::string& path) {
    const platform::ProfileFile file = platform::ProfileFile::Read(path);
    const KeyTable table(kind, settings, 0);
    for (const Key& key : table.Keys()) {
        const auto value = file.Find(key.section.c_str(), key.name.c_str());
        switch (key.field) {
            case Field::Signed:
            case Field::Unsigned: {
                const int32_t number = value ? static_cast<int32_t>(std::strtoll(value->c_str(), nullptr, 10))
                                             : key.numberDefault();
                std::memcpy(key.storage, &number, 4);
                break;
            }
            case Field::Text:
                CopyText(value ? *value : key.textDefault, static_cast<char*>(key.storage), key.capacity);
                break;
            case Field::EscapedText:
                CopyText(value ? Unescape(*value) : key.textDefault, static_cast<char*>(key.storage), key.capacity);
                break;
        }
    }
    settings.block.PirellaEnable = (settings.record.PrtEnable >> 16) & 1;
    settings.block.AreaPrintEnable = (settings.record.PrtEnable >> 4) & 1;
}

bool CParameterFile::Save(int kind, const KindSettings& settings, uint32_t printerType, const std::string& path) {
    platform::ProfileFile file = platform::ProfileFile::Read(path);
    const KeyTable table(kind, settings, printerType);
    for (const Key& key : table.Keys()) {
        if (!key.written) continue;
        std::string value;
        switch (key.field) {
            case Field::Signed: {
                int32_t number;
                std::memcpy(&number, key.storage, 4);
                value = std::to_string(number);
                break;
            }
            case Field::Unsigned: {
                uint32_t number;
                std::memcpy(&number, key.storage, 4);
                value = std::to_string(number);
                break;
            }
            case Field::Text: value = static_cast<const char*>(key.storage); break;
            case Field::EscapedText: value = Escape(static_cast<const char*>(key.storage)); break;
        }
        file.Set(key.section.c_str(), key.name.c_str(), value.c_str());
    }
    return file.Write(path);
}

}  // namespace demo
