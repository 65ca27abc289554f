// The device page fixture.
#include "PageFixture.h"

#include "model/DemoPageFactory.h"

namespace sorvel::test {

Record::Record(uint32_t documentId, size_t entries, uint32_t side) : buffers_(entries), table_(entries) {
    record_.documentId = documentId;
    record_.table = table_.data();
    record_.side = side;
}

void Record::Set(size_t entry, std::vector<uint8_t> bytes) {
    buffers_.at(entry) = std::move(bytes);
    table_[entry] = {buffers_[entry].data(), static_cast<uint32_t>(buffers_[entry].size())};
}

PageFixture::PageFixture() = default;

void PageFixture::Connect(std::map<uint32_t, uint32_t> features, int engineType, const std::string& serial) {
    api.features = {{0, 7}, {34, 2}};
    for (const auto& [feature, value] : features) api.features[feature] = value;
    page = demo::CreateDemoPage(api, engineType, serial, options);
    page->SetSheet(&observer);
    page->SetDeviceId(1);
    Send(DeviceEventConnected, DeviceEventConnectedValue);
}

void PageFixture::Arrive(uint32_t documentId, const std::string& codeline) {
    api.codelineText = codeline;
    Send(DeviceEventNewDocument, documentId);
    Send(DeviceEventMicrAvailable, documentId);
    Send(DeviceEventSetItemOutput, documentId);
}

bool PageFixture::Logged(const std::string& text) const {
    for (const std::string& line : page->Messages())
        if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
    return false;
}

}  // namespace sorvel::test
