#pragma once
// Starting and stopping a service and waiting until it has reached the
// requested state.  The callers do not look at the result: a service that
// cannot be stopped or started does not change their course.

#include <QString>

namespace service {

// True when the last status read shows the service running.  Fails at once
// when the service is already running or cannot be opened.
bool ServiceStart(const QString& machine, const QString& serviceName);

// True when the last status read shows the service stopped.  Fails at once
// when the service is not running or cannot be opened.
bool ServiceStop(const QString& machine, const QString& serviceName);

}  // namespace service
