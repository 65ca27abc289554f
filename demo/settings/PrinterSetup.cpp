// The printer setup file, as one table of keys in the order they are written.
#include "settings/PrinterSetup.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/folders.h"
#include "platform/ini_file.h"

namespace demo {

namespace {

constexpr const char* kSection = "PRINTERSETUP";
constexpr size_t kAmountChars = 500;

// One row ties a key of the file to a field of the block. Load and Save test `text` first, then
// `number`, and take a row with neither as the amount, so a second float field would need a member
// of its own here.
struct Key {
    const char* name;
    char (DocKindSettings::*text)[kReceiptTextChars];  // a text key, or
    int32_t DocKindSettings::*number;                  // an integer key, or neither: the amount
    const char* sampleText;
    int32_t sampleNumber;
};
const Key kKeys[] = {
    {"Institution", &DocKindSettings::Institution, nullptr, "Corvan Bank", 0},
    {"Branch", nullptr, &DocKindSettings::Branch, nullptr, 12345},
    {"Account", nullptr, &DocKindSettings::Account, nullptr, 123456789},
    {"Amount", nullptr, nullptr, nullptr, 0},
    {"Transaction", nullptr, &DocKindSettings::Transaction, nullptr, 9876543},
    {"Teller", &DocKindSettings::Teller, nullptr, "Bob", 0},
    {"CheckID", nullptr, &DocKindSettings::CheckID, nullptr, 1},
    {"MICR", nullptr, &DocKindSettings::MICR, nullptr, 1},
    {"OCR", nullptr, &DocKindSettings::OCR, nullptr, 0},
    {"FrontImg", nullptr, &DocKindSettings::FrontImg, nullptr, 1},
    {"RearImg", nullptr, &DocKindSettings::RearImg, nullptr, 0},
};
constexpr float kSampleAmount = 134.5f;

}  // namespace

// Makes the folder on each call, before the path is handed out, since writing a file does not
// create its folder.
std::string CPrinterSetup::DefaultPath() {
    const std::string folder = platform::JoinPath(platform::CommonAppDataFolder(), "Corvan");
    platform::MakeFolders(folder);
    return platform::JoinPath(folder, "PrinterSetup.ini");
}

void CPrinterSetup::Load(DocKindSettings& block, const std::string& path) {
    const platform::ProfileFile file = platform::ProfileFile::Read(path);
    // This one key decides for the whole file: without it every field gets its sample, even where
    // other keys are present. With it, each key is read on its own.
    const bool sample = !file.Find(kSection, "CheckID");
    for (const Key& key : kKeys) {
        // A missing key reads as an empty text, which the conversions below turn into 0 and a text
        // field into an empty string.
        const std::string value = file.Find(kSection, key.name).value_or("");
        if (key.text) {
            char(&field)[kReceiptTextChars] = block.*key.text;
            // The text is cut to kReceiptTextChars - 1 characters and its ending null.
            std::snprintf(field, sizeof field, "%s", sample ? key.sampleText : value.c_str());
        } else if (key.number) {
            block.*key.number =
                sample ? key.sampleNumber : static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
        } else {
            block.Amount = sample ? kSampleAmount : std::strtof(value.substr(0, kAmountChars).c_str(), nullptr);
        }
    }
}

std::string CPrinterSetup::AmountText(float amount) {
    char text[32];
    // to_chars without a precision gives the shortest text that reads back the same. It writes no
    // ending null, so the string is built from the range up to `end`.
    const auto [end, error] = std::to_chars(text, text + sizeof text, amount);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

bool CPrinterSetup::Save(const DocKindSettings& block, const std::string& path) {
    // Starts from what the file holds now, because Write puts out the whole file object and not
    // just the keys set below.
    platform::ProfileFile file = platform::ProfileFile::Read(path);
    for (const Key& key : kKeys) {
        char number[64];
        if (key.text) {
            file.Set(kSection, key.name, TextOf(block.*key.text).c_str());
            continue;
        }
        // The number and the amount share one buffer, as a row is never both.
        if (key.number) std::snprintf(number, sizeof number, "%d", block.*key.number);
        else std::snprintf(number, sizeof number, "%s", AmountText(block.Amount).c_str());
        file.Set(kSection, key.name, number);
    }
    return file.Write(path);
}

}  // namespace demo
