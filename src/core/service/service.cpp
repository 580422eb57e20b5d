#include "core/service/service.h"

#include "core/platform/blocking.h"
#include "core/service/servicemanager.h"

#include <algorithm>

namespace service {

namespace {

// Closes a manager or service handle when it goes out of scope.
class HandleGuard {
public:
    HandleGuard(ServiceManager& manager, Handle handle) : manager_(manager), handle_(handle) {}
    ~HandleGuard() {
        if (handle_) manager_.CloseServiceHandle(handle_);
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != 0; }

private:
    ServiceManager& manager_;
    Handle handle_;
};

enum class Request { Start, Stop };

bool changeState(const QString& machine, const QString& name, Request request) {
    ServiceManager& scm = serviceManager();
    const std::uint32_t target = request == Request::Start ? Running : Stopped;
    Status status;
    status.currentState = 0;

    // Handles are closed in reverse order of opening: service, then manager.
    HandleGuard manager(scm, scm.OpenSCManager(machine));
    if (!manager) return false;
    HandleGuard svc(scm, scm.OpenService(manager.get(), name,
                                         (request == Request::Start ? StartAccess : StopAccess) | QueryStatusAccess));
    if (!svc) return false;

    if (request == Request::Start) {
        if (!scm.StartService(svc.get())) return false;
    } else {
        if (!scm.ControlStop(svc.get(), status)) return false;
    }
    if (!scm.QueryStatus(svc.get(), status)) return false;

    // Wait for the target state.  Besides the target state, a failed read
    // and a checkpoint that goes down end the wait; the bounds end a service
    // that stays pending for ever (or reports no wait hint).
    const WaitBounds bounds = waitBounds();
    const std::uint32_t started = scm.TickCount();
    while (status.currentState != target) {
        const std::uint32_t elapsed = scm.TickCount() - started;
        if (elapsed >= bounds.totalMs) return false;
        const std::uint32_t oldCheckPoint = status.checkPoint;
        const std::uint32_t pause = std::min(std::max(status.waitHint, bounds.minPauseMs), bounds.totalMs - elapsed);
        scm.Sleep(pause);
        if (!scm.QueryStatus(svc.get(), status)) break;
        if (oldCheckPoint > status.checkPoint) break;
    }
    return status.currentState == target;
}

}  // namespace

bool ServiceStart(const QString& machine, const QString& serviceName) {
    return platform::runBlockingResult([&] { return changeState(machine, serviceName, Request::Start); });
}

bool ServiceStop(const QString& machine, const QString& serviceName) {
    return platform::runBlockingResult([&] { return changeState(machine, serviceName, Request::Stop); });
}

}  // namespace service
