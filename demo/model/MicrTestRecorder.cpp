// The MICR test recorder.
#include "model/MicrTestRecorder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "model/Printf.h"
#include "platform/folders.h"

namespace demo {

namespace {

// Columns count from 0. In a line such as "Ref000042 - text" the six digits stand at 3 to 8 and
// the code line starts at 12, which is what Report writes.
constexpr size_t kNumberAt = 3, kNumberDigits = 6, kCodelineAt = 12;
constexpr size_t kMaxLineChars = 199;

}  // namespace

bool CMicrTestRecorder::LoadReferences(const std::string& path, std::vector<std::string>* messages) {
    references_.clear();
    std::ifstream file(path);
    if (!file) return false;
    std::string line;
    for (size_t number = 1; std::getline(file, line); ++number) {
        // getline removes only the line feed. A carriage return left by a CRLF file would become
        // part of the code line and Find would not match it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line.resize(std::min(line.size(), kMaxLineChars));
        // A line that ends before its code line column has no reference in it.
        if (line.size() <= kCodelineAt) {
            if (messages)
                messages->push_back(
                    Printf("MICR reference line %zu is shorter than %zu characters: skipped", number, kCodelineAt + 1));
            continue;
        }
        // Tested before the line is added, so the table stops at exactly kMaxReferences and the
        // rest of the file is not read.
        if (references_.size() == kMaxReferences) break;
        // strtoul stops at the first character that is no digit, so a number field without digits
        // gives 0 and the reference is still kept.
        const auto value = std::strtoul(line.substr(kNumberAt, kNumberDigits).c_str(), nullptr, 10);
        references_.push_back({static_cast<uint32_t>(value), line.substr(kCodelineAt, kCodelineChars)});
    }
    // Equal code lines keep their file order.
    std::stable_sort(references_.begin(), references_.end(),
                     [](const Document& a, const Document& b) { return a.codeline < b.codeline; });
    loaded_ = true;
    return true;
}

// Call it before AddDocument and WriteSummary, which write to the paths set here. The references
// stay as they are.
void CMicrTestRecorder::Start(const std::string& folder) {
    platform::MakeFolders(folder);
    rejected_ = processed_ = misread_ = 0;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The names resolve to the minute. Two starts within one minute share their files: rejects and
    // misreads are then appended, and the summary is replaced.
    const std::string time =
        Printf("%02d.%02d.%d %02d.%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min);
    const auto name = [&](const char* kind) { return platform::JoinPath(folder, time + " " + kind + ".txt"); };
    rejectReport_ = name("Reject");
    misreadReport_ = name("Misread");
    summaryReport_ = name("Summary");
}

const CMicrTestRecorder::Document* CMicrTestRecorder::Find(const std::string& codeline) const {
    // The binary search depends on the order LoadReferences sorted by. Of several equal code lines
    // it finds the one that came first in the file.
    const auto at = std::lower_bound(references_.begin(), references_.end(), codeline,
                                     [](const Document& d, const std::string& text) { return d.codeline < text; });
    return at != references_.end() && at->codeline == codeline ? &*at : nullptr;
}

// Counts equal characters at equal positions, without any shifting: "1234" scores 3 against "1244"
// but 0 against "234".
const CMicrTestRecorder::Document* CMicrTestRecorder::Closest(const std::string& codeline) const {
    const Document* best = nullptr;
    size_t bestSame = 0;
    for (const Document& reference : references_) {
        size_t same = 0;
        for (size_t i = 0; i < codeline.size() && i < reference.codeline.size(); ++i)
            same += codeline[i] == reference.codeline[i];
        // Only a higher score replaces the best one, so a tie keeps the reference that sorts
        // first, and a score of 0 leaves the result null.
        if (same > bestSame) best = &reference, bestSame = same;
    }
    return best;
}

void CMicrTestRecorder::Report(const std::string& path, const Document& document) const {
    // Append mode lets the report grow by one block per document. When the file cannot be opened
    // the block is dropped, but the caller's count stands.
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file) return;
    std::fprintf(file, "Doc%06u - %s\n", document.number, document.codeline.c_str());
    // No reference shares a character position with the line (or none is loaded).
    if (const Document* closest = Closest(document.codeline))
        std::fprintf(file, "Ref%06u - %s\n", closest->number, closest->codeline.c_str());
    else std::fprintf(file, "Ref------ - \n");
    std::fprintf(file, "\n");
    std::fclose(file);
}

// Puts a document in one of three groups: a '?' makes it a reject, which is not looked up; an
// exact match in the references adds only to the processed count; anything else is a misread. An
// empty code line is a misread, since a loaded reference has at least one character.
void CMicrTestRecorder::AddDocument(const Document& document) {
    ++processed_;
    if (!document.codeline.empty() && document.codeline.find('?') != std::string::npos) {
        ++rejected_;
        return Report(rejectReport_, document);
    }
    if (Find(document.codeline)) return;
    ++misread_;
    Report(misreadReport_, document);
}

void CMicrTestRecorder::WriteSummary(bool skip) {
    if (skip) return;
    FILE* file = std::fopen(summaryReport_.c_str(), "w");
    if (!file) return;
    // No document processed: the shares are 0.
    const float total = processed_ ? static_cast<float>(processed_) : 1.0f;
    // With 40 documents and 3 rejects the second line reads "Total Rejects : 3(7.5%)".
    std::fprintf(file, "Total Documents : %d\nTotal Rejects : %d(%.1f%%)\nTotal Misread : %d(%.1f%%)", processed_,
                 rejected_, static_cast<double>(static_cast<float>(rejected_) / total * 100.0f), misread_,
                 static_cast<double>(static_cast<float>(misread_) / total * 100.0f));
    std::fclose(file);
}

// Leaves the counts and report paths alone, so the summary can still be written afterwards.
void CMicrTestRecorder::FreeReferences() {
    references_.clear();
    references_.shrink_to_fit();
}

}  // namespace demo
