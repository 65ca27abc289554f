// The engine binders: which libraries load, which entries they must have, what the API hands
// them at load and at unload.
#include <gmock/gmock.h>

#include "FakeEngineHost.h"
#include <unistd.h>

#include "platform/sync.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;

class Binders : public FakeEngineHost {};

TEST_F(Binders, CompleteEnginesLoadAndGetTheHostsCallbackAndTheirStartUpWait) {
    UseEngines("complete");
    ASSERT_EQ(SrApiLoad(), 1);
    EXPECT_TRUE(Fakes().IsLoaded(EngineTypeQuirn));
    EXPECT_TRUE(Fakes().IsLoaded(EngineTypeLorix));
    for (int type : {EngineTypeLorix, EngineTypeQuirn}) {
        std::vector<std::string> order;
        for (const auto& call : Fakes().Calls())
            if (call.engineType == type) order.push_back(call.entry);
        EXPECT_THAT(order, ElementsAre("devfunc090", "svc000")) << type;
    }
    // The engines that are not here are skipped; those of other makers only with a warning.
    EXPECT_EQ(Logged("ERROR  : libHvEngine.so not loaded (Err = 2)"), 1u);
    EXPECT_EQ(Logged("WARN   : libPbEngine.so not loaded (Err = 2)"), 1u);
    EXPECT_EQ(Logged("SRAPI: Device engine(s) loaded"), 1u);
    // A second load only says so.
    ClearLog();
    EXPECT_EQ(SrApiLoad(), 1);
    EXPECT_EQ(Logged("SRAPI: Already Loaded"), 1u);
    EXPECT_EQ(Fakes().CallsOf("svc000").size(), 2u);
}

TEST_F(Binders, AnEngineWithoutARequiredEntryIsFreedAgainAndTheOthersStillLoad) {
    UseEngines("required_missing");
    ASSERT_EQ(SrApiLoad(), 1);
    EXPECT_EQ(Logged("libQnEngine.so not loaded (Missing interface function)"), 1u);
    EXPECT_EQ(Logged("devfunc071 (_Z10devfunc071PA11_cjPj) missing"), 1u);
    EXPECT_FALSE(Fakes().IsLoaded(EngineTypeQuirn)) << "freed again";
    EXPECT_TRUE(Fakes().IsLoaded(EngineTypeLorix));
}

TEST_F(Binders, WhatIsRequiredDependsOnTheEnginesFamily) {
    // f1 is required of the Lorix engine only.
    UseEngines("column");
    ASSERT_EQ(SrApiLoad(), 1);
    EXPECT_TRUE(Fakes().IsLoaded(EngineTypeQuirn));
    EXPECT_FALSE(Fakes().IsLoaded(EngineTypeLorix));
    EXPECT_EQ(Logged("libLxEngine.so not loaded (Missing interface function)"), 1u);
}

TEST_F(Binders, WithoutAnUsableEngineTheApiDoesNotLoadAndEachLoadingCallTriesAgain) {
    UseEngines("unusable");
    EXPECT_EQ(SrApiLoad(), 0);
    EXPECT_EQ(Logged("SRAPI: Device engine(s) not loaded"), 1u);
    EXPECT_EQ(SrApiWaitForInit(), static_cast<uint32_t>(ApiErrorInternal));
    EXPECT_EQ(Logged("SRAPI: Device engine(s) not loaded"), 2u);
    _DeviceListStruct list[4];
    uint32_t count = 0;
    EXPECT_EQ(SrApiGetDeviceList(list, 4, &count), static_cast<uint32_t>(ApiErrorInternal));
    EXPECT_EQ(StartUp(nullptr, kEventMessage), 0u);
    EXPECT_EQ(SrApiGetError(), static_cast<uint32_t>(ApiErrorInternal));
    EXPECT_EQ(Logged("Multiple instance(s) detected"), 0u) << "nobody else holds the engine";
}

TEST_F(Binders, AnEngineHeldByAnotherInstanceIsRefused) {
    UseEngines("complete");
    // Another process of the user holds both engines (a named mutex is shared between them).
    HANDLE quirn = CreateMutex(nullptr, FALSE, "__QnDll_OneInstanceTest__");
    HANDLE lorix = CreateMutex(nullptr, FALSE, "__KvxDll_OneInstanceTest__");
    EXPECT_EQ(SrApiLoad(), 0);
    EXPECT_EQ(Logged("Multiple instance(s) detected"), 1u);
    CloseHandle(quirn);
    CloseHandle(lorix);
    EXPECT_EQ(SrApiLoad(), 1);
}

