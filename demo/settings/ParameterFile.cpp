// The parameter files, as one table of keys in the order they are written: loading looks each
// key up, saving writes each one, so that the two never disagree on a name or a field.
#include "settings/ParameterFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/ini_file.h"

namespace demo {

namespace {

// Loads and saves the settings of one document kind as named keys in the sections of a profile
// file. Both directions build a KeyTable, whose entries tie a section and name to a place in the
// caller's structures, together with its text form, default and accepted range. Load counts how
// often each key is given, parses and checks the value, stores it or the default, and collects the
// problems in a LoadReport; Save turns the stored values back into text. The order of the table
// matters, since a threshold's default depends on the format loaded just before it.
enum class Field { Signed, Unsigned, Text, EscapedText };

// Which values a number key takes; none: any 32-bit number.
using Range = std::function<bool(int64_t)>;

// Both ends are accepted.
Range Between(int64_t low, int64_t high) {
    return [low, high](int64_t v) { return v >= low && v <= high; };
}

// The values are copied into a vector because the array behind an initializer_list ends with the
// calling expression, while the returned function is used much later.
Range OneOf(std::initializer_list<int64_t> values) {
    std::vector<int64_t> list(values);
    return [list](int64_t v) { return std::find(list.begin(), list.end(), v) != list.end(); };
}

// An image format word: a code of the 26-name table with no flags but "franked" (bit 16) and
// "printed" (bit 18).
bool ImageFormatWord(int64_t v) { return (v & 0xFFFF) <= 25 && (v & ~int64_t{0x5FFFF}) == 0; }

// One line of the file. `storage` points into the caller's settings, so a table must not outlive
// them, and `field` decides how the bytes there are read and written.
struct Key {
    std::string section;
    std::string name;
    Field field = Field::Signed;
    void* storage = nullptr;  // a 32-bit word, or a text of `capacity` bytes
    size_t capacity = 0;
    // A function rather than a number, so that it is evaluated when Load reaches the key and can
    // look at values already loaded. It stays empty for texts, which use `textDefault`.
    std::function<int32_t()> numberDefault;
    const char* textDefault = "";
    // Looked at by Save only; Load reads the key either way.
    bool written = true;
    bool optional = false;  // absent without a report (a key written only in some files)
    Range range;
};

// The default follows the format code: 22 gives 4, 17 gives 75, 24 gives 6, and a code not listed,
// such as 0, gives 1.
int32_t ThresholdDefault(uint32_t format) {
    switch (format) {
        case 1:
        case 21:
        case 22: return 4;
        case 2:
        case 6:
        case 11:
        case 17:
        case 20: return 75;
        case 23:
        case 24:
        case 25: return 6;
        default: return 1;
    }
}

// The constructor adds all keys in file order; afterwards the table is only read. Building it
// changes no setting, it just takes addresses.
class KeyTable {
public:
    KeyTable(int kind, const KindSettings& s, uint32_t printerType) : prefix_(CParameterFile::SectionPrefix(kind)) {
        // The members of `s` are references, so Load writes to the caller's structures even though
        // `s` itself is const.
        _DeviceParameters& r = s.record;
        DocKindSettings& b = s.block;
        Section("_MICR");
        Number("MICREnable", &r.MicrEnable, 0);
        // The default also replaces a value outside the range: a font of 9 is reported and loaded
        // as 1.
        Number("MICRFont", &r.MicrFont, 1).range = Between(0, 8);
        Number("MICRSpaces", &r.MicrSpaces, 0).range = Between(0, 2);
        Number("MICRSaveSample", &r.MicrSaveSamples, 0);
        Number("GlyptorFontOverride", &b.GlyptorFontOverride, 1);
        const char* images[] = {"_IMAGE_FRONT1", "_IMAGE_FRONT2", "_IMAGE_REAR1", "_IMAGE_REAR2"};
        // Runs parallel to `images`; the two must keep the same order or an image's settings land
        // in another image's section.
        ImageSpec* specs[] = {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2};
        for (int i = 0; i < 4; ++i) {
            ImageSpec* spec = specs[i];
            Section(images[i]);
            // The word may combine a code with the two flags: 65537 (bit 16 and code 1) passes,
            // 131073 (bit 17 and code 1) does not, and neither does a code of 26.
            Number("IMAGEFormat", &spec->Format, 0).range = ImageFormatWord;
            Number("IMAGEResolution", &spec->Resolution, 200).range = OneOf({0, 100, 200, 300, 600});
            Number("IMAGEColorDepth", &spec->Clr, 256);
            Number("IMAGEPaging", &spec->Paging, 0);
            // Must come after IMAGEFormat: the default is worked out from the format already
            // stored for this image. With format 21 loaded and no threshold given, it is 4; with
            // format 2 it is 75.
            Add("IMAGEThreshold", Field::Signed, &spec->Comp, [spec] { return ThresholdDefault(spec->Format); });
        }
        Section("_IMAGE_ADJUSTMENT");
        Number("FRONTContrast", &b.FRONTContrast, 0).range = Between(-100, 100);
        Number("FRONTBrightness", &b.FRONTBrightness, 0).range = Between(-100, 100);
        Number("REARContrast", &b.REARContrast, 0).range = Between(-100, 100);
        Number("REARBrightness", &b.REARBrightness, 0).range = Between(-100, 100);
        Section("_PRINTER");
        Number("Enable", &r.PrtEnable, 0);
        Number("Virtual", &b.Virtual, 0);
        // One bitmap path is stored, the one of the printer in use; both are read.
        const bool multiLine = printerType == 2 || b.Virtual;
        // The reference is used up before the next key is added, because adding may move the keys
        // in memory.
        Key& single = Text("SingleLineImgPath", b.SingleLineImgPath, sizeof b.SingleLineImgPath);
        single.written = !multiLine;
        // Since Save leaves out one of the two paths, its absence is normal and must not be
        // reported as missing.
        single.optional = true;
        Key& qvt = Text("QVTImgPath", b.QVTImgPath, sizeof b.QVTImgPath);
        qvt.written = multiLine;
        qvt.optional = true;
        // This text may span several lines, so its line breaks are escaped to keep the value on
        // one line of the file.
        Text("QVTText", b.QVTText, sizeof b.QVTText, "Corvan Demo").field = Field::EscapedText;
        Text("SingleLineText", b.SingleLineText, sizeof b.SingleLineText, "Corvan Demo");
        Number("VirtualTextArea", &b.VirtualTextArea, 0).range = Between(0, 2);
        Number("VirtualBmpArea", &b.VirtualBmpArea, 0).range = Between(0, 2);
        Text("VirtualText", b.VirtualText, sizeof b.VirtualText);
        Text("VirtualImgPath", b.VirtualImgPath, sizeof b.VirtualImgPath);
        Text("PrinterFont", b.PrinterFont.lfFaceName, sizeof b.PrinterFont.lfFaceName);
        Number("PrinterFontHeight", &b.PrinterFont.lfHeight, 0);
        Number("AddCount", &b.AddCount, 0);
        Number("CheckCartridge", &b.CheckCartridge, 0);
        Number("BmpPos", &b.BmpPos, 0).range = Between(0, 230);
        Number("TxtPos", &b.TxtPos, 0).range = Between(0, 230);
        for (int a = 0; a < kPrintAreas; ++a) {
            PrintAreaSettings& area = b.Areas[a];
            // The names count from 1 while the array counts from 0: Areas[0] is stored as
            // EnableArea1 and so on.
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
        Number("FeedingMode", &r.FeedingMode, 1).range = Between(0, 1);
        // Sections count from 0 here, unlike the print areas. A snippet's values come from two
        // places, the record's Snippets entry and the block's OCRSettings and ProcessPage at the
        // same index.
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
        Number("TrailingEdgeAlign", &b.TrailingEdgeAlign, 0).range = Between(0, 1);
        Number("FrankingPosition", &b.FrankingPosition, 0).range = Between(0, 200);
        Number("FrankingRotations", &b.FrankingRotations, 0).range = Between(0, 10);
        // Set directly, without the kind's prefix, so all document kinds use the same section name
        // for these parameters.
        section_ = "EXTENDEDPARMS";
        // The page's ranges; where the reading default 0 lies outside them (skew, tape length)
        // the key's default is the page's own.
        struct ExtendedKey {
            const char* name;
            Range range;
            int32_t fallback;
        };
        const Range flag = Between(0, 1);
        const ExtendedKey extended[] = {
            {"IgnoreCroppingError", flag, 0},
            {"AutoOrientation", flag, 0},
            {"AutoDeskew", flag, 0},
            {"AllowMICRwithOCR", flag, 0},
            {"MinMICRCodelineLength", Between(0, 200), 0},
            {"MICRMaxAcceptableSkew", Between(10, 50), 15},
            {"ProcessMachineTapes", flag, 0},
            {"VeryLongDocument", flag, 0},
            {"TapesMaxLengthmm", Between(80, 3048), 1524},
            {"UVImageBrightness", Between(0, 200), 0},
            {"UVImageContrast", Between(0, 200), 0},
            {"UVImageBkgRemoval", [](int64_t v) { return (v >= 0 && v <= 100) || v == 0xFFFFFFFFLL; }, 0},
        };
        // The name is looked up in kExtendedParameters to find its word. Entries there without a
        // key are passed over, and a name that matches none adds no key to the table.
        for (const ExtendedKey& e : extended)
            for (const ExtendedParameter& p : kExtendedParameters)
                if (p.key && std::strcmp(p.key, e.name) == 0) {
                    // Copied into a local so that the function below holds its own value;
                    // `extended` is gone once the constructor returns, and the default is asked
                    // for later.
                    const int32_t fallback = e.fallback;
                    Add(e.name, Field::Unsigned, &s.extended.words[p.word], [fallback] { return fallback; }).range =
                        e.range;
                }
    }

    const std::vector<Key>& Keys() const { return keys_; }

private:
    void Section(const std::string& suffix) { section_ = prefix_ + suffix; }
    // Takes the section set last, so Section must be called before the keys that belong to it. The
    // returned reference holds only until the next Add, when the vector may grow.
    Key& Add(const std::string& name, Field field, void* storage, std::function<int32_t()> fallback) {
        Key key;
        key.section = section_;
        key.name = name;
        key.field = field;
        key.storage = storage;
        key.numberDefault = std::move(fallback);
        keys_.push_back(std::move(key));
        return keys_.back();
    }
    template <typename Word>
    Key& Number(const std::string& name, Word* word, int32_t fallback) {
        // Load and Save copy exactly four bytes to or from `storage`, whatever the word's type, so
        // another size would be overrun or left half written.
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
        // A CR LF pair and a lone line feed are both stored the same way. The extra step passes
        // over the pair's line feed, which would otherwise be written as a second break.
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
        // Near the end fewer than four characters are compared, which cannot match, so a cut-off
        // sequence is kept as plain text.
        if (text.compare(i, 4, "\\r\\n") == 0) {
            out += "\r\n";
            // The loop's own step passes over the fourth character.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Copies the text cut to its field; false when it had to be cut.
bool CopyText(const std::string& text, char* out, size_t capacity) {
    // Clearing the whole field ends the text with a zero byte and removes the rest of a longer
    // earlier one. With 32 bytes, 31 characters fit and a 32nd is cut.
    std::memset(out, 0, capacity);
    std::memcpy(out, text.data(), std::min(text.size(), capacity - 1));
    return text.size() < capacity;
}

// A whole decimal number (a leading minus allowed) that fits the field: signed fields take
// 32-bit signed values, the unsigned ones 32-bit unsigned values or -1.
std::optional<int64_t> ParseNumber(const std::string& text, Field field) {
    size_t i = text[0] == '-' ? 1 : 0;
    // An empty value or a lone minus is no number. Ten digits are enough for 4294967295, and the
    // limit keeps strtoll far from overflowing; leading zeros count towards it.
    if (i == text.size() || text.size() - i > 10) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return std::nullopt;
    const int64_t v = std::strtoll(text.c_str(), nullptr, 10);
    // An unsigned field takes -1 but not -2, and 4294967295 but not 4294967296.
    const bool fits = field == Field::Signed ? v >= INT32_MIN && v <= INT32_MAX : v >= -1 && v <= UINT32_MAX;
    if (!fits) return std::nullopt;
    // Both spellings of the all-ones word become one value, so a range has to test for 0xFFFFFFFF
    // only, as the one of UVImageBkgRemoval does.
    return field == Field::Unsigned && v == -1 ? int64_t{0xFFFFFFFF} : v;
}

// Lets names that differ only in case count as the same key. The detour through unsigned char is
// needed because tolower is undefined for negative values.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const char* ProblemText(LoadReport::Problem problem) {
    switch (problem) {
        case LoadReport::Problem::Missing: return "missing";
        case LoadReport::Problem::Duplicated: return "given twice";
        case LoadReport::Problem::OutOfRange: return "out of range";
        case LoadReport::Problem::Cut: return "too long";
    }
    return "";
}

}  // namespace

// An empty result means there is nothing to tell. `listed` limits the names per problem, not in
// all: with 5 missing keys and a limit of 3, three are named, followed by "and 2 more".
std::string LoadReport::Text(const std::string& path, size_t listed) const {
    if (!fileRead) return path + ": the file cannot be read; every key has its default";
    if (entries.empty()) return {};
    std::string text = path + ":";
    // Fixes the order of the message; a new Problem value has to be added here and in ProblemText
    // to be shown.
    for (Problem problem : {Problem::Missing, Problem::Duplicated, Problem::OutOfRange, Problem::Cut}) {
        std::vector<std::string> names;
        for (const Entry& e : entries)
            if (e.problem == problem) names.push_back(e.section + "/" + e.key);
        if (names.empty()) continue;
        text += std::string(" ") + std::to_string(names.size()) + (names.size() == 1 ? " key " : " keys ") +
                ProblemText(problem) + (problem == Problem::Cut ? " (cut to the field):" : " (default loaded):");
        for (size_t i = 0; i < names.size() && i < listed; ++i) text += (i ? ", " : " ") + names[i];
        if (names.size() > listed) text += ", and " + std::to_string(names.size() - listed) + " more";
        text += ".";
    }
    return text;
}

// These words begin the section names, so changing one would make the sections of existing files
// go unfound. Any kind other than card and page counts as cheque.
const char* CParameterFile::SectionPrefix(int kind) {
    switch (kind) {
        case KindCard: return "CARD";
        case KindPage: return "PAGE";
        default: return "CHEQUE";
    }
}

LoadReport CParameterFile::Load(int kind, const KindSettings& settings, const std::string& path) {
    LoadReport report;
    // Recorded separately because, when the file cannot be opened, the loop below still stores
    // every default but lists no key as missing.
    report.fileRead = std::ifstream(path).is_open();
    const platform::ProfileFile file = platform::ProfileFile::Read(path);
    // The printer type only decides which keys are written, so any value does for loading.
    const KeyTable table(kind, settings, 0);
    // How often each key is given in its section (sections of one name count as one).
    std::map<std::string, std::map<std::string, int>> given;
    for (const Key& key : table.Keys()) {
        // Only the first key of a section triggers the count. Counting again for every key of the
        // table would make a name given once look duplicated.
        auto [section, added] = given.try_emplace(key.section);
        if (added)
            for (const std::string& name : file.Keys(key.section.c_str())) ++section->second[Lower(name)];
    }
    for (const Key& key : table.Keys()) {
        // A name that was not counted gives 0.
        const int times = given[key.section][Lower(key.name)];
        std::optional<std::string> value;
        // Only an unambiguous key is looked up; one given twice is reported and gets its default
        // instead of either value.
        if (times == 1) value = file.Find(key.section.c_str(), key.name.c_str());
        else if (times > 1 || (report.fileRead && !key.optional))
            report.entries.push_back(
                {key.section, key.name, times > 1 ? LoadReport::Problem::Duplicated : LoadReport::Problem::Missing});
        switch (key.field) {
            case Field::Signed:
            case Field::Unsigned: {
                std::optional<int64_t> number = value ? ParseNumber(*value, key.field) : std::nullopt;
                // The range is tested after parsing, so for unsigned fields it sees -1 as
                // 4294967295.
                if (number && key.range && !key.range(*number)) number.reset();
                if (value && !number)
                    report.entries.push_back({key.section, key.name, LoadReport::Problem::OutOfRange});
                // The conversion keeps the 32 bits: 4294967295 is stored as the all-ones word,
                // which Save writes out as 4294967295 again for an unsigned field.
                const int32_t word =
                    number ? static_cast<int32_t>(static_cast<uint32_t>(*number)) : key.numberDefault();
                std::memcpy(key.storage, &word, 4);
                break;
            }
            case Field::Text:
            case Field::EscapedText: {
                const std::string text =
                    value ? (key.field == Field::EscapedText ? Unescape(*value) : *value) : key.textDefault;
                // Unescaping comes first, so the length that counts is that of the real line
                // breaks and not of their four-character form.
                if (!CopyText(text, static_cast<char*>(key.storage), key.capacity))
                    report.entries.push_back({key.section, key.name, LoadReport::Problem::Cut});
                break;
            }
        }
    }
    // These two have no key of their own but are bits 16 and 4 of PrtEnable, so they can be taken
    // only after the loop. A PrtEnable of 65552 sets both, 16 only AreaPrintEnable.
    settings.block.PirellaEnable = (settings.record.PrtEnable >> 16) & 1;
    settings.block.AreaPrintEnable = (settings.record.PrtEnable >> 4) & 1;
    return report;
}

bool CParameterFile::Save(int kind, const KindSettings& settings, uint32_t printerType, const std::string& path) {
    // Starts from what the path already holds, not from an empty file, and sets this kind's keys
    // on top of it.
    platform::ProfileFile file = platform::ProfileFile::Read(path);
    const KeyTable table(kind, settings, printerType);
    for (const Key& key : table.Keys()) {
        if (!key.written) continue;
        std::string value;
        switch (key.field) {
            case Field::Signed: {
                int32_t number;
                // Signed and unsigned fields hold the same four bytes; reading them by the key's
                // type decides whether all ones is written as -1 or as 4294967295.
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
    // Nothing reaches the disk before this point, and its result is the only failure the caller
    // hears of.
    return file.Write(path);
}

}  // namespace demo
