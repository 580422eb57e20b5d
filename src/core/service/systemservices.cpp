/*
 * Carries out the service manager calls by running the platform's service command on a unit looked
 * up in a name-to-unit mapping. Opening a service resolves its name once and keeps the result
 * under a handle; start, stop and status calls then work from that handle until it is closed. A
 * state is never stored: each status read derives it from the exit code of the status verb and,
 * when a port is configured, from a TCP connect on the loopback address. Failures leave an errno
 * value as the last error.
 */
#include "core/service/systemservices.h"

#include "core/platform/lasterror.h"
#include "core/platform/process.h"

#include <QProcess>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service {

namespace {

const char* const kDefaultMapping = "InterBaseGuardian=firebird3.0:3050;InterBaseServer=firebird3.0:3050";
const char* const kServiceCommand = "service";
// Limits one run of the command. The wait loop's own total starts counting only after the start or
// stop command has returned, so this time comes on top of it.
constexpr int kCommandTimeoutMs = 90000;
constexpr std::uint32_t kWaitHintMs = 500;

// Whether something accepts connections on 127.0.0.1:port.
bool portOpen(quint16 port) {
    // Non-blocking, so that poll below can bound the wait; close-on-exec keeps the descriptor out
    // of child processes.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        open = true;
    } else if (errno == EINPROGRESS) {
        // Poll also returns 1 when the connect has failed, so writability alone proves nothing.
        // SO_ERROR tells the two apart: 0 means connected, ECONNREFUSED that nobody listens.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            open = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return open;
}

// Runs the service command; the exit code, or -1 when it could not run.
int runServiceCommand(const QString& unit, const QString& verb) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: a Ctrl-C at the terminal is for this program, and
    // must not cut a service's stop or start short.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        // This runs in the child between fork and exec, where only async-signal-safe calls are
        // allowed.
        platform::resetSignalsForChild();
    });
    process.start(QString::fromLatin1(kServiceCommand), {unit, verb});
    if (!process.waitForStarted(10000)) {
        platform::setLastError(ENOENT);
        return -1;
    }
    if (!process.waitForFinished(kCommandTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        platform::setLastError(ETIMEDOUT);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The service command's view: is the service's process there?
bool processRunning(const LocalService& s) { return runServiceCommand(s.unit, QStringLiteral("status")) == 0; }

}  // namespace

// Reads entries of the form name=unit:port, separated by semicolons.
// "InterBaseServer=firebird3.0:3050" gives the key InterBaseServer with unit firebird3.0 and port
// 3050. A malformed entry is dropped whole and the others still count; a repeated name keeps its
// last valid entry.
QMap<QString, LocalService> parseServiceMapping(const QString& setting) {
    QMap<QString, LocalService> map;
    for (const QString& item : setting.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq <= 0) continue;
        const QString name = item.left(eq).trimmed();
        QString rest = item.mid(eq + 1).trimmed();
        LocalService s;
        const qsizetype colon = rest.indexOf(u':');
        if (colon >= 0) {
            bool ok = false;
            const uint port = rest.mid(colon + 1).toUInt(&ok);
            // A bad port rejects the entry instead of falling back to no port, which would turn
            // the connect test off unnoticed.
            if (!ok || port == 0 || port > 65535) continue;
            s.port = static_cast<quint16>(port);
            rest = rest.left(colon);
        }
        // A unit name goes to the service command as one argument; keep it
        // to the characters service names use.
        static const QString allowed =
            QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._@-");
        // A leading dash could be taken for an option by the command.
        if (rest.isEmpty() || rest.startsWith(u'-') ||
            std::any_of(rest.begin(), rest.end(), [](QChar c) { return !allowed.contains(c); }))
            continue;
        s.unit = rest;
        map.insert(name, s);
    }
    return map;
}

// The environment is read anew on each call. A non-empty setting replaces the default mapping
// entirely; nothing is merged.
QMap<QString, LocalService> serviceMapping() {
    const QString setting = qEnvironmentVariable("CORVEL_ANSA_SERVICES");
    return parseServiceMapping(setting.isEmpty() ? QString::fromLatin1(kDefaultMapping) : setting);
}

