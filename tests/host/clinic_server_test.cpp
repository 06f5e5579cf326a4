#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "commands/server_commands.h"
#include "db/backup.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "db/server_address.h"
#include "db/server_changes.h"
#include "db/server_practice.h"
#include "lib/startup.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using testing::Clinic;
using testing::scalar;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestPractice;
using testing::TwoSeats;
using testing::velmora_cli;

TEST(PostgresParameters, numbered_and_bare_marks_become_dollar_numbers_outside_quotes) {
    struct Case {
        const char* sql;
        const char* expected;
        int parameters;
    };
    const Case cases[] = {
        {"SELECT 1", "SELECT 1", 0},
        {"WHERE id = ?1 AND patient_id = ?12", "WHERE id = $1 AND patient_id = $12", 12},
        {"SET a = ?, b = ? WHERE id = ?", "SET a = $1, b = $2 WHERE id = $3", 3},
        {"VALUES (?3, ?, ?1)", "VALUES ($3, $4, $1)", 4},
        {"WHERE note = 'who? ''me?''' AND id = ?1", "WHERE note = 'who? ''me?''' AND id = $1", 1},
        {R"(SELECT "odd?name" FROM t WHERE x = ?)", R"(SELECT "odd?name" FROM t WHERE x = $1)", 1},
        {"SELECT 1 -- why?\nWHERE x = ?2", "SELECT 1 -- why?\nWHERE x = $2", 2},
        {"WHERE note = 'never closed ?", "WHERE note = 'never closed ?", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        int parameters = -1;
        EXPECT_EQ(postgres_parameters(c.sql, parameters), c.expected);
        EXPECT_EQ(parameters, c.parameters);
    }
}

TEST(ClinicServer, two_seats_starting_together_migrate_once) {
    TwoSeats seats;
    EXPECT_TRUE(schema_is_current(*seats.first));
    EXPECT_EQ(scalar(*seats.second, "SELECT count(*) FROM patients"), "0");
}

TEST(ClinicServer, two_seats_starting_plans_for_one_patient_at_once_leave_one_active_plan) {
    TwoSeats seats;
    const auto [patient, visit] = seats.patient_with_visit();
    const json plan = {{"data",
                        {{"patient_id", patient},
                         {"created_visit_id", visit},
                         {"started_on", "2025-03-03"},
                         {"weeks", 4},
                         {"acupuncture_cadence", 2},
                         {"herb_cadence_days", 7}}}};
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::barrier start(2);
        Reply first_reply, second_reply;
        std::thread other([&] {
            start.arrive_and_wait();
            second_reply = seats.second_commands.dispatch("create_treatment_plan", plan.dump());
        });
        start.arrive_and_wait();
        first_reply = seats.first_commands.dispatch("create_treatment_plan", plan.dump());
        other.join();
        ASSERT_TRUE(first_reply.ok) << first_reply.text;
        ASSERT_TRUE(second_reply.ok) << second_reply.text;
        ASSERT_EQ(
            scalar(*seats.first, "SELECT count(*) FROM treatment_plans WHERE status = 'active'"),
            "1");
    }
    // Every plan kept its sessions whole: 4 weeks of 2 treatments (no formula, no refills).
    EXPECT_EQ(scalar(*seats.second, "SELECT count(*) FROM plan_sessions"),
              std::to_string(2 * kRounds * 8));
    EXPECT_EQ(seats.call(seats.second_commands, "verify_audit_log", json::object())["ok"], true);
}

// Waits up to `limit` for `answer` to satisfy `done`, and answers its last value.
json wait_for(const std::function<json()>& answer, const std::function<bool(const json&)>& done,
              std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    json value = answer();
    while (!done(value) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        value = answer();
    }
    return value;
}

