/*
 * Tracks one request on one cluster server: the constructor records the server's error count, and
 * the executor reports each outcome through gotResponse. Success marks the server up; a failure
 * either hands "Send To Master" on to the master failover, rethrows other 501s, marks the server
 * down and signals failover to another server, or returns. markDown uses the recorded count and
 * the persisted polling interval as the back-off base.
 */
#include "vxmeta/comm/perform_op_server.h"

#include "vxmeta/comm/cluster_evaluator.h"
#include "vxmeta/comm/cluster_exception.h"
#include "vxmeta/comm/record_links.h"
#include "vxmeta/foundation/constants.h"
#include "vxmeta/foundation/log.h"

namespace VxMeta {

// target is read before it is moved into server; this works because errorCountAtStart is declared
// first and so is initialized first.
PerformOpServer::PerformOpServer(ClusterServerPtr target)
    : errorCountAtStart(target->getErrorCount()), server(std::move(target)) {}

TarvexProtocol::UrlPtr PerformOpServer::url() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return server->url();
}

std::string PerformOpServer::getAccessToken() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return server->getAccessToken();
}

void PerformOpServer::gotResponse(const HttpResponsePtr&) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    server->setIsUp();
}

void PerformOpServer::gotResponse(const VxMetaException& failure) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A server that asks for the master still answered, so it stays up; when it is the master
    // itself, the held cluster view is stale and a tag check is armed.
    if (failure.httpStatus == 501) {
        if (failure.reason != VXMEREASON_SEND_TO_MASTER) throw failure;
        server->setIsUp();
        if (server->isMaster()) getMyClusterEvaluator()->needFetchClusterInfo();
        logExceptionHandledByHighAvailability(server->url(), failure);
        ClusterException::needingMaster(&failure);
    }
    // A 404 returns here and the server stays selectable; a 503 or a communication error takes it
    // down.
    if (!takesServerDown(failure)) return;
    logExceptionHandledByHighAvailability(server->url(), failure);
    markDown();
    ClusterException::serverIsDown(&failure);
}

bool PerformOpServer::takesServerDown(const VxMetaException& failure) {
    return failure.category == VXMECAT_COMMUNICATION_ERROR || (failure.httpStatus >= 500 && failure.httpStatus <= 599) ||
           failure.reason == VXMEREASON_INACTIVE_ENDPOINT;
}

void PerformOpServer::markDown() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The persisted polling interval is the back-off base; below 1 second it reads as 60 seconds.
    int32_t interval = persistedPollingInterval();
    // An interval of 0 or -5 takes the default back-off; 45 passes as 45.
    server->setIsDown(errorCountAtStart, interval < 1 ? ClusterServer::kDefaultBackOffSeconds : static_cast<uint32_t>(interval));
}

void logExceptionHandledByHighAvailability(const TarvexProtocol::UrlPtr& url, const VxMetaException& failure) {
    VXLOG(3, "Switching from server, url=\"%s\", code=%ld, message=\"%s\"", url->fullUrl.c_str(),
          static_cast<long>(failure.httpStatus), failure.message.c_str());
}

} // namespace VxMeta
