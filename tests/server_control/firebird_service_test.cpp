// Stops and starts the real Firebird server through the service functions.
// Runs alone: other tests need the server.

#include "core/service/service.h"
#include "core/service/systemservices.h"

#include <gtest/gtest.h>

using namespace service;

TEST(FirebirdService, StopAndStartTheRealServer) {
    SystemServiceManager scm;
    Status status;
    // Each query opens its own handles and closes them again, the service before its manager, so
    // none stays open across a stop or a start.
    auto query = [&] {
        Handle m = scm.OpenSCManager("");
        Handle s = scm.OpenService(m, "InterBaseGuardian", QueryStatusAccess);
        EXPECT_TRUE(s);
        scm.QueryStatus(s, status);
        scm.CloseServiceHandle(s);
        scm.CloseServiceHandle(m);
        return status.currentState;
    };
    // ASSERT ends the test here, because stopping a server that is not running would prove
    // nothing.
    ASSERT_EQ(query(), Running) << "the server must be running before this test";

    EXPECT_TRUE(ServiceStop("", "InterBaseGuardian"));
    EXPECT_EQ(query(), Stopped);
    EXPECT_FALSE(ServiceStop("", "InterBaseGuardian")) << "stopping a stopped service fails at once";

    EXPECT_TRUE(ServiceStart("", "InterBaseGuardian"));
    EXPECT_EQ(query(), Running) << "running means accepting connections";
    EXPECT_FALSE(ServiceStart("", "InterBaseGuardian")) << "starting a running service fails at once";

    // An unknown service and a machine name other than the empty one must each give false.
    EXPECT_FALSE(ServiceStart("", "NoSuchService"));
    EXPECT_FALSE(ServiceStart("otherhost", "InterBaseGuardian"));
}
