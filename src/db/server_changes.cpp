#include "db/server_changes.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <memory>

namespace velmora {
namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

constexpr auto kTick = std::chrono::milliseconds(250);
// A lost server is tried again at this pace, not in a tight loop.
constexpr auto kRetry = std::chrono::seconds(2);

// The schema the practice lives in, which the server names in its messages; nothing when the
// connection cannot listen.
std::optional<std::string> listen(PGconn* conn) {
    const std::string command = std::string("LISTEN ") + kChangesChannel;
    std::unique_ptr<PGresult, decltype(&PQclear)> listening(PQexec(conn, command.c_str()),
                                                            &PQclear);
    if (PQresultStatus(listening.get()) != PGRES_COMMAND_OK) return std::nullopt;
    std::unique_ptr<PGresult, decltype(&PQclear)> schema(PQexec(conn, "SELECT current_schema()"),
                                                         &PQclear);
    if (PQresultStatus(schema.get()) != PGRES_TUPLES_OK || PQntuples(schema.get()) != 1)
        return std::nullopt;
    return std::string(PQgetvalue(schema.get(), 0, 0));
}

void sleep_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds span) {
    for (auto waited = std::chrono::milliseconds(0); waited < span && !stop.stop_requested();
         waited += kTick)
        std::this_thread::sleep_for(kTick);
}

}  // namespace

ServerChanges::ServerChanges(std::string conninfo, std::optional<std::string> password)
    : conninfo_(std::move(conninfo)),
      password_(std::move(password)),
      thread_([this](const std::stop_token& stop) { run(stop); }) {}

ServerChanges::~ServerChanges() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

std::optional<std::int64_t> ServerChanges::count() const {
    const auto heard = count_.load();
    if (heard < 0) return std::nullopt;
    return heard;
}

void ServerChanges::run(const std::stop_token& stop) {
    std::int64_t heard = 0;
    bool listened_before = false;
    while (!stop.stop_requested()) {
        const char* keys[] = {"dbname", "application_name", "password", nullptr};
        const char* values[] = {conninfo_.c_str(), kListenerName,
                                password_ ? password_->c_str() : nullptr, nullptr};
        Connection conn(PQconnectdbParams(keys, values, /*expand_dbname=*/1), &PQfinish);
        // The server's word on ending the session is the main connection's to report.
        PQsetNoticeProcessor(
            conn.get(), [](void*, const char*) {}, nullptr);
        const auto schema =
            PQstatus(conn.get()) == CONNECTION_OK ? listen(conn.get()) : std::nullopt;
        if (schema) {
            // Whatever was written while no one listened is unknown: the gap counts as a change.
            if (listened_before) ++heard;
            listened_before = true;
            count_.store(heard);
            pollfd socket{PQsocket(conn.get()), POLLIN, 0};
            while (!stop.stop_requested()) {
                const int ready = poll(&socket, 1, static_cast<int>(kTick.count()));
                if (ready < 0 && errno != EINTR) break;
                if (ready <= 0) continue;
                if (!PQconsumeInput(conn.get()) || PQstatus(conn.get()) != CONNECTION_OK) break;
                while (PGnotify* note = PQnotifies(conn.get())) {
                    // Other practices on the same server are not this window's business.
                    if (*schema == note->extra) count_.store(++heard);
                    PQfreemem(note);
                }
            }
        }
        count_.store(-1);
        conn.reset();
        sleep_unless_stopped(stop, kRetry);
    }
}

}  // namespace velmora
