// The compliance suite over the engine's own entries, loaded as a host loads the library.
#include "ComplianceSuite.h"
#include "support/engine/FeedingHost.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "quirn/entry/DeviceOperationEntries.h"

namespace sorvel::test {
namespace {

// The feeding host with the suite's calls made through the engine's entries.
class DirectFeeding : public FeedingHost {
protected:
    void UseEngine(const char* library, int, const std::string&) { enginePath_ = library; }
    int StopFeeding() { return Entry<decltype(&devfunc035)>("devfunc035")(id_); }
    int ReadFullPocketStatus(uint32_t* full) { return Entry<decltype(&devfunc102)>("devfunc102")(id_, full); }
    bool WaitForAnnouncement(uint32_t id) { return WaitForHostEvent({kHostNewDocument, id}); }
    bool WaitUntilOnLine(DWORD limitMs = 60000) { return WaitForState(kDeviceStateOnLine, limitMs); }
    bool Feeding() const { return State() == kDeviceStateFeeding; }
    bool WaitUntilNotFeeding() {
        return WaitFor([&] { return State() != kDeviceStateFeeding; });
    }
    void LeaveLogOff() { Entry<decltype(&devfunc090)>("devfunc090")(nullptr); }
    bool WaitUntilReady() {
        return WaitFor([&] { return State() == kDeviceStateOnLine || State() == kDeviceStateChangeParameters; });
    }
    int GoOnLine() { return State() == kDeviceStateOnLine ? 1 : Entry<decltype(&devfunc031)>("devfunc031")(id_); }
    int FreeTrack() { return Entry<decltype(&devfunc036)>("devfunc036")(id_, 1); }
    int StartFeeding() { return Entry<decltype(&devfunc034)>("devfunc034")(id_); }
    void Replug(const sim::ScannerDescription& description) { Plug(description); }
};

class Compliance : public ComplianceOver<DirectFeeding> {};

TEST_P(Compliance, EveryFedDocumentEndsInExactlyOneTerminalEvent) { FeedRow(); }

INSTANTIATE_TEST_SUITE_P(Families, Compliance, ::testing::ValuesIn(Rows(false)), RowName);

}  // namespace
}  // namespace sorvel::test
