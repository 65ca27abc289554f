// The service-manager stand-in: a service is not installed until it first registers, runs
// while its registration lives, and one registration at a time holds it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/service_manager.h"
#include "support/TestFolders.h"

namespace {

using platform::QueryServiceState;
using platform::ServiceRegistration;
using platform::ServiceState;

TEST(ServiceManager, AServiceRunsWhileItsRegistrationLives) {
    sorvel::test::TestFolders folders;
    EXPECT_EQ(QueryServiceState("CorvanUDS"), ServiceState::NotInstalled);
    auto running = std::make_unique<ServiceRegistration>("CorvanUDS");
    ASSERT_TRUE(running->Registered());
    EXPECT_EQ(QueryServiceState("CorvanUDS"), ServiceState::Running);
    EXPECT_FALSE(ServiceRegistration("CorvanUDS").Registered()) << "it runs once";
    EXPECT_EQ(QueryServiceState("OtherService"), ServiceState::NotInstalled);
    running.reset();
    EXPECT_EQ(QueryServiceState("CorvanUDS"), ServiceState::Stopped);
    EXPECT_EQ(QueryServiceState("../CorvanUDS"), ServiceState::NotInstalled) << "names never lead out of the folder";
    EXPECT_FALSE(ServiceRegistration("a/b").Registered());
}

}  // namespace