TEST(ClinicServer, a_write_at_one_seat_moves_the_data_version_the_other_seat_reads) {
    TwoSeats seats;
    seats.first->listen_to_other_seats();  // a file needs no listening
    const auto version = [&] {
        return seats.call(seats.first_commands, "get_data_version", json::object());
    };
    const auto known = [](const json& v) { return !v.is_null(); };
    const json before = wait_for(version, known, std::chrono::seconds(10));
    ASSERT_FALSE(before.is_null());
    seats.call(seats.second_commands, "create_patient", {{"data", {{"name", "Wang Fang"}}}});
    const json after = wait_for(
        version, [&](const json& v) { return v != before; }, std::chrono::seconds(2));
    EXPECT_NE(after, before);
    if (seats.practice.engine() != Engine::postgres) return;

    // Another practice on the same server is not this one's change.
    TempDir elsewhere;
    TestPractice other(elsewhere.path());
    auto other_db = other.open();
    {
        auto lock = other_db->lock();
        migrate(*other_db);
    }
    auto other_commands = make_command_table(*other_db);
    ASSERT_TRUE(other_commands.dispatch("create_patient", R"({"data":{"name":"Zhao Lei"}})").ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(version(), after);

    // A listener cut off hears nothing until it is back; what it may have missed counts as a
    // change.
    auto admin = seats.practice.open();
    EXPECT_EQ(
        scalar(*admin, std::string("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                   "WHERE application_name = '") +
                           kListenerName + "'"),
        "1");
    const json back = wait_for(
        version, [&](const json& v) { return known(v) && v != after; }, std::chrono::seconds(10));
    EXPECT_TRUE(known(back));
    EXPECT_NE(back, after);
}

TEST(ClinicServer, files_saved_at_one_seat_are_found_at_another_with_its_own_folders) {
    Clinic front;
    if (front.practice().engine() != Engine::postgres)
        GTEST_SKIP() << "runs against a server (host_tests_on_postgres)";
    TempDir elsewhere;  // the other computer's data folder
    auto other_db = Database::connect(front.practice().conninfo(), elsewhere.path());
    auto other = make_command_table(*other_db);
    const auto call = [&](const std::string& name, const json& args) {
        const Reply reply = other.dispatch(name, args.dump());
        EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
        return reply.ok ? json::parse(reply.text) : json();
    };

    const std::string patient = front.new_patient();
    const std::string card = front.call("save_insurance_card", {{"patientId", patient},
                                                                {"side", "front"},
                                                                {"fileBytes", {137, 80, 78, 71}},
                                                                {"extension", "png"}});
    front.call("update_patient", {{"id", patient}, {"data", {{"insurance_card_front", card}}}});
    const json path = call("get_insurance_card_path", {{"patientId", patient}, {"side", "front"}});
    EXPECT_EQ(path, (elsewhere.path() / "cards" / card).string());
    EXPECT_EQ(testing::slurp(elsewhere.path() / "cards" / card), "\x89PNG");

    front.call("save_claim_file",
               {{"patientId", patient}, {"filename", "claim.txt"}, {"content", "ISA*00~"}});
    const json listed = call("list_claim_files", {{"patientId", patient}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["size_bytes"], 7);
    EXPECT_EQ(call("read_claim_file", {{"patientId", patient}, {"filename", "claim.txt"}}),
              "ISA*00~");

    // Removed at one seat, gone at the other, its copy with it.
    front.call("delete_claim_file", {{"patientId", patient}, {"filename", "claim.txt"}});
    EXPECT_EQ(call("list_claim_files", {{"patientId", patient}}), json::array());
    EXPECT_FALSE(fs::exists(elsewhere.path() / "claims" / patient / "claim.txt"));

    // A kept file whose bytes no longer match their hash is refused, not handed out.
    front.call("save_claim_file",
               {{"patientId", patient}, {"filename", "claim.txt"}, {"content", "ISA*00~"}});
    scalar(front.db(), "UPDATE practice_files SET content = 'changed' WHERE path LIKE 'claims/%'");
    const Reply tampered = other.dispatch(
        "read_claim_file", json{{"patientId", patient}, {"filename", "claim.txt"}}.dump());
    EXPECT_FALSE(tampered.ok);
    EXPECT_NE(tampered.text.find("does not match its SHA-256"), std::string::npos) << tampered.text;

    // A name that would reach outside the practice's folders is never written.
    scalar(front.db(), "INSERT INTO practice_files VALUES ('claims/" + patient +
                           "/../../../escaped', 'x', 'x', 1, 1) RETURNING 1");
    EXPECT_FALSE(other.dispatch("list_claim_files", json{{"patientId", patient}}.dump()).ok);
    EXPECT_FALSE(fs::exists(elsewhere.path() / "escaped"));
    EXPECT_FALSE(fs::exists(elsewhere.path().parent_path() / "escaped"));
}

TEST(ClinicServer, a_practice_on_the_server_restores_no_copies_of_this_computer) {
    Clinic clinic;
    if (clinic.practice().engine() != Engine::postgres)
        GTEST_SKIP() << "runs against a server (host_tests_on_postgres)";
    EXPECT_EQ(clinic.error("restore_backup", R"({"kind":"daily","filename":"x.db"})"),
              kServerBackupsMessage);
}

TEST(ServerAddress, only_verified_tls_leaves_this_computer) {
    const ScopedEnv host("PGHOST", std::nullopt), hostaddr("PGHOSTADDR", std::nullopt),
        sslmode("PGSSLMODE", std::nullopt);
    struct Case {
        const char* conninfo;
        bool accepted;
    };
    const Case cases[] = {
        {"postgresql:///velmora?host=/run/postgresql", true},
        {"dbname=velmora", true},
        {"host=localhost dbname=velmora", true},
        {"postgresql://127.0.0.1:5433/velmora", true},
        {"postgresql://[::1]/velmora", true},
        {"postgresql://clinic.invalid/velmora?sslmode=verify-full", true},
        {"host=clinic.invalid sslmode=verify-full sslrootcert=/etc/clinic/ca.crt", true},
        {"postgresql://clinic.invalid/velmora", false},
        {"postgresql://clinic.invalid/velmora?sslmode=require", false},
        {"host=clinic.invalid sslmode=verify-ca", false},
        {"host=localhost,clinic.invalid sslmode=prefer", false},
        {"host=localhost hostaddr=192.0.2.7", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conninfo);
        if (c.accepted) {
            EXPECT_NO_THROW(require_verified_tls(c.conninfo));
        } else {
            try {
                require_verified_tls(c.conninfo);
                ADD_FAILURE() << "accepted";
            } catch (const ServerRefused& refused) {
                EXPECT_NE(std::string(refused.what()).find("only a verified TLS connection"),
                          std::string::npos)
                    << refused.what();
            }
        }
    }
    // The environment's defaults count where the settings leave the host out.
    const ScopedEnv elsewhere("PGHOST", "clinic.invalid");
    EXPECT_THROW(require_verified_tls("dbname=velmora"), ServerRefused);
    EXPECT_THROW(require_verified_tls("host='never closed"), std::runtime_error);
}

TEST(ServerAddress, the_settings_entry_becomes_a_verified_connection_and_the_variable_wins) {
    const ScopedEnv url("VELMORA_DATABASE_URL", std::nullopt);
    TempDir dir;
    const auto settings = [&](const std::string& text) {
        const auto file = dir.path() / "config.json";
        std::ofstream(file) << text;
        return file;
    };
    EXPECT_EQ(server_conninfo(dir.path() / "missing.json"), std::nullopt);
    EXPECT_EQ(server_conninfo(settings(R"({"apiBaseUrl":"https://example.com"})")), std::nullopt);
    EXPECT_EQ(server_conninfo(
                  settings(R"({"database":{"host":"clinic.example","port":5433,"name":"velmora",)"
                           R"("user":"front desk","caCertificate":"/etc/clinic/it's ca.crt"}})")),
              "host='clinic.example' port=5433 dbname='velmora' user='front desk' "
              "sslmode=verify-full sslrootcert='/etc/clinic/it\\'s ca.crt'");
    EXPECT_EQ(server_conninfo(settings(R"({"database":{"host":"/run/postgresql"}})")),
              "host='/run/postgresql'");
    EXPECT_THROW(server_conninfo(settings(R"({"database":{"host":"clinic.invalid"}})")),
                 ServerRefused);
    EXPECT_THROW(server_conninfo(settings(R"({"database":{"host":"x","port":"5432"}})")),
                 std::runtime_error);
    EXPECT_THROW(server_conninfo(settings(R"({"database":{"port":5432}})")), std::runtime_error);
    const ScopedEnv wins("VELMORA_DATABASE_URL", "postgresql:///velmora");
    EXPECT_EQ(server_conninfo(settings(R"({"database":{"host":"clinic.invalid"}})")),
              "postgresql:///velmora");
}

TEST(ServerAddress, the_command_line_refuses_weak_settings_before_connecting_and_writes_nothing) {
    TempDir data, config;
    const ScopedEnv home("XDG_CONFIG_HOME", config.path().string());
    {
        const ScopedEnv url("VELMORA_DATABASE_URL",
                            "postgresql://clinic.invalid/velmora?sslmode=require");
        const auto outcome = velmora_cli(data.path(), "--invoke get_patient_count");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(
            outcome.err.find("Refused to connect to the clinic server at clinic.invalid: over "
                             "the network only a verified TLS connection is accepted"),
            std::string::npos)
            << outcome.err;
    }
    std::filesystem::create_directories(config.path() / "com.velmora.desktop");
    std::ofstream(config.path() / "com.velmora.desktop" / "config.json")
        << R"({"database":{"host":"clinic.invalid","name":"velmora"}})";
    const auto outcome = velmora_cli(data.path(), "--invoke get_patient_count");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("the settings name no CA certificate"), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(data.path() / "tcm_patients.db"));
}

TEST(ServerAddress, a_failed_connection_says_first_what_the_seat_can_do_about_it) {
    struct Case {
        const char* libpq;
        const char* said;
    };
    const Case cases[] = {
        {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
         "authentication failed for user \"anna\"\n",
         "The clinic server did not accept this user name and password. (password authentication "
         "failed for user \"anna\")"},
        {"connection to server at \"10.0.0.5\", port 5432 failed: fe_sendauth: no password "
         "supplied\n",
         "The clinic server asks for a password, and none is kept for this seat. (fe_sendauth: no "
         "password supplied)"},
        {"connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  no pg_hba.conf entry "
         "for host \"10.0.0.9\", user \"bo\", database \"velmora\", SSL encryption\n",
         "The clinic server does not let this user in from this computer. (no pg_hba.conf entry "
         "for host \"10.0.0.9\", user \"bo\", database \"velmora\", SSL encryption)"},
        {"server certificate for \"clinic.test\" does not match host name \"10.0.0.5\"\n",
         "The clinic server's certificate is made out to another name than the host given. "
         "(server certificate for \"clinic.test\" does not match host name \"10.0.0.5\")"},
        {"connection to server at \"10.0.0.5\", port 5432 failed: SSL error: certificate verify "
         "failed\n",
         "The clinic server's certificate is not signed by the clinic's CA certificate. (SSL "
         "error: certificate verify failed)"},
        {"connection to server at \"10.0.0.5\", port 5432 failed: timeout expired\n",
         "The clinic server cannot be reached (timeout expired)"},
        {"connection to server at \"10.0.0.5\", port 5432 failed: Connection refused\n\tIs the "
         "server running on that host and accepting TCP/IP connections?\n",
         "The clinic server cannot be reached (Connection refused Is the server running on that "
         "host and accepting TCP/IP connections?)"},
        {"something new\n", "The clinic server refused the connection (something new)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.libpq);
        EXPECT_EQ(connect_failure(c.libpq), c.said);
    }
}

std::string text_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ServerAddress, the_entry_is_written_beside_the_other_settings_and_taken_out_again) {
    TempDir dir;
    const auto file = dir.path() / "velmora" / "config.json";
    const ServerEntry entry{"clinic-server.lan", 5433, "velmora", "anna", "/etc/velmora/ca.crt"};
    configure_server(file, entry);
    EXPECT_EQ(configured_server(file), entry);
    EXPECT_EQ(server_key(entry), "anna@clinic-server.lan:5433/velmora");
    EXPECT_EQ(server_key({"db.lan", std::nullopt, "velmora", "bo", ""}), "bo@db.lan:5432/velmora");

    std::ofstream(file) << R"({"apiBaseUrl":"https://api.example.com/api"})";
    configure_server(file, entry);
    const auto written = json::parse(text_of(file));
    EXPECT_EQ(written["apiBaseUrl"], "https://api.example.com/api");
    EXPECT_EQ(written["database"]["caCertificate"], "/etc/velmora/ca.crt");
    EXPECT_EQ(written.dump().find("password"), std::string::npos);
    configure_server(file, std::nullopt);
    EXPECT_EQ(configured_server(file), std::nullopt);
    EXPECT_EQ(json::parse(text_of(file)),
              json::parse(R"({"apiBaseUrl":"https://api.example.com/api"})"));

    // A file that does not read as settings is the user's to mend, not ours to replace.
    std::ofstream(file) << "{ not json";
    EXPECT_THROW(configure_server(file, entry), std::runtime_error);
    EXPECT_EQ(text_of(file), "{ not json");
}

TEST(ServerAddress, where_a_connection_string_leads_is_told_without_its_password) {
    const auto described =
        describe_conninfo("postgresql://anna:s3cret@clinic.lan:6432/velmora?sslrootcert=/ca.crt");
    EXPECT_EQ(described, (ServerEntry{"clinic.lan", 6432, "velmora", "anna", "/ca.crt"}));
    EXPECT_EQ(server_entry_json(described).dump().find("s3cret"), std::string::npos);
}

TEST(ServerCommands, a_server_elsewhere_without_the_clinics_ca_is_refused_before_connecting) {
    TempDir config;
    const ScopedEnv home("XDG_CONFIG_HOME", config.path().string());
    CommandTable commands;
    add_server_commands(commands, std::nullopt);
    for (const char* name : {"test_clinic_server", "use_clinic_server"}) {
        SCOPED_TRACE(name);
        const Reply reply = commands.dispatch(
            name, R"({"server":{"host":"clinic.invalid","name":"velmora","user":"anna"},)"
                  R"("password":"s3cret"})");
        EXPECT_FALSE(reply.ok);
        EXPECT_NE(reply.text.find("the settings name no CA certificate"), std::string::npos)
            << reply.text;
    }
    EXPECT_FALSE(std::filesystem::exists(config.path() / "com.velmora.desktop" / "config.json"));
    const Reply state = commands.dispatch("get_clinic_server", "{}");
    ASSERT_TRUE(state.ok) << state.text;
    EXPECT_EQ(
        nlohmann::json::parse(state.text),
        nlohmann::json::parse(R"({"in_use":null,"configured":null,"from_environment":false})"));
}

// The tests below need the throwaway cluster of tests/host/with-postgres.
std::optional<std::string> test_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return value;
}

TEST(ClinicServer, the_command_line_works_on_the_server_the_variable_names) {
    Clinic clinic;
    if (clinic.practice().engine() != Engine::postgres)
        GTEST_SKIP() << "runs against a server (host_tests_on_postgres)";
    const ScopedEnv url("VELMORA_DATABASE_URL", clinic.practice().conninfo());
    TempDir data;
    const auto outcome =
        velmora_cli(data.path(), "--invoke create_patient " +
                                     testing::shell_word(R"({"data":{"name":"Wang Fang"}})"));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(clinic.call("get_patient_count"), 1);
    EXPECT_FALSE(std::filesystem::exists(data.path() / "tcm_patients.db"));
}

TEST(ClinicServer, a_lost_connection_fails_one_command_whole_and_the_next_one_reconnects) {
    Clinic clinic;
    if (clinic.practice().engine() != Engine::postgres)
        GTEST_SKIP() << "runs against a server (host_tests_on_postgres)";
    const std::string patient = clinic.new_patient();
    const auto cut_off = [&] {
        // As a server restart does to every seat: the session ends under the seat's feet.
        auto admin = clinic.practice().open();
        EXPECT_EQ(scalar(*admin,
                         "SELECT count(*) FROM (SELECT pg_terminate_backend(pid) FROM "
                         "pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                         "backend_type = 'client backend' AND "
                         "query NOT LIKE '%pg_terminate_backend%') ended"),
                  "1");
    };
    cut_off();
    EXPECT_EQ(clinic.error("update_patient",
                           json{{"id", patient}, {"data", {{"phone", "555-0101"}}}}.dump()),
              "The clinic server cannot be reached");
    EXPECT_EQ(clinic.call("get_patient", {{"id", patient}})["phone"], nullptr);
    EXPECT_EQ(clinic.call("get_patient_count"), 1);
    // The statements compiled before are compiled again on the new session.
    clinic.call("update_patient", {{"id", patient}, {"data", {{"phone", "555-0102"}}}});
    EXPECT_EQ(clinic.call("get_patient", {{"id", patient}})["phone"], "555-0102");
    // Created, viewed once, and the one update that went through.
    EXPECT_EQ(clinic.call("verify_audit_log")["entries"], 3);
    EXPECT_EQ(scalar(clinic.db(), "SELECT count(*) FROM audit_log WHERE action = 'updated'"), "1");
}

TEST(ClinicServer, a_practice_of_a_newer_version_is_refused_before_anything_is_written) {
    Clinic clinic;
    if (clinic.practice().engine() != Engine::postgres)
        GTEST_SKIP() << "runs against a server (host_tests_on_postgres)";
    {
        auto lock = clinic.db().lock();
        EXPECT_TRUE(check_server_practice(clinic.db()));
        clinic.db().exec(
            ("UPDATE schema_version SET version = " + std::to_string(kSchemaVersion + 1)).c_str());
        // The seat's own check and the migrations (an owner's start) refuse it alike.
        for (const auto& start :
             {std::function<void()>([&] { check_server_practice(clinic.db()); }),
              std::function<void()>([&] { migrate(clinic.db()); })}) {
            try {
                start();
                ADD_FAILURE() << "accepted";
            } catch (const DbError& refused) {
                EXPECT_EQ(std::string(refused.what()),
                          "The practice on the clinic server was set up by a newer version of "
                          "Velmora (schema " +
                              std::to_string(kSchemaVersion + 1) + "; this version knows " +
                              std::to_string(kSchemaVersion) +
                              "): update Velmora on this computer.");
            }
        }
    }
    // The seat's start refuses it the same way and leaves the practice as it was.
    const ScopedEnv url("VELMORA_DATABASE_URL", clinic.practice().conninfo());
    TempDir data;
    const auto outcome = velmora_cli(
        data.path(), "--invoke create_patient " + testing::shell_word(R"({"data":{"name":"X"}})"));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("set up by a newer version of Velmora"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(scalar(clinic.db(), "SELECT count(*) FROM patients"), "0");
}

TEST(ClinicServer, tls_is_refused_with_a_certificate_of_another_ca_or_for_another_name) {
    const auto server = test_variable("VELMORA_TEST_TLS_SERVER");
    if (!server) GTEST_SKIP() << "runs against a server (host_tests_on_postgres)";
    const std::string ca = *test_variable("VELMORA_TEST_TLS_CA");
    const std::string other_ca = *test_variable("VELMORA_TEST_TLS_OTHER_CA");
    TempDir dir;
    const auto connect_error = [&](const std::string& conninfo) -> std::string {
        try {
            require_verified_tls(conninfo);
            auto db = Database::connect(conninfo, dir.path());
            return "ssl " + scalar(*db,
                                   "SELECT CASE WHEN ssl THEN 'on' ELSE 'off' END FROM "
                                   "pg_stat_ssl WHERE pid = pg_backend_pid()");
        } catch (const DbError& error) {
            return error.what();
        }
    };
    // The certificate is for clinic.test; the address is this computer's.
    EXPECT_EQ(
        connect_error("host=clinic.test " + *server + " sslmode=verify-full sslrootcert=" + ca),
        "ssl on");
    EXPECT_NE(connect_error("host=clinic.test " + *server +
                            " sslmode=verify-full sslrootcert=" + other_ca)
                  .find("certificate verify failed"),
              std::string::npos);
    EXPECT_NE(connect_error("host=127.0.0.1 " + *server + " sslmode=verify-full sslrootcert=" + ca)
                  .find("server certificate for \"clinic.test\" (and 1 other name) does not match "
                        "host name \"127.0.0.1\""),
              std::string::npos);
}

}  // namespace
}  // namespace velmora
