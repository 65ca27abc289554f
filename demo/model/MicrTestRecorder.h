// The MICR test recorder ("/micrtest"): compares each document's magnetic code line with the
// code lines of a known test deck (the reference file) and writes the rejects, the misreads
// (each with its closest reference) and a summary into report files.
//
// Reference file: one reference a line; characters 3 to 8 are its number, characters from 12
// on its code line (the shape of the reports' "Ref" lines).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

class CMicrTestRecorder {
public:
    static constexpr size_t kMaxReferences = 7000;
    static constexpr size_t kCodelineChars = 99;

    struct Document {
        uint32_t number;
        std::string codeline;
    };

    // Reads and sorts the references; false when the file cannot be opened (the table stays
    // empty). Lines too short to hold a code line are skipped, each with a line in `messages`.
    bool LoadReferences(const std::string& path, std::vector<std::string>* messages = nullptr);
    // Creates the folder, clears the counts and names the three reports after the UTC time.
    void Start(const std::string& folder);
    void AddDocument(const Document& document);
    void WriteSummary(bool skip);
    void FreeReferences();

    bool Loaded() const { return loaded_; }
    int Processed() const { return processed_; }
    int Rejected() const { return rejected_; }
    int Misread() const { return misread_; }
    const std::string& RejectReport() const { return rejectReport_; }
    const std::string& MisreadReport() const { return misreadReport_; }
    const std::string& SummaryReport() const { return summaryReport_; }

private:
    const Document* Find(const std::string& codeline) const;
    const Document* Closest(const std::string& codeline) const;
    void Report(const std::string& path, const Document& document) const;

    std::vector<Document> references_;  // sorted by code line, byte by byte
    int rejected_ = 0;
    int processed_ = 0;
    bool loaded_ = false;
    int misread_ = 0;
    std::string rejectReport_, misreadReport_, summaryReport_;
};

}  // namespace demo