TEST_F(Binders, UnloadingCleansEachEngineUpThroughItsOwnEntriesAndFreesIt) {
    UseEngines("complete");
    ASSERT_EQ(SrApiLoad(), 1);
    Fakes().ClearCalls();
    EXPECT_EQ(SrApiUnload(), 1);
    // The Quirn engine's clean-up takes the exit flag (0: not the library's detach).
    ASSERT_EQ(Fakes().CallsOf("svc002").size(), 1u);
    EXPECT_THAT(Fakes().CallsOf("svc002")[0].words, ElementsAre(0u));
    EXPECT_EQ(Fakes().CallsOf("svc001").size(), 1u) << "the Lorix engine's";
    const auto callbacks = Fakes().CallsOf("devfunc090");
    ASSERT_EQ(callbacks.size(), 2u);
    for (const auto& call : callbacks) EXPECT_THAT(call.words, ElementsAre(0u)) << "the host's callback taken back";
    EXPECT_FALSE(Fakes().IsLoaded(EngineTypeQuirn));
    EXPECT_FALSE(Fakes().IsLoaded(EngineTypeLorix));
    ClearLog();
    EXPECT_EQ(SrApiUnload(), 1);
    EXPECT_EQ(Logged("SRAPI: Already Unloaded"), 1u);
}

TEST_F(Binders, ALogCallbackSetLaterReachesTheLoadedEnginesAndNullTakesItBack) {
    UseEngines("complete");
    ASSERT_EQ(SrApiLoad(), 1);
    Fakes().ClearCalls();
    ASSERT_EQ(SrApiSetLogCallback(nullptr), 1);
    ASSERT_EQ(Fakes().CallsOf("devfunc090").size(), 2u);
    EXPECT_EQ(Logged("SrApiSetLogCallback((nil))"), 1u) << "the old callback sees its removal";
    const size_t lines = Log().size();
    SrApiLoad();
    EXPECT_EQ(Log().size(), lines) << "removed";
}

TEST_F(Binders, AMissingOptionalEntryAnswersApiError2OnPublicExportsAndNothingOnMostServiceOnes) {
    UseEngines("optional_missing");
    Fakes().SetSerials(EngineTypeQuirn, {"OPT1"});
    ASSERT_EQ(SrApiLoad(), 1);
    ListDevices(1);
    const uint32_t id = StartDevice("OPT1", EngineTypeQuirn, nullptr);
    ASSERT_EQ(id, 1u);
    unsigned char status[16];
    ClearLog();
    EXPECT_EQ(GetDeviceStatus(id, status), 0);
    EXPECT_EQ(TakeApiError(), static_cast<uint32_t>(ApiErrorNotSupported));
    EXPECT_EQ(Logged("SRAPI: Function not available: GetDeviceStatus"), 1u);
    EXPECT_EQ(f104(id), 0);
    EXPECT_EQ(TakeApiError(), static_cast<uint32_t>(ApiErrorNone));
    EXPECT_EQ(Logged("f104"), 0u);
    uint32_t outcome = 0;
    EXPECT_EQ(f127(id, 1, 2, 3, &outcome), 0);
    EXPECT_EQ(TakeApiError(), static_cast<uint32_t>(ApiErrorNotSupported));
    EXPECT_EQ(Logged("SRAPI: Function not available: f127"), 1u);
    // What is there is reached.
    uint32_t state = 0;
    EXPECT_EQ(GetDeviceState(id, &state), 1);
    EXPECT_EQ(state, static_cast<uint32_t>(DeviceStateOnLine));
}

TEST_F(Binders, EnginesComeByFullPathFromTheApisOwnFolderUnlessAnAbsoluteFolderIsSet) {
    // A folder named relatively is not taken, wherever the host runs: the engines beside the
    // API library are (the real Quirn engine here), never the fakes below the current folder.
    ASSERT_EQ(chdir(SORVEL_FAKE_ENGINES), 0);
    WriteApiSettings({{"EngineFolder", "complete"}});
    ASSERT_EQ(SrApiLoad(), 1);
    EXPECT_FALSE(Fakes().IsLoaded(EngineTypeQuirn));
    EXPECT_EQ(Logged("libQnEngine.so loaded"), 1u);
    EXPECT_EQ(Logged("libPbEngine.so not loaded"), 1u) << "no Pemba engine beside the API library";
}

TEST_F(Binders, VersionTexts) {
    char text[100];
    ASSERT_EQ(SrApiGetVersion(text, 10), 0u);
    EXPECT_STREQ(text, "Sorvel AP");
    EXPECT_EQ(SrApiGetVersion(nullptr, 10), static_cast<uint32_t>(ApiErrorInvalidParameter));
    EXPECT_EQ(SrApiGetVersion(text, 0), static_cast<uint32_t>(ApiErrorInvalidParameter));
    ASSERT_EQ(SrApiGetVersion(text, sizeof text), 0u);
    EXPECT_EQ(std::string(text), "Sorvel API Ver. " SORVEL_PROJECT_VERSION);
    // The USB kit's, beside the API library.
    ASSERT_EQ(GetDriverRelease(text, sizeof text), 1);
    EXPECT_EQ(std::string(text), "Sorvel USB Driver Ver. " SORVEL_PROJECT_VERSION);
}

}  // namespace
}  // namespace sorvel::test
