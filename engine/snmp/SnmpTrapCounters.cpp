// A device's trap counters and their summary (device build): the counters grow with the
// traps and the image-quality checks, and the summary check turns them into summary traps
// once a summary period has passed, then they restart from zero.
#include <array>
#include <cstdio>
#include <string>

#include "common/EventLogger.h"
#include "platform/clock.h"
#include "snmp/Snmp.h"

namespace {

constexpr DWORD kGraceDelayMs = 500;
constexpr DWORD kGraceDelayAfterOcrMs = 600;
constexpr DWORD kGracePerIqaTrapMs = 100;
constexpr int32_t kStartingUp = 3;
constexpr uint32_t kFrontSide = 1;
constexpr uint32_t kRearSide = 2;

bool AnyOf(const SnmpTrapCounters& c, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i <= last; ++i)
        if (c.value[i]) return true;
    return false;
}

// Takes what a summary reported off the counters: events counted since it read them stay for
// the next summary.
void Subtract(SnmpTrapCounters& counters, const SnmpTrapCounters& reported, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i <= last; ++i) counters.value[i] -= reported.value[i];
}

}  // namespace

int CSnmp::UpdateTrapCounters(SnmpDevice* device, int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= SnmpTrapCounters::kCount) {
        LOG_LINE(0, LOG_ERROR, "--UpdateTrapCounters(), Wrong trap counter index (%d)", index);
        return 0;
    }
    if (!device) return 1;
    std::lock_guard<std::mutex> lock(countersMutex_);
    SnmpTrapCounters& counters = device->SnmpCounters();
    ++counters.value[index];
    counters.changed = true;
    return 1;
}

int CSnmp::ResetTrapCounters(SnmpDevice* device, int32_t index) {
    if (!device) return 0;
    uint32_t first = 0, last = 0;
    switch (index) {
        case -1: first = 0, last = SnmpTrapCounters::kCount - 1; break;
        case -2: first = kCounterDocumentsRead, last = kCounterFeedErrors; break;
        case -3: first = kCounterOcrRead, last = kCounterOcrRejected; break;
        default:
            if (index < 0 || static_cast<uint32_t>(index) >= SnmpTrapCounters::kCount) {
                LOG_LINE(0, LOG_ERROR, "--ResetTrapCounters(), Wrong trap counter index (%d)", index);
                return 0;
            }
            first = last = static_cast<uint32_t>(index);
    }
    std::lock_guard<std::mutex> lock(countersMutex_);
    SnmpTrapCounters& counters = device->SnmpCounters();
    for (uint32_t i = first; i <= last; ++i) counters.value[i] = 0;
    if (index == -1) counters.changed = false;
    return 1;
}

void CSnmp::ReportTrapCounters(SnmpDevice* device) {
    if (!device || !Verbose()) return;
    SnmpTrapCounters c;
    {
        std::lock_guard<std::mutex> lock(countersMutex_);
        c = device->SnmpCounters();
    }
    std::string tests;
    for (uint32_t p = 0; p < 15; ++p) {
        const uint32_t t = kSnmpIqaTests[p];
        char line[160];
        std::snprintf(line, sizeof line,
                      "IQA#%02uFront %4u      IQA#%02uFKO     %4u      IQA#%02uRear        %4u      IQA#%02uRKO %4u", t,
                      c.value[kCounterIqaFrontRuns + p], t, c.value[kCounterIqaFrontFailures + p], t,
                      c.value[kCounterIqaRearRuns + p], t, c.value[kCounterIqaRearFailures + p]);
        if (p) tests += "\n";
        tests += line;
    }
    const auto& v = c.value;
    LOG_LINE(device->SnmpSerialNumber(), LOG_MESS,
             "ReportTrapCounters():\nDoc Read    %4u      Doc Completed %4u\nMicr Read   %4u      Micr Rejects  %4u\n"
             "Jams        %4u\nErr Image   %4u      Err DFD       %4u      Err Feed          %4u\n"
             "OCR All     %4u      OCR Rejects   %4u      OCR Total Rejects %4u\n%s",
             v[0], v[4], v[1], v[2], v[3], v[5], v[6], v[7], v[68], v[69], v[70], tests.c_str());
}

