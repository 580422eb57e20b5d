#pragma once
// The system's services behind the service-manager shape.  The service names
// the product uses are mapped to local services by the setting
// CORVEL_ANSA_SERVICES ("InterBaseGuardian=firebird3.0:3050;..."; the port is
// optional and, when given, the service counts as running only once it
// accepts connections on 127.0.0.1 at that port).  By default both
// "InterBaseGuardian" and "InterBaseServer" mean the Firebird service, whose
// guardian starts and watches the server.  The service is driven through the
// system's service command, run without a shell.

#include "core/service/servicemanager.h"

#include <QMap>

namespace service {

struct LocalService {
    QString unit;      // name for the service command
    quint16 port = 0;  // 0: running as soon as the service command says so
};

// The mapping in force, from the setting or the defaults.
QMap<QString, LocalService> serviceMapping();

// Parses a mapping setting; malformed items are left out.
QMap<QString, LocalService> parseServiceMapping(const QString& setting);

// The command that starts a mapped service from outside the program, as
// "net start NAME" does: program and arguments (no shell).
bool serviceStartCommand(const QString& serviceName, QString& program, QStringList& arguments);

class SystemServiceManager final : public ServiceManager {
public:
    Handle OpenSCManager(const QString& machine) override;
    Handle OpenService(Handle manager, const QString& name, std::uint32_t access) override;
    bool StartService(Handle service) override;
    bool ControlStop(Handle service, Status& status) override;
    bool QueryStatus(Handle service, Status& status) override;
    void CloseServiceHandle(Handle handle) override;
    void Sleep(std::uint32_t ms) override;
    std::uint32_t TickCount() override;

private:
    struct Open {
        LocalService service;
        std::uint32_t checkPoint = 0;
    };
    QMap<Handle, Open> open_;
    Handle next_ = 1;
    static constexpr Handle ManagerHandle = ~Handle(0);
};

}  // namespace service
