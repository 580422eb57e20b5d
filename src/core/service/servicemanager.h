#pragma once
// A service control manager with the shape of the Windows calls the
// service functions are written against: open the manager, open a service,
// start it, send it the stop control, read its status, close handles.
// Every failing call returns false (or handle 0) and leaves its reason in
// platform::lastError().

#include <QString>
#include <cstdint>

namespace service {

// Service states, as the service control manager numbers them.
enum State : std::uint32_t { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };

// The part of the status record the wait loop reads.
struct Status {
    std::uint32_t currentState = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;  // milliseconds
};

// Access rights, as passed to OpenService.
enum Access : std::uint32_t { QueryStatusAccess = 0x0004, StartAccess = 0x0010, StopAccess = 0x0020 };

using Handle = std::uintptr_t;  // 0: no handle

class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    virtual Handle OpenSCManager(const QString& machine) = 0;  // empty: this machine
    virtual Handle OpenService(Handle manager, const QString& name, std::uint32_t access) = 0;
    virtual bool StartService(Handle service) = 0;                 // fails when already running
    virtual bool ControlStop(Handle service, Status& status) = 0;  // fails when not running
    virtual bool QueryStatus(Handle service, Status& status) = 0;
    virtual void CloseServiceHandle(Handle handle) = 0;
    // The wait loop's clock and pause, so a scripted manager can run without
    // real waiting.
    virtual void Sleep(std::uint32_t ms) = 0;
    virtual std::uint32_t TickCount() = 0;
};

// The manager in use (the system's by default).  The caller keeps ownership;
// nullptr puts the system's back.
void setServiceManager(ServiceManager* manager);
ServiceManager& serviceManager();

// Bounds of the wait for the requested state: the total time, and the
// shortest pause between two status reads (a service may report a wait hint
// of 0).
struct WaitBounds {
    std::uint32_t totalMs = 60000;
    std::uint32_t minPauseMs = 100;
};
void setWaitBounds(const WaitBounds& bounds);
WaitBounds waitBounds();

}  // namespace service
