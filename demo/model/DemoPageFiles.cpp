// The device page's files: each document's images, snippets and PDF under the device folder,
// the emptying of those folders, and the saved message list or document tree.
#include <cstdio>
#include <filesystem>
#include <functional>

#include "model/DemoPage.h"
#include "model/ImageFormats.h"
#include "model/Printf.h"
#include "platform/clock.h"
#include "platform/folders.h"

namespace demo {

namespace {

const char* const kSlotNames[4] = {"_Front1", "_Front2", "_Rear1", "_Rear2"};

// Writes the whole buffer; false when the file cannot be opened or not all of it is written.
bool WriteWhole(const std::string& path, const uint8_t* data, uint32_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool whole = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && whole;
}

const ImageSpec& Slot(const _DeviceParameters& record, int slot) {
    const ImageSpec* specs[] = {&record.ImgF1, &record.ImgF2, &record.ImgR1, &record.ImgR2};
    return *specs[slot];
}

}  // namespace

int CDemoPage::SaveImages(const _ImagesStruct& record, uint32_t type) {
    const _DeviceParameters& parameters = RecordOfType(type);
    const uint32_t id = record.documentId;
    const std::string base = imagesFolder_ + Printf("/Doc%06u", id);
    const CPdfCollector::Parts parts = PdfParts();
    bool paged = false;
    for (int slot = 0; slot < 4; ++slot) {
        const ImageSpec& spec = Slot(parameters, slot);
        const ImageEntry& entry = record.table[slot];
        if (slot == 0 && pdf_.AddFront(id, entry.buffer, entry.size, spec.Format, parts))
            pdf_.Write(api_, id, parts, imagesFolder_);
        if (slot == 2 && pdf_.AddRear(id, entry.buffer, entry.size, spec.Format, parts))
            pdf_.Write(api_, id, parts, imagesFolder_);
        paged = paged || spec.Paging;
        imagePaths_[static_cast<size_t>(slot)].clear();
        if (spec.Format == 0 || imagesFolder_.empty() || !entry.buffer) continue;
        const std::string path = base + kSlotNames[slot] + ImageExtension(spec.Format);
        imagePaths_[static_cast<size_t>(slot)] = path;
        if (!WriteWhole(path, entry.buffer, entry.size)) return 0;
    }
    const ImageEntry& pages = record.table[4];
    if (paged && !imagesFolder_.empty() && pages.buffer && !WriteWhole(base + ".tif", pages.buffer, pages.size))
        return 0;
    return 1;
}

std::string CDemoPage::SnippetFileName(uint32_t documentId, int index, const char* extension, uint32_t type) const {
    const SnippetSpec& snippet = RecordOfType(type).Snippets[index];
    std::string path =
        snippetsFolder_ + Printf("/Doc%06u_Snippet%d%s", documentId, index, snippet.Front ? "Front" : "Rear");
    if (extension) return path + extension;
    return path + ((snippet.Compression & 0xFF) == 1 ? ".jpg" : ".bmp");
}

int CDemoPage::SaveSnippets(const _ImagesStruct& record, uint32_t type) {
    if (snippetsFolder_.empty()) return 1;
    for (int i = 0; i < kSnippets; ++i) {
        const ImageEntry& entry = record.table[i];
        if (entry.buffer) WriteWhole(SnippetFileName(record.documentId, i, nullptr, type), entry.buffer, entry.size);
    }
    return 1;
}

void CDemoPage::ClearOutputFolders() {
    namespace fs = std::filesystem;
    for (const std::string& folder : {imagesFolder_, snippetsFolder_}) {
        if (folder.empty()) continue;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            if (!entry.is_directory(error)) fs::remove(entry.path(), error);
    }
}

void CDemoPage::SaveLog() {
    if (deviceFolder_.empty()) return AddMessage("No device folder: the log is not saved");
    const std::string folder = deviceFolder_ + "Log/";
    platform::MakeFolders(folder);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string date =
        Printf("%02d_%02d_%02d_(%02d_%02d).txt", now.wDay, now.wMonth, now.wYear, now.wHour, now.wMinute);
    const std::string path = folder + (TreeShown() ? "DOCLog_" : "APILog_") + date;
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file) return AddMessage("The log file " + path + " cannot be opened");
    std::fprintf(file, " %02d/%02d/%02d %02d:%02d\n", now.wDay, now.wMonth, now.wYear, now.wHour, now.wMinute);
    std::fprintf(file, "%s\n", std::string(59, '-').c_str());
    if (TreeShown()) {
        // Each document, then its items depth first.
        std::function<void(CDocumentTree::Item)> below = [&](CDocumentTree::Item item) {
            for (CDocumentTree::Item child : tree_.Children(item)) {
                std::fprintf(file, "  %s\n", tree_.Text(child).c_str());
                below(child);
            }
        };
        for (CDocumentTree::Item document : tree_.Children(CDocumentTree::kNone)) {
            std::fprintf(file, "- %s\n", tree_.Text(document).c_str());
            below(document);
            std::fprintf(file, "\n");
        }
    } else {
        for (const std::string& line : messages_) std::fprintf(file, "%s\n", line.c_str());
    }
    std::fclose(file);
}

}  // namespace demo