// Only composes the command line and runs nothing. For an unknown name both outputs stay as they
// were.
bool serviceStartCommand(const QString& serviceName, QString& program, QStringList& arguments) {
    const auto map = serviceMapping();
    const auto it = map.find(serviceName);
    if (it == map.end()) {
        platform::setLastError(ENOENT);
        return false;
    }
    program = QString::fromLatin1(kServiceCommand);
    arguments = {it->unit, QStringLiteral("start")};
    return true;
}

Handle SystemServiceManager::OpenSCManager(const QString& machine) {
    if (!machine.isEmpty()) {  // only this machine's services are reachable
        platform::setLastError(EHOSTUNREACH);
        return 0;
    }
    return ManagerHandle;
}

Handle SystemServiceManager::OpenService(Handle manager, const QString& name, std::uint32_t) {
    if (manager != ManagerHandle) {
        platform::setLastError(EBADF);
        return 0;
    }
    const auto map = serviceMapping();
    const auto it = map.find(name);
    if (it == map.end()) {
        platform::setLastError(ENOENT);
        return 0;
    }
    const Handle h = next_++;
    // The handle holds its own copy of the mapping entry, so a later change of the setting does
    // not reach a service already open.
    open_.insert(h, Open{*it, 0});
    return h;
}

bool SystemServiceManager::StartService(Handle h) {
    auto it = open_.find(h);
    if (it == open_.end()) {
        platform::setLastError(EBADF);
        return false;
    }
    // The interface promises failure for a running service, so this is asked first; the start
    // verb's exit code need not tell.
    if (processRunning(it->service)) {
        platform::setLastError(EALREADY);
        return false;
    }
    const int rc = runServiceCommand(it->service.unit, QStringLiteral("start"));
    if (rc != 0) {
        // After a failed launch or a timeout, -1 comes with a more precise reason already set,
        // which EIO would overwrite.
        if (rc > 0) platform::setLastError(EIO);
        return false;
    }
    return true;
}

bool SystemServiceManager::ControlStop(Handle h, Status& status) {
    auto it = open_.find(h);
    if (it == open_.end()) {
        platform::setLastError(EBADF);
        return false;
    }
    if (!processRunning(it->service)) {
        platform::setLastError(ESRCH);
        return false;
    }
    const int rc = runServiceCommand(it->service.unit, QStringLiteral("stop"));
    if (rc != 0) {
        if (rc > 0) platform::setLastError(EIO);
        return false;
    }
    return QueryStatus(h, status);
}

bool SystemServiceManager::QueryStatus(Handle h, Status& status) {
    auto it = open_.find(h);
    if (it == open_.end()) {
        platform::setLastError(EBADF);
        return false;
    }
    status.waitHint = kWaitHintMs;
    if (!processRunning(it->service)) {
        status.currentState = Stopped;
        status.checkPoint = 0;
    } else if (it->service.port == 0 || portOpen(it->service.port)) {
        status.currentState = Running;
        status.checkPoint = 0;
    } else {
        // Up but not yet serving: pending, with a checkpoint that advances.
        status.currentState = StartPending;
        // Grows by one per pending read, because the wait loop gives up when a checkpoint goes
        // down. Pending reads of 1 and 2 keep it waiting; a following Running or Stopped read
        // resets to 0, which ends the loop, and the state then decides the result.
        status.checkPoint = ++it->checkPoint;
    }
    return true;
}

// Removing an absent key does nothing, so closing a handle twice has no further effect.
void SystemServiceManager::CloseServiceHandle(Handle h) { open_.remove(h); }

void SystemServiceManager::Sleep(std::uint32_t ms) { platform::sleepMs(ms); }

std::uint32_t SystemServiceManager::TickCount() { return platform::tickCount(); }

namespace {
ServiceManager* g_manager = nullptr;
WaitBounds g_bounds;
}  // namespace

// Only the pointer is stored, so the manager must outlive its use here.
void setServiceManager(ServiceManager* manager) { g_manager = manager; }

ServiceManager& serviceManager() {
    static SystemServiceManager system;
    return g_manager ? *g_manager : system;
}

void setWaitBounds(const WaitBounds& bounds) { g_bounds = bounds; }
WaitBounds waitBounds() { return g_bounds; }

}  // namespace service
