// The feeding host over the API library.
#include "support/api/ApiFeedingHost.h"

#include <algorithm>

#include "support/engine/FedDocuments.h"

namespace sorvel::test {

void ApiFeedingHost::TearDown() {
    if (device_.Id()) ShutDown(device_.Id());
    device_.SetId(0);
}

void ApiFeedingHost::UseEngine(const char*, int engineType, const std::string& engineKey) {
    engineType_ = engineType;
    engineKey_ = engineKey;
}

void ApiFeedingHost::Run(const std::string& deck, const FeedingRun& run, const sim::ScannerDescription& description) {
    // The host's settings are the Quirn engine's until the run says more or another engine serves.
    if (run.HasEngineSettings() || engineKey_ != kEngineKey) {
        std::vector<RegKey> keys{{engineKey_, {}}, WithoutRecognition(engineKey_)};
        for (RegKey& key : run.EngineSettings(engineKey_)) keys.push_back(std::move(key));
        WriteApiSettings({}, keys);
    }
    Plug(kSerial, deck, description);
    if (HasFatalFailure()) return;
    ListDevices(1);
    ASSERT_TRUE(Start(device_, kSerial, engineType_)) << "API error " << TakeApiError();
    Feed(device_, run);
}

std::map<uint32_t, std::vector<WPARAM>> ApiFeedingHost::ByDocument() const {
    return FedByDocument(device_.Events().Events());
}

std::vector<uint32_t> ApiFeedingHost::Exceptions() const { return ExceptionCodes(device_.Events().Events()); }

size_t ApiFeedingHost::Completed() const { return CompletedDocuments(device_.Events().Events()); }

void ApiFeedingHost::ExpectEveryDocumentEndsOnce() {
    ExpectEveryFedDocumentEndsOnce([this] { return device_.Events().Events(); });
}

size_t ApiFeedingHost::ExpectEveryTakenDocumentHeard() {
    return sorvel::test::ExpectEveryTakenDocumentHeard(Scanner(), [this] { return device_.Events().Events(); });
}

size_t ApiFeedingHost::LeftInFeeder() const { return LeftInFeeders(Scanner()); }

bool ApiFeedingHost::EveryDocumentEnded() const { return EveryFedDocumentEnded(device_.Events().Events()); }

bool ApiFeedingHost::FedAllItCan() const { return sorvel::test::FedAllItCan(Scanner()); }

std::shared_ptr<sim::ScannerModel> ApiFeedingHost::Scanner() const {
    return sim::Simulator::Instance().FindSerial(kSerial);
}

bool ApiFeedingHost::WaitForAnnouncement(uint32_t id) {
    return WaitFor([&] {
        const auto events = device_.Events().Events();
        return std::count(events.begin(), events.end(), HostEvent{DeviceEventNewDocument, id}) > 0;
    });
}

bool ApiFeedingHost::WaitUntilOnLine(DWORD limitMs) {
    return WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }, limitMs);
}

bool ApiFeedingHost::WaitUntilReady() {
    return WaitFor([&] {
        const uint32_t state = State(device_.Id());
        return state == DeviceStateOnLine || state == DeviceStateChangeParameters;
    });
}

bool ApiFeedingHost::WaitUntilNotFeeding() {
    return WaitFor([&] { return State(device_.Id()) != DeviceStateFeeding; });
}

}  // namespace sorvel::test
