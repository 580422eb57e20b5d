#pragma once
// A service manager for tests: plays a scripted sequence of status reads,
// records every call, and keeps a clock of its own so waits cost nothing.

#include "core/service/servicemanager.h"

#include <QStringList>
#include <deque>

namespace testsupport {

class ScriptedServiceManager : public service::ServiceManager {
public:
    QStringList knownServices{QStringLiteral("InterBaseGuardian")};
    bool managerOpens = true;
    bool requestSucceeds = true;        // StartService / ControlStop
    std::deque<service::Status> reads;  // one per QueryStatus (and the status a stop control fills)
    bool readFailsWhenEmpty = false;    // else the last status repeats
    QStringList calls;  // "OpenSCManager", "OpenService", "Start", "Stop", "Query", "Close:N", "Sleep:ms"
    std::uint32_t clock = 0;

    service::Handle OpenSCManager(const QString&) override {
        calls << "OpenSCManager";
        return managerOpens ? 1 : 0;
    }
    service::Handle OpenService(service::Handle, const QString& name, std::uint32_t) override {
        calls << "OpenService";
        return knownServices.contains(name) ? 2 : 0;
    }
    bool StartService(service::Handle) override {
        calls << "Start";
        return requestSucceeds;
    }
    bool ControlStop(service::Handle, service::Status& status) override {
        calls << "Stop";
        // The stop control fills the status record: it takes the first read.
        if (requestSucceeds && !reads.empty()) {
            status = last_ = reads.front();
            reads.pop_front();
        }
        return requestSucceeds;
    }
    bool QueryStatus(service::Handle, service::Status& status) override {
        calls << "Query";
        if (reads.empty()) {
            if (readFailsWhenEmpty) return false;
            status = last_;
            return true;
        }
        status = last_ = reads.front();
        reads.pop_front();
        return true;
    }
    void CloseServiceHandle(service::Handle h) override { calls << QStringLiteral("Close:%1").arg(h); }
    void Sleep(std::uint32_t ms) override {
        calls << QStringLiteral("Sleep:%1").arg(ms);
        clock += ms;
    }
    std::uint32_t TickCount() override { return clock; }

    int sleeps() const { return static_cast<int>(calls.filter("Sleep:").size()); }

private:
    service::Status last_;
};

}  // namespace testsupport
