// The start and stop wait loop against scripted service states.

#include "ScriptedServiceManager.h"
#include "core/service/service.h"
#include "core/service/systemservices.h"

#include <gtest/gtest.h>

using namespace service;
using testsupport::ScriptedServiceManager;

namespace {

// Check point and wait hint default to 0, so st(Running) is a settled state with no progress data.
Status st(std::uint32_t state, std::uint32_t checkPoint = 0, std::uint32_t waitHint = 0) {
    return Status{state, checkPoint, waitHint};
}

// Puts the scripted manager in place of the real one for each test. The manager and the wait
// bounds are global to the service code, so both are set before and reset after.
class ServiceWait : public ::testing::Test {
protected:
    ScriptedServiceManager scm;
    void SetUp() override {
        setServiceManager(&scm);
        // The total bound is 10000 ms and the shortest pause 100 ms, which allows at most 10000 /
        // 100 = 100 pauses.
        setWaitBounds({10000, 100});
    }
    void TearDown() override {
        // The global pointer refers to a member of this fixture and must be cleared before the
        // fixture is destroyed.
        setServiceManager(nullptr);
        setWaitBounds({});
    }
};

}  // namespace

// Compares the whole call list, so an extra status read or pause after a failed request would
// show. Handles are closed in reverse order of opening: 2 is the service, 1 the manager.
TEST_F(ServiceWait, RequestsThatFailReturnAtOnceAndCloseWhatWasOpened) {
    // Already running (start) / not running (stop): the request itself fails.
    scm.requestSucceeds = false;
    EXPECT_FALSE(ServiceStart("", "InterBaseGuardian"));
    EXPECT_EQ(scm.calls, (QStringList{"OpenSCManager", "OpenService", "Start", "Close:2", "Close:1"}));
    // The list grows from call to call and has to be emptied before the next comparison.
    scm.calls.clear();
    EXPECT_FALSE(ServiceStop("", "InterBaseGuardian"));
    EXPECT_EQ(scm.calls, (QStringList{"OpenSCManager", "OpenService", "Stop", "Close:2", "Close:1"}));

    // Unknown service: the manager is opened and closed.
    scm.calls.clear();
    EXPECT_FALSE(ServiceStart("", "NoSuchService"));
    // OpenService gave no handle here, so there is no Close:2.
    EXPECT_EQ(scm.calls, (QStringList{"OpenSCManager", "OpenService", "Close:1"}));

    // No manager.
    scm.calls.clear();
    scm.managerOpens = false;
    EXPECT_FALSE(ServiceStop("", "InterBaseGuardian"));
    EXPECT_EQ(scm.calls, (QStringList{"OpenSCManager"}));
}

// One scripted run of the wait loop. The statuses are handed out in order; readFailsWhenEmpty
// makes the read after the last one fail.
struct WaitCase {
    const char* name;
    bool start;
    std::vector<Status> reads;
    bool readFailsWhenEmpty;
    bool expected;
    int maxSleeps;        // the wait must end after at most this many pauses
    std::uint32_t pause;  // length of the first pause (0: no pause expected)
};

// ServiceWait already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ServiceWaitCases : public ServiceWait, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ServiceWaitCases, EndsAsItShould) {
    const WaitCase& c = GetParam();
    scm.reads.assign(c.reads.begin(), c.reads.end());
    scm.readFailsWhenEmpty = c.readFailsWhenEmpty;
    const bool result = c.start ? ServiceStart("", "InterBaseGuardian") : ServiceStop("", "InterBaseGuardian");
    EXPECT_EQ(result, c.expected);
    // An upper limit and not an exact count, so a wait that ends sooner passes too.
    EXPECT_LE(scm.sleeps(), c.maxSleeps);
    if (c.pause == 0)
        EXPECT_EQ(scm.sleeps(), 0);
    else
        EXPECT_EQ(scm.calls.filter("Sleep:").value(0), QStringLiteral("Sleep:%1").arg(c.pause));
    // However the wait ended, the last two calls must release the service and then the manager.
    EXPECT_EQ(scm.calls.mid(scm.calls.size() - 2), (QStringList{"Close:2", "Close:1"}));
    EXPECT_LE(scm.clock, 10000u) << "the total bound holds";
}

