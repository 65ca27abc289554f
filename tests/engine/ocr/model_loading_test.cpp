// The engine's loading of the neural reader at the first device start-up, end to end: the real
// engine loaded by a host, the reader and its model folders beside it, a simulated scanner. A
// model folder that is missing, or one with a changed byte, is reported and skipped; the device
// then starts as the registry allows.
#include <gmock/gmock.h>

#include <filesystem>

#include "ModelFolderHost.h"
#include "support/WaitFor.h"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;

class ModelLoading;

struct ModelCase {
    const char* name;
    void (*spoil)(ModelLoading&);
    std::vector<std::string> logged;
    std::vector<std::string> notLogged;
    bool startsWithoutFrontEnd;  // with AllowMissingCorvanOCR 0: both magnetic models loaded
};

class ModelLoading : public ModelFolderHost, public ::testing::WithParamInterface<ModelCase> {
public:
    using ModelFolderHost::ChangeModelByte;
    using ModelFolderHost::ModelRoot;
    using ModelFolderHost::RemoveLibrary;
};

const ModelCase kCases[] = {
    {"AsBuilt",
     [](ModelLoading&) {},
     {"-OCR-[VARNEK]: Starting VarnekLoadThread...", "-OCR-[VARNEK]: Loaded CMC7 font",
      "-OCR-[VARNEK]: Loaded E13B font", "-OCR-[VARNEK]: Loaded OCRB ALPHANUM font",
      "-OCR-[VARNEK]: Loaded OCRB NUM font", "-OCR-[VARNEK]: Unable to find UPERF NUM font model in dir",
      "-OCR-[VARNEK]: Unable to find BEN CHECK font model in dir", "-OCR-[VARNEK]: ...End of VarnekLoadThread(0)"},
     {"Unable to find E13B", "Unable to find CMC7", "Unable to find at least one model!"},
     true},
    {"ModelFolderMissing",
     [](ModelLoading& h) { fs::remove_all(h.ModelRoot()); },
     {"-OCR-[VARNEK]: Unable to find CMC7 font model in dir", "-OCR-[VARNEK]: Unable to find E13B font model in dir",
      "-OCR-[VARNEK]: Unable to find OCRB NUM font model in dir", "-OCR-[VARNEK]: Unable to find at least one model!"},
     {"-OCR-[VARNEK]: Loaded"},
     false},
    {"ChangedByteOfTheE13bNetworkAt200Dpi",
     [](ModelLoading& h) { h.ChangeModelByte("model_e13b/200/w1k.txt"); },
     {"-OCR-[VARNEK]: Unable to find E13B font model in dir", "-OCR-[VARNEK]: Loaded CMC7 font",
      "-OCR-[VARNEK]: Loaded OCRB NUM font"},
     {"-OCR-[VARNEK]: Loaded E13B font", "Unable to find at least one model!"},
     false},
    {"ChangedByteOfTheCmc7NetworkAt300Dpi",
     [](ModelLoading& h) { h.ChangeModelByte("model_cmc7/b3.txt", 5); },
     {"-OCR-[VARNEK]: Unable to find CMC7 font model in dir", "-OCR-[VARNEK]: Loaded E13B font"},
     {"-OCR-[VARNEK]: Loaded CMC7 font"},
     false},
    {"ReaderMissing",
     [](ModelLoading& h) { h.RemoveLibrary("libVarnek.so"); },
     {"-OCR-VARNEK OCR Library loading failed"},
     {"VarnekLoadThread"},
     false},
};

TEST_P(ModelLoading, AreReportedAndTheDeviceStartsAsTheRegistryAllows) {
    GetParam().spoil(*this);
    WriteMachineHive(folders_, {{kEngineKey, {}}, {kEngineKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 0u}}}});
    Attach(123456789);
    Load();
    ASSERT_THAT(StartAndList(1), ::testing::ElementsAre("123456789"));
    const uint32_t first = StartDevice("123456789");
    if (Logged("Starting VarnekLoadThread")) {
        WaitFor([&] { return Logged("...End of VarnekLoadThread"); });
    }
    EXPECT_EQ(first != 0, GetParam().startsWithoutFrontEnd);
    EXPECT_EQ(Logged("CorvanOCR is not available. Engine can't start-up."), !GetParam().startsWithoutFrontEnd);
    if (first) {
        EXPECT_EQ(ShutDownDevice(first), 1);
    } else {
        EXPECT_EQ(ApiError(), 5u);
        for (const std::string& name : ThreadNames()) EXPECT_NE(name.rfind("Qn", 0), 0u) << name << " still runs";
    }

    // Allowed to start without the front end, the device always starts.
    WriteMachineHive(folders_, {{kEngineKey, {}}, {kEngineKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 1u}}}});
    const uint32_t id = StartDevice("123456789");
    EXPECT_NE(id, 0u);
    EXPECT_EQ(ShutDownDevice(id), 1);
    Entry<decltype(&svc001)>("svc001")();

    const std::string root = ModelRoot() + "/";
    for (const std::string& line : GetParam().logged) EXPECT_TRUE(Logged(line)) << line;
    for (const std::string& line : GetParam().notLogged) EXPECT_FALSE(Logged(line)) << line;
    if (Logged("Unable to find E13B")) {
        EXPECT_TRUE(Logged("Unable to find E13B font model in dir " + root));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ModelLoading, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel::test
