// The simulated USB bus.
#include "sim/Simulator.h"

#include <cstdio>
#include <sstream>

#include "platform/debug_output.h"
#include "platform/folders.h"

namespace sim {

namespace {

constexpr ScannerDescription kDescriptions[] = {kQuirnScanner};

}  // namespace

const ScannerDescription* FindScannerDescription(const char* family) {
    for (const ScannerDescription& d : kDescriptions)
        if (std::string(d.family) == family) return &d;
    return nullptr;
}

Simulator& Simulator::Instance() {
    static Simulator* simulator = [] {
        auto* s = new Simulator;  // never destroyed: the kit's threads may call it at exit
        std::string error;
        const std::string setting = platform::EnvOr("SORVEL_SIM_SCANNERS", "");
        if (!setting.empty() && !s->AttachFromSetting(setting, &error))
            OutputDebugString(("SORVEL_SIM_SCANNERS: " + error + "\n").c_str());
        return s;
    }();
    return *simulator;
}

bool Simulator::AttachFromSetting(const std::string& setting, std::string* error) {
    std::istringstream entries(setting);
    for (std::string entry; std::getline(entries, entry, ',');) {
        const size_t colon = entry.find(':');
        const std::string family = entry.substr(0, colon);
        const std::string serial = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
        const ScannerDescription* description = FindScannerDescription(family.c_str());
        const bool numeric = !serial.empty() && serial.size() <= 9 && serial.find_first_not_of("0123456789") == std::string::npos;
        if (!description || !numeric) {
            if (error) *error = "bad entry \"" + entry + "\"";
            return false;
        }
        Attach(*description, static_cast<uint32_t>(std::stoul(serial)));
    }
    return true;
}

uint64_t Simulator::Attach(const ScannerDescription& description, uint32_t serialNumber) {
    return Plug(description, serialNumber, nullptr);
}

uint64_t Simulator::Plug(const ScannerDescription& description, uint32_t serialNumber, const ScannerState* before) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t id = nextId_++;
    auto scanner = std::make_shared<ScannerModel>(id, description, serialNumber);
    if (before) scanner->CarryOverReboot(*before);
    scanner->SetUnplugHandler([this, id] { Detach(id); });
    scanner->SetRebootHandler([this, id] { Reboot(id); });
    scanners_[id] = scanner;
    for (auto& [token, l] : listeners_) l.fn(l.context, id, 1);
    return id;
}

void Simulator::Reboot(uint64_t id) {
    const std::shared_ptr<ScannerModel> scanner = Find(id);
    if (!scanner) return;
    const ScannerState before = scanner->Inspect([](ScannerState& s) { return s; });
    if (Detach(id)) Plug(scanner->Description(), scanner->SerialNumber(), &before);
}

std::shared_ptr<ScannerModel> Simulator::FindSerial(uint32_t serialNumber) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, scanner] : scanners_)
        if (scanner->SerialNumber() == serialNumber) return scanner;
    return nullptr;
}

bool Simulator::Detach(uint64_t id) {
    std::shared_ptr<ScannerModel> scanner;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = scanners_.find(id);
        if (it == scanners_.end()) return false;
        scanner = it->second;
        scanners_.erase(it);
        for (auto& [token, l] : listeners_) l.fn(l.context, id, 0);
    }
    scanner->MarkDetached();
    return true;
}

void Simulator::DetachAll() {
    for (const auto& scanner : Attached()) Detach(scanner->Id());
}

std::shared_ptr<ScannerModel> Simulator::Find(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scanners_.find(id);
    return it == scanners_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<ScannerModel>> Simulator::Attached() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<ScannerModel>> list;
    for (auto& [id, scanner] : scanners_) list.push_back(scanner);
    return list;
}

uint64_t Simulator::Subscribe(SimUsbHotplugFn fn, void* context) {
    if (!fn) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t token = nextToken_++;
    listeners_[token] = {fn, context};
    for (auto& [id, scanner] : scanners_) fn(context, id, 1);
    return token;
}

void Simulator::Unsubscribe(uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.erase(token);
}

}  // namespace sim
