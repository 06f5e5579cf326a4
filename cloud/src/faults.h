#pragma once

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
//   and charges nothing.
// Further kinds (a request left hanging, a connection closed without an answer) belong here as
// new `Kind` values with their parsing in `parse_fault` and their staging in the server.
struct Fault {
    enum class Kind { Status };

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

}  // namespace velmora::cloud
