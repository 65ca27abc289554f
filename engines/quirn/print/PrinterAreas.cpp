// Multi-area print jobs.
#include "quirn/print/PrinterAreas.h"

#include "print/InkjetDownload.h"

namespace print {

AreaPlan PrepareAreas(PrintAreas& areas, bool pirella, uint32_t firmware) {
    AreaPlan plan;
    int firstTrailing = -1;
    bool leadingFound = false;
    for (int i = 0; i < kPrintAreas; ++i) {
        CPrintingData& area = areas[i];
        if (!area.enabled) continue;
        const bool lowerHalf = i == 3 && areas[2].enabled;
        area.linesCode = lowerHalf ? 2 : 0;
        area.topRow = lowerHalf ? 50 : 0;
        ++plan.enabledCount;
        area.firstArea = false;
        if (area.trailingEdge) {
            if (firstTrailing < 0) firstTrailing = i;
        } else if (!leadingFound) {
            leadingFound = true;
            plan.firstIndex = static_cast<uint8_t>(i);
            if (!pirella) area.firstArea = true;
        }
    }
    if (!leadingFound && firstTrailing >= 0) {
        plan.firstIndex = static_cast<uint8_t>(firstTrailing);
        if (plan.enabledCount == 1) {
            if (firmware < kFirmwareAreaSequence) areas[firstTrailing].firstArea = true;
            plan.singleTrailing = true;
        }
    }
    return plan;
}

std::array<uint32_t, kPrintAreas> AreaJobFlags(const PrintAreas& areas, const AreaPlan& plan, bool pirella,
                                               uint32_t firmware) {
    std::array<uint32_t, kPrintAreas> flags{};
    for (int i = 0; i < kPrintAreas; ++i) {
        if (!areas[i].enabled) continue;
        int next = i;
        for (int step = 1; step <= kPrintAreas; ++step) {
            const int candidate = (i + step) % kPrintAreas;
            if (areas[candidate].enabled) {
                next = candidate;
                break;
            }
        }
        uint32_t f = static_cast<uint32_t>(4 - next);
        if (areas[i].firstArea) f |= kJobFirstArea;
        if (areas[i].trailingEdge) f |= kJobTrailingEdge;
        if (i == plan.firstIndex) {
            if (firmware >= kFirmwareAreaSequence) {
                f |= kJobSequenceStart;
            } else if (plan.enabledCount == 1) {
                f = 0;
            } else if (!pirella) {
                f |= kJobSequenceStart;
            }
        }
        flags[i] = f;
    }
    return flags;
}

std::optional<std::vector<PrintJob>> FormatAreaJobs(const PrintAreas& areas, const AreaPlan& plan, uint32_t logTag,
                                                    uint8_t rotation, bool pirella, uint32_t documentId,
                                                    uint32_t firmware) {
    const std::array<uint32_t, kPrintAreas> flags = AreaJobFlags(areas, plan, pirella, firmware);
    std::array<std::optional<PrintJob>, kPrintAreas> built;
    for (int i = 0; i < kPrintAreas; ++i) {
        if (!areas[i].enabled) continue;
        PrintJob job;
        if (!areas[i].FormatArea(logTag, rotation, job)) return std::nullopt;
        job.flags = flags[i];
        job.documentId = pirella ? documentId : 0;
        built[i] = std::move(job);
    }
    std::vector<PrintJob> jobs;
    for (int k = 0; k < kPrintAreas; ++k) {
        std::optional<PrintJob>& job = built[(plan.firstIndex + k) % kPrintAreas];
        if (job && !job->buffer.empty()) jobs.push_back(std::move(*job));
    }
    return jobs;
}

}  // namespace print
