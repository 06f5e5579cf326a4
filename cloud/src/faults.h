#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace velmora::cloud {

// A failure the stand-in is told to stage on one route, so the desktop's handling of a broken
// service can be tested end to end. Faults exist only when given on the command line
// (`--fault`); a service started without one behaves normally.
//
// Written METHOD:PATH=KIND, for example POST:/api/diagnosis/=502. The method may be * for any (a
// CORS preflight is never staged). The path is compared without its query and without a trailing
// slash, so /api/diagnosis and /api/diagnosis/ name the same route. KIND is what happens instead of
// the route's work:
//   a status from 400 to 599 — the route answers that status with a JSON `detail`, does no work
//   and charges nothing;
//   hang — the request is read and never answered: the connection stays open, silent, until the
//   caller gives up or the service stops (a network that accepts and never answers);
//   close — the connection is closed without an answer (a connection lost on the way).
// Neither hang nor close does the route's work.
struct Fault {
    enum class Kind { Status, Hang, Close };

    std::string method;  // upper case, or "*"
    std::string path;    // without a trailing slash
    Kind kind = Kind::Status;
    int status = 0;  // for Kind::Status
};

// The fault a --fault value describes; nullopt with `error` set when it does not read.
std::optional<Fault> parse_fault(const std::string& spec, std::string& error);

// The first fault staged for this request, or null.
const Fault* matching_fault(const std::vector<Fault>& faults, const std::string& method,
                            const std::string& path);

// The connected socket between `local_port` on this side and `remote_port` on the caller's, or -1.
// The HTTP layer does not hand its sockets to handlers; the hang and close faults need them.
int connection_socket(int local_port, int remote_port);

// Holds the connection open without answering until the caller closes it or `stopping` is set.
void hold_silently(int socket, const std::atomic<bool>& stopping);

// Closes the connection both ways, so nothing written after reaches the caller.
void cut_connection(int socket);

}  // namespace velmora::cloud