// With a hint of 1000 ms, 10 pauses use up the 10000 ms bound; with a hint of 0 each pause is 100
// ms and 100 of them fit. A check point falling from 3 to 0 ends a pending wait with false, but
// the same fall together with the wanted state counts as success, so the state has to be judged
// before the check point. An unchanged check point, such as 5, 5, 5, goes on waiting. In
// stopped_at_first_read the StopPending status is used up without a pause.
INSTANTIATE_TEST_SUITE_P(
    Service, ServiceWaitCases,
    ::testing::Values(
        WaitCase{"running_at_first_read", true, {st(Running)}, false, true, 0, 0},
        WaitCase{"stopped_at_first_read", false, {st(StopPending, 1, 300), st(Stopped)}, false, true, 0, 0},
        WaitCase{"pending_then_running",
                 true,
                 {st(StartPending, 1, 400), st(StartPending, 2, 400), st(Running)},
                 false,
                 true,
                 2,
                 400},
        WaitCase{"checkpoint_goes_down_while_pending",
                 true,
                 {st(StartPending, 3, 200), st(StartPending, 0, 200)},
                 false,
                 false,
                 1,
                 200},
        WaitCase{"checkpoint_goes_down_on_target",
                 false,
                 {st(StopPending, 3, 200), st(StopPending, 3, 200), st(Stopped, 0, 0)},
                 false,
                 true,
                 1,
                 200},
        WaitCase{"equal_checkpoint_keeps_waiting",
                 true,
                 {st(StartPending, 5, 150), st(StartPending, 5, 150), st(StartPending, 5, 150), st(Running)},
                 false,
                 true,
                 3,
                 150},
        WaitCase{"pending_for_ever_hits_the_bound", true, {st(StartPending, 1, 1000)}, false, false, 10, 1000},
        WaitCase{"wait_hint_zero_gets_the_minimum_pause", true, {st(StartPending, 1, 0)}, false, false, 100, 100},
        WaitCase{"start_fails_and_stays_stopped", true, {st(Stopped, 0, 0)}, false, false, 100, 100},
        WaitCase{"failed_read_ends_the_wait", true, {st(StartPending, 1, 250)}, true, false, 1, 250}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceMapping, ParsesTheSettingAndRefusesOddUnitNames) {
    // Three of the six entries survive. "Bad" has a space inside the unit name (the two literals
    // join to "x y"), "Dash" starts with a hyphen and "Port" exceeds the highest port number,
    // 65535. Blanks around names and separators are trimmed.
    const auto map = parseServiceMapping(
        "InterBaseGuardian=firebird3.0:3050; InterBaseServer = firebird3.0 ;Bad=x "
        "y;Dash=-rf;Port=a:99999;Other=pg@15-main");
    ASSERT_EQ(map.size(), 3);
    EXPECT_EQ(map["InterBaseGuardian"].unit, "firebird3.0");
    EXPECT_EQ(map["InterBaseGuardian"].port, 3050);
    EXPECT_EQ(map["InterBaseServer"].unit, "firebird3.0");
    // An entry without a port gets 0.
    EXPECT_EQ(map["InterBaseServer"].port, 0);
    // The at sign and a hyphen inside the name are accepted; just the leading hyphen is refused.
    EXPECT_EQ(map["Other"].unit, "pg@15-main");

    // Defaults: both product names mean the Firebird service.
    const auto defaults = serviceMapping();
    EXPECT_EQ(defaults["InterBaseGuardian"].unit, "firebird3.0");
    EXPECT_EQ(defaults["InterBaseServer"].unit, "firebird3.0");
    QString program;
    QStringList args;
    // The service name is resolved through the mapping, and program and arguments come back
    // separately through the two references. An unmapped name returns false.
    ASSERT_TRUE(serviceStartCommand("InterBaseServer", program, args));
    EXPECT_EQ(program, "service");
    EXPECT_EQ(args, (QStringList{"firebird3.0", "start"}));
    EXPECT_FALSE(serviceStartCommand("Unknown", program, args));
}
