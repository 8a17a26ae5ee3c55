#include "Platform/system_log.h"

#include <mutex>
#include <syslog.h>
#include <utility>

namespace Platform {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

// Held while a sink takes a line, so that a sink sees one line at a time, as syslog writes each line
// whole. Recursive: a sink may log in turn.
std::recursive_mutex& deliveryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

SystemLogSink& currentSink() {
    static SystemLogSink sink;
    return sink;
}

} // namespace

void systemLog(const std::string& line) {
    SystemLogSink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (sink) {
        std::lock_guard delivery(deliveryMutex());
        sink(line);
    } else {
        ::syslog(LOG_ERR, "%s", line.c_str());
    }
}

SystemLogSink setSystemLogSink(SystemLogSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

} // namespace Platform
