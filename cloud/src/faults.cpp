/*
 * Stages failures on chosen routes and gives them effect at socket level. parse_fault turns one
 * command-line text into a Fault, and matching_fault looks a request up in the resulting list.
 * Both cut trailing slashes with the same helper, so stored and requested paths compare as plain
 * strings. For failures without an answer, connection_socket finds the descriptor by its two
 * ports, and hold_silently or cut_connection then acts on it.
 */
#include "faults.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace velmora::cloud {
namespace {

std::string without_trailing_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A lone "/" keeps its slash, so the root route never becomes an empty path.
    return path;
}

}  // namespace

std::optional<Fault> parse_fault(const std::string& spec, std::string& error) {
    // The first colon and the last equals sign delimit the path, so the path itself may hold
    // either character. In POST:/api/diagnosis/=502 they sit at 4 and 20, which gives
    // "/api/diagnosis/" and then, trimmed, "/api/diagnosis".
    size_t colon = spec.find(':');
    size_t equals = spec.rfind('=');
    if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
        error = "a fault is written METHOD:PATH=KIND, for example POST:/api/diagnosis/=502";
        return std::nullopt;
    }
    Fault fault;
    fault.method = spec.substr(0, colon);
    std::transform(fault.method.begin(), fault.method.end(), fault.method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    fault.path = without_trailing_slash(spec.substr(colon + 1, equals - colon - 1));
    std::string kind = spec.substr(equals + 1);
    if (fault.method.empty() || fault.path.empty() || fault.path.front() != '/') {
        error = "the fault '" + spec + "' needs a method and a path starting with /";
        return std::nullopt;
    }
    if (kind == "hang" || kind == "close") {
        fault.kind = kind == "hang" ? Fault::Kind::Hang : Fault::Kind::Close;
        return fault;
    }
    bool digits = kind.size() == 3 && std::all_of(kind.begin(), kind.end(),
                                                  [](unsigned char c) { return std::isdigit(c); });
    // Conversion runs only on exactly three digits, so stoi can neither throw nor overflow; any
    // other text becomes 0 and fails the range check below.
    int status = digits ? std::stoi(kind) : 0;
    if (status < 400 || status > 599) {
        error = "unknown fault kind '" + kind + "' (a status from 400 to 599, hang or close)";
        return std::nullopt;
    }
    fault.kind = Fault::Kind::Status;
    fault.status = status;
    return fault;
}

const Fault* matching_fault(const std::vector<Fault>& faults, const std::string& method,
                            const std::string& path) {
    std::string route = without_trailing_slash(path);
    // A CORS preflight is never staged: the browser would report a failed preflight rather than
    // the answer under test.
    if (method == "OPTIONS") return nullptr;
    // List order decides: a "*" entry placed ahead of a specific one for the same path wins. The
    // returned pointer refers into the caller's vector.
    for (const auto& fault : faults)
        if ((fault.method == "*" || fault.method == method) && fault.path == route) return &fault;
    return nullptr;
}

namespace {

int port_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    // No real port is negative, so other socket families never match in connection_socket.
    return -1;
}

}  // namespace

int connection_socket(int local_port, int remote_port) {
    std::error_code error;
    // Linux lists each open descriptor of the process here as an entry named by its number. The
    // error_code overload yields an empty walk instead of throwing when the folder can't be
    // opened.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_storage local{}, remote{};
        socklen_t local_size = sizeof local, remote_size = sizeof remote;
        // Files, pipes and listening sockets drop out here, since one of the two calls fails on
        // them.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_size) != 0) continue;
        if (port_of(local) == local_port && port_of(remote) == remote_port) return fd;
    }
    return -1;
}

void hold_silently(int socket, const std::atomic<bool>& stopping) {
    while (!stopping) {
        // POLLRDHUP reports the caller closing its side, while further incoming data doesn't wake
        // the poll. The 100 ms timeout bounds how long a set `stopping` goes unnoticed.
        pollfd watch{socket, POLLRDHUP, 0};
        int ready = poll(&watch, 1, 100);
        if (ready < 0 ||
            (ready > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))))
            return;
    }
}

void cut_connection(int socket) {
    // shutdown ends the traffic but leaves the descriptor open, so its owner can still close it
    // without hitting a reused number.
    shutdown(socket, SHUT_RDWR);
}

}  // namespace velmora::cloud
