// The API test host over the fake engine libraries of tests/api/fakes: a test picks the folder
// of fakes the API loads its engines from, and says what the fakes report.
#pragma once

#include "support/api/ApiHost.h"
#include "FakeEngines.h"

namespace sorvel::test {

class FakeEngineHost : public ApiHost {
protected:
    FakeEngineHost() { FakeEngines::Instance().Reset(); }
    ~FakeEngineHost() override { SrApiUnload(); }

    // The API loads its engines from the fakes' folder `variant`.
    void UseEngines(const std::string& variant, std::vector<RegValue> more = {}) {
        more.push_back({"EngineFolder", SORVEL_FAKE_ENGINES "/" + variant});
        WriteApiSettings(std::move(more));
    }
    static FakeEngines& Fakes() { return FakeEngines::Instance(); }
    // Loads the fakes of `variant`, lists `serials` on the Quirn fake and starts each; their
    // DeviceIDs.
    std::vector<uint32_t> StartQuirnDevices(const std::vector<std::string>& serials,
                                            const std::string& variant = "complete") {
        UseEngines(variant);
        Fakes().SetSerials(EngineTypeQuirn, serials);
        EXPECT_EQ(SrApiLoad(), 1);
        ListDevices(serials.size());
        std::vector<uint32_t> ids;
        for (const std::string& serial : serials) ids.push_back(StartDevice(serial, EngineTypeQuirn, nullptr));
        return ids;
    }
};

}  // namespace sorvel::test
