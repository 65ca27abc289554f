// The device page's document tree and previews: one top-level item per document with its
// type, code line, images and snippets below it, and the previews of the last document.
#include <algorithm>

#include "model/DemoPage.h"
#include "model/ImageFormats.h"
#include "model/Printf.h"

namespace demo {

namespace {

const char* const kSlotPrefixes[4] = {"F1:", "F2:", "R1:", "R2:"};
const char* const kSlotNames[4] = {"_Front1", "_Front2", "_Rear1", "_Rear2"};
const char* const kPreviewTitles[4] = {"Front 1\n", "Front 2\n", "Rear 1\n", "Rear 2\n"};

const ImageSpec& Slot(const _DeviceParameters& record, int slot) {
    const ImageSpec* specs[] = {&record.ImgF1, &record.ImgF2, &record.ImgR1, &record.ImgR2};
    return *specs[slot];
}

std::string GreyLevels(uint32_t depth) {
    if (depth == 256) return "256 Gray Levels";
    if (depth == 64) return "64 Gray Levels";
    return "16 Gray Levels";
}

}  // namespace

CDocumentTree::Item CDemoPage::FindDocumentItem(uint32_t documentId) const {
    const std::string name = Printf("Doc%06u", documentId);
    const auto& documents = tree_.Children(CDocumentTree::kNone);
    for (auto it = documents.rbegin(); it != documents.rend(); ++it)
        if (tree_.Text(*it).compare(0, name.size(), name) == 0) return *it;
    return CDocumentTree::kNone;
}

void CDemoPage::AddDocumentItem(uint32_t documentId) {
    lastDocumentItem_ = tree_.Insert(CDocumentTree::kNone, Printf("Doc%06u", documentId));
    Changed(PageObserver::kTree);
}

void CDemoPage::AddDocTypeItem(uint32_t documentId, uint32_t type) {
    const CDocumentTree::Item document = FindDocumentItem(documentId);
    if (document == CDocumentTree::kNone) return;
    const char* names[] = {"CHEQUE", "RIGID", "PAGE"};
    tree_.Insert(document, Printf("DocType : %s", type < 3 ? names[type] : ""));
    Changed(PageObserver::kTree);
}

void CDemoPage::AddCodelineItem(uint32_t documentId, const char* codeline, char origin) {
    const CDocumentTree::Item document = FindDocumentItem(documentId);
    if (document == CDocumentTree::kNone) return;
    std::string line;
    if (origin == 'E') {
        line = Printf("MICR (E13B): %s", codeline);
    } else if (origin == 'C') {
        line = Printf("MICR (CMC7): %s", codeline);
    } else if (origin == 'O') {
        const uint32_t font = records_[KindCheque].MicrFont;
        const char* reader = font == 3 ? "OCR E13B" : font == 4 ? "OCR CMC7" : font == 5 ? "OCR AUTO" : "OCR";
        line = Printf("MICR (%s): %s", reader, codeline);
    } else {
        line = Printf("MICR : %s", codeline);
    }
    tree_.Insert(document, line);
    tree_.SetText(document, Printf("Doc%06u - %s", documentId, codeline));
    Changed(PageObserver::kTree);
}

void CDemoPage::AddImageItems(const _ImagesStruct& record, uint32_t type) {
    const CDocumentTree::Item document = FindDocumentItem(record.documentId);
    if (document == CDocumentTree::kNone) return;
    const _DeviceParameters& parameters = RecordOfType(type);
    const CDocumentTree::Item image = tree_.Insert(document, "Image");
    for (int slot = 0; slot < 4; ++slot) {
        const ImageSpec& spec = Slot(parameters, slot);
        if (spec.Format == 0) continue;
        tree_.Insert(image, Printf("%s%s, %d DPI, %s", kSlotPrefixes[slot], TreeFormatName(spec.Format, slot),
                                   static_cast<int>(spec.Resolution), GreyLevels(spec.Clr).c_str()));
    }
    const CDocumentTree::Item paths = tree_.Insert(image, "Path");
    for (int slot = 0; slot < 4; ++slot) {
        const ImageSpec& spec = Slot(parameters, slot);
        if (spec.Format == 0) continue;
        const std::string path =
            imagesFolder_ + Printf("/Doc%06u%s%s", record.documentId, kSlotNames[slot], ImageExtension(spec.Format));
        tree_.Insert(paths, path);
        if (slot == 0) snippetFrontImage_ = path, snippetFrontResolution_ = spec.Resolution;
        if (slot == 2) snippetRearImage_ = path, snippetRearResolution_ = spec.Resolution;
    }
    Changed(PageObserver::kTree);
}

void CDemoPage::AddSnippetItems(const _ImagesStruct& record, uint32_t type) {
    const CDocumentTree::Item document = FindDocumentItem(record.documentId);
    if (document == CDocumentTree::kNone) return;
    const _DeviceParameters& parameters = RecordOfType(type);
    CDocumentTree::Item snippets = tree_.FindChild(document, "Snippet");
    for (int i = 0; i < kSnippets; ++i) {
        if (!parameters.Snippets[i].Enable || !record.table[i].buffer) continue;
        if (snippets == CDocumentTree::kNone) snippets = tree_.Insert(document, "Snippet");
        const std::string name = Printf("Sn%d", i);
        if (tree_.FindChild(snippets, name) != CDocumentTree::kNone) continue;
        const CDocumentTree::Item item = tree_.Insert(snippets, name);
        if (SnippetFilesWanted(type)) tree_.Insert(item, SnippetFileName(record.documentId, i, nullptr, type));
    }
    Changed(PageObserver::kTree);
}

void CDemoPage::ShowImages(const _ImagesStruct& record, uint32_t type) {
    const _DeviceParameters& parameters = RecordOfType(type);
    size_t next = 1;
    for (int slot = 0; slot < 4; ++slot) {
        const ImageSpec& spec = Slot(parameters, slot);
        if (spec.Format == 0) continue;
        const ImageEntry& entry = record.table[slot];
        Preview& preview = previews_[next++];
        preview.text = kPreviewTitles[slot];
        preview.text += Printf("Res: %d DPI\n", static_cast<int>(spec.Resolution));
        preview.text += Printf("GrayLevels: %d\n", static_cast<int>(spec.Clr));
        preview.text += Printf("Size: %4d KB\n", static_cast<int>(std::max<uint32_t>(entry.size / 1024, 1)));
        preview.text += CompressionText(spec.Format);
        preview.image = entry.buffer
                            ? std::make_shared<const std::vector<uint8_t>>(entry.buffer, entry.buffer + entry.size)
                            : nullptr;
        preview.fileName = imagePaths_[static_cast<size_t>(slot)];
        preview.shown = true;
    }
    for (; next < previews_.size(); ++next) previews_[next] = Preview{};
    previews_[0] = previews_[1];
    Changed(PageObserver::kPreviews);
}

void CDemoPage::ClearDisplays() {
    for (Preview& preview : previews_) preview = Preview{};
    tree_.Clear();
    messages_.clear();
    Changed(PageObserver::kPreviews | PageObserver::kTree | PageObserver::kMessages);
}

}  // namespace demo
