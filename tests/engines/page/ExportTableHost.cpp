#include "ExportTableHost.h"

#include <gtest/gtest.h>

#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

OneDeviceApp* theApp = nullptr;

}  // namespace

OneDeviceApp::OneDeviceApp() { theApp = this; }
OneDeviceApp::~OneDeviceApp() { theApp = nullptr; }

void RunExportCases(std::span<const ExportCase> cases) {
    TestFolders folders;
    OneDeviceApp app;
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.call);
        app.device.state = c.state;
        app.SetApiError(kBefore);
        EXPECT_EQ(c.run(), 0);
        EXPECT_EQ(app.GetApiError(), c.apiError);
    }
}

}  // namespace sorvel::test

IEntryApplication* TheEntryApplication() { return sorvel::test::theApp; }