int CSnmp::SnmpCheckSummaryTrap(SnmpDevice* device, uint32_t engineType, int32_t* error, int force) {
    if (!device) return 0;
    const uint64_t now = GetTickCount64();
    const SnmpDeviceStates states = device->SnmpStates();
    const uint64_t period = uint64_t{summaryPeriod_} * 1000;
    uint64_t elapsed;
    bool changed;
    {
        std::lock_guard<std::mutex> lock(countersMutex_);
        elapsed = now - device->SnmpCounters().lastSummaryTick;
        changed = device->SnmpCounters().changed;
    }
    if (Verbose())
        LOG_LINE(device->SnmpSerialNumber(), LOG_CALL,
                 "--SnmpCheckSummaryTrap(State:%d->%d, tickdiff:%u, period:%u, data:%u, force:%u)", states.previous,
                 states.current, static_cast<unsigned>(elapsed), static_cast<unsigned>(period), changed ? 1u : 0u,
                 force ? 1u : 0u);
    if (period == 0 || !changed || (elapsed < period && !force)) return 0;

    DWORD grace = kGraceDelayMs;
    std::array<uint32_t, 15> historical{};
    int result = device->SnmpReadHistoricalSet(historical) ? 1 : 0;
    const int table = SnmpSendHistoricalDataTable(device, engineType, historical, error);
    const int trap = SnmpSendHistoricalDataTrap(device, engineType, historical, error);
    result = result && table && trap;
    ReportTrapCounters(device);

    SnmpTrapCounters snapshot;
    {
        std::lock_guard<std::mutex> lock(countersMutex_);
        snapshot = device->SnmpCounters();
    }
    bool operationsSent = false, codelinesSent = false;
    if (AnyOf(snapshot, kCounterDocumentsRead, kCounterFeedErrors)) {
        operationsSent = SnmpSendSummaryOpDataTrap(device, engineType, snapshot.value.data(), error) != 0;
        if (!operationsSent) result = 0;
    }
    if (AnyOf(snapshot, kCounterOcrRead, kCounterOcrRejected)) {
        codelinesSent =
            SnmpSendSummaryOcrCodelineDataTrap(device, engineType, snapshot.value.data() + kCounterOcrRead, error) != 0;
        if (codelinesSent) grace = kGraceDelayAfterOcrMs;
        else result = 0;
    }

    // From here to the end the counters stay as they are: increments of other threads wait.
    std::lock_guard<std::mutex> lock(countersMutex_);
    SnmpTrapCounters& counters = device->SnmpCounters();
    if (operationsSent) Subtract(counters, snapshot, kCounterDocumentsRead, kCounterFeedErrors);
    if (codelinesSent) Subtract(counters, snapshot, kCounterOcrRead, kCounterOcrRejected);
    for (const auto& side : {std::array<uint32_t, 3>{kCounterIqaFrontRuns, kCounterIqaFrontFailures, kFrontSide},
                             std::array<uint32_t, 3>{kCounterIqaRearRuns, kCounterIqaRearFailures, kRearSide}}) {
        for (uint32_t p = 0; p < 15; ++p) {
            uint32_t& runs = counters.value[side[0] + p];
            uint32_t& failures = counters.value[side[1] + p];
            if (!runs) continue;
            // The trap counts nothing, so it may go while the counters mutex is held.
            if (SnmpSendIqaTestTrap(device, engineType, kSnmpIqaTests[p], runs, failures, side[2], nullptr, error)) {
                grace += kGracePerIqaTrapMs;
                runs = failures = 0;
            } else {
                result = 0;
            }
        }
    }
    if (result) {
        // Only what was counted since the counters were read is left.
        counters.lastSummaryTick = now;
        counters.changed = AnyOf(counters, 0, SnmpTrapCounters::kCount - 1);
        if (device->SnmpStates().current == kStartingUp) {
            LOG_LINE(device->SnmpSerialNumber(), LOG_MESS, "--SnmpCheckSummaryTrap(), Waiting for grace delay of %u ms",
                     static_cast<unsigned>(grace));
            Sleep(grace);
        }
    }
    return result;
}
