#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

#include "db/archive_stream.h"
#include "db/offsite_copy.h"
#include "db/practice_archive.h"
#include "lib/startup.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using std::chrono::days;
using std::chrono::sys_days;
using testing::Clinic;
using testing::ScopedEnv;
using testing::TempDir;
namespace fs = std::filesystem;

constexpr const char* kPassphrase = "off-site 口令 horse";
const auto kDay = sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours(9);

// An entry of its own in the test keyring, so that no test sees another's passphrase.
KeyringEntry test_entry() {
    return KeyringEntry("com.velmora.tests", "offsite_passphrase", "Velmora test passphrase");
}

const Seat kSeat{"tester@example.com", "test-host"};

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void touch(const fs::path& file, std::chrono::system_clock::time_point modified) {
    std::ofstream(file) << "x";
    fs::last_write_time(file, std::chrono::file_clock::from_sys(modified));
}

TEST(OffsiteCopyNames, name_the_utc_moment_and_only_such_names_count_as_copies) {
    EXPECT_EQ(offsite_copy_name(kDay + std::chrono::milliseconds(1234)),
              "velmora-offsite-2025-03-04T09-00-01.234Z.velmora");
    const std::pair<const char*, bool> cases[] = {
        {"velmora-offsite-2025-03-04T09-00-01.234Z.velmora", true},
        {"velmora-offsite-2025-03-04T09-00-01.234Z.velmora.partial", false},
        {".velmora-offsite-2025-03-04T09-00-01.234Z.velmora.partial", false},
        {"velmora-offsite-2025-03-04T09-00-01Z.velmora", false},
        {"velmora-offsite-2025-03-04T09:00:01.234Z.velmora", false},
        {"velmora-offsite-latest.velmora", false},
        {"practice.velmora", false},
        {"velmora-offsite-2025-03-04T09-00-01.234Z.tar", false},
    };
    for (const auto& [name, copy] : cases) EXPECT_EQ(is_offsite_copy_name(name), copy) << name;
}

TEST(OffsiteCopyDue, counts_utc_calendar_days_since_the_last_good_copy) {
    const auto good = [](const char* at) { return OffsiteCopyResult{at, true}; };
    struct Case {
        std::optional<OffsiteCopyResult> last_good;
        int interval;
        std::chrono::system_clock::time_point now;
        bool due;
    };
    const Case cases[] = {
        {std::nullopt, 1, kDay, true},
        {good("2025-03-04T08:00:00+00:00"), 1, kDay, false},
        // Yesterday evening's copy: a daily one is due at the first start of the new UTC day.
        {good("2025-03-03T23:59:00+00:00"), 1, kDay, true},
        {good("2025-03-01T10:00:00+00:00"), 7, kDay, false},
        {good("2025-02-25T10:00:00+00:00"), 7, kDay, true},
        {good("not a time"), 1, kDay, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offsite_copy_due(c.last_good, c.interval, c.now), c.due)
            << (c.last_good ? c.last_good->at : "none") << " every " << c.interval;
}

TEST(OffsiteSettingsFile, reads_leniently_with_the_defaults) {
    const std::pair<nlohmann::json, std::tuple<std::optional<std::string>, int, int>> cases[] = {
        {nlohmann::json::parse(R"({"folder":"/media/usb","intervalDays":7,"keep":3})"),
         {"/media/usb", 7, 3}},
        {nlohmann::json::parse(R"({"folder":"/m"})"), {"/m", 1, 14}},
        {nlohmann::json::parse(R"({"folder":5,"intervalDays":0,"keep":"9"})"),
         {std::nullopt, 1, 14}},
        {nlohmann::json::parse("[1]"), {std::nullopt, 1, 14}},
        {nullptr, {std::nullopt, 1, 14}},
    };
    for (const auto& [file, expected] : cases) {
        const auto read = settings_from_file(file);
        EXPECT_EQ(std::tie(read.folder, read.interval_days, read.keep), expected) << file.dump();
    }
}

TEST(OffsitePrune, keeps_the_newest_copies_and_leaves_other_files_alone) {
    TempDir folder;
    const auto now = kDay + days(30);
    for (int day = 1; day <= 5; ++day)
        touch(folder.path() / offsite_copy_name(kDay + days(day)), now);
    const std::string killed = "." + offsite_copy_name(kDay) + ".partial";
    const std::string writing = "." + offsite_copy_name(now) + ".partial";
    touch(folder.path() / killed, now - std::chrono::hours(25));
    touch(folder.path() / writing, now - std::chrono::minutes(5));
    for (const char* other : {"practice.velmora", "notes.txt", ".velmora-offsite-x.partial"})
        touch(folder.path() / other, kDay);
    std::ostringstream log;
    prune_offsite_copies(folder.path(), 2, now, log);
    EXPECT_EQ(names_in(folder.path()),
              (std::set<std::string>{offsite_copy_name(kDay + days(4)),
                                     offsite_copy_name(kDay + days(5)), writing, "practice.velmora",
                                     "notes.txt", ".velmora-offsite-x.partial"}));
    EXPECT_EQ(log.str(), "");
}

// A practice with a patient, a card picture and a claim file, and off-site copies set up
// into a folder of their own.
class WithKeyring : public ::testing::Test {
  protected:
    void SetUp() override {
        test_entry().clear();
        patient_ = clinic_.new_patient("张伟");
        const Reply card = clinic_.with_bytes(
            "save_insurance_card",
            {{"patientId", patient_}, {"side", "front"}, {"extension", "jpg"}}, {1, 2, 3, 4});
        ASSERT_TRUE(card.ok) << card.text;
        clinic_.call("save_claim_file",
                     {{"patientId", patient_}, {"filename", "claim.txt"}, {"content", "837P"}});
    }
    void TearDown() override { test_entry().clear(); }

    void set_up(int keep = 14) {
        offsite_.configure({target_.path().string(), 1, keep}, kPassphrase);
    }
    // The copies in the folder, and nothing of a temporary name left beside them.
    std::vector<std::string> copies() const {
        std::vector<std::string> found;
        for (const auto& name : names_in(target_.path())) {
            EXPECT_FALSE(name.starts_with('.')) << "left in the folder: " << name;
            if (is_offsite_copy_name(name)) found.push_back(name);
        }
        return found;
    }
    ArchiveReport inspect(const std::string& name, const char* passphrase) {
        return inspect_practice_archive(clinic_.db(), target_.path() / name,
                                        {std::string(passphrase), {}, {}});
    }

    Clinic clinic_;
    std::string patient_;
    TempDir settings_, target_;
    OffsiteCopies offsite_{clinic_.db(), settings_.path(), test_entry()};
};

TEST_F(WithKeyring, a_copy_is_encrypted_verified_renamed_into_place_and_recorded) {
    set_up();
    const auto result = offsite_.copy(kSeat, kDay);
    ASSERT_TRUE(result && result->ok) << (result && result->error ? *result->error : "stopped");
    EXPECT_EQ(copies(), std::vector<std::string>{offsite_copy_name(kDay)});
    EXPECT_EQ(result->size, fs::file_size(target_.path() / *result->file));

    const ArchiveReport report = inspect(*result->file, kPassphrase);
    EXPECT_TRUE(report.encrypted);
    EXPECT_EQ(report.manifest["files"].size(), 2u);  // the card and the claim file
    for (const auto& table : report.manifest["tables"])
        if (table["name"] == "patients") {
            EXPECT_EQ(table["rows"], 1);
        }
    try {
        inspect(*result->file, "not the passphrase");
        ADD_FAILURE() << "opened with a wrong passphrase";
    } catch (const ArchiveError& refused) {
        EXPECT_STREQ(refused.what(), kWrongPassphrase);
    }

    const OffsiteStatus status = offsite_.status();
    ASSERT_TRUE(status.history.last && status.history.last_good);
    EXPECT_EQ(status.history.last->at, "2025-03-04T09:00:00+00:00");
    EXPECT_EQ(status.history.last_good->file, result->file);
    EXPECT_TRUE(status.passphrase_kept);
    EXPECT_FALSE(status.folder_missing);
    const json entry = clinic_.call("list_audit_entries", {{"limit", 1}})[0];
    EXPECT_EQ(entry["action"], "exported");
    EXPECT_EQ(entry["record_id"], (target_.path() / *result->file).string());
    EXPECT_EQ(entry["changes"][1]["new"], "off-site copy");
    // The passphrase is in the keyring only.
    for (const auto& name : names_in(settings_.path()))
        EXPECT_EQ(read_text(settings_.path() / name).find(kPassphrase), std::string::npos) << name;
}

TEST_F(WithKeyring, older_copies_beyond_keep_are_pruned_only_after_a_good_copy) {
    set_up(2);
    touch(target_.path() / offsite_copy_name(kDay - days(3)), kDay);
    touch(target_.path() / offsite_copy_name(kDay - days(2)), kDay);
    touch(target_.path() / "practice.velmora", kDay - days(9));
    ASSERT_TRUE(offsite_.copy(kSeat, kDay)->ok);
    EXPECT_EQ(copies(), (std::vector<std::string>{offsite_copy_name(kDay - days(2)),
                                                  offsite_copy_name(kDay)}));
    EXPECT_TRUE(fs::exists(target_.path() / "practice.velmora")) << "not a file this wrote";
}

TEST_F(WithKeyring, a_failure_is_recorded_and_leaves_no_file_under_a_final_name) {
    set_up();
    ASSERT_TRUE(offsite_.copy(kSeat, kDay)->ok);
    const auto good = offsite_.status().history.last_good;
    const fs::path unplugged = target_.path() / "unplugged";
    // Root writes into a folder whatever its mode says; the kernel's own folders refuse it.
    const fs::path unwritable = ::geteuid() == 0 ? fs::path("/sys") : target_.path() / "locked";
    struct Case {
        const char* name;
        std::function<void()> stage;
        const char* says;
    };
    const Case cases[] = {
        {"missing passphrase", [&] { test_entry().clear(); }, "No passphrase is kept"},
        {"missing folder",
         [&] {
             fs::create_directory(unplugged);
             offsite_.configure({unplugged.string(), 1, 14}, kPassphrase);
             fs::remove(unplugged);
         },
         "is missing"},
        {"unwritable folder",
         [&] {
             if (::geteuid() != 0) {
                 fs::create_directory(unwritable);
                 fs::permissions(unwritable, fs::perms::owner_read | fs::perms::owner_exec);
             }
             offsite_.configure({unwritable.string(), 1, 14}, std::nullopt);
         },
         "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.stage();
        const auto before = names_in(target_.path());
        const auto result = offsite_.copy(kSeat, kDay + days(1));
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ok);
        ASSERT_TRUE(result->error);
        EXPECT_NE(result->error->find(c.says), std::string::npos) << *result->error;
        EXPECT_EQ(result->error->find(kPassphrase), std::string::npos);
        EXPECT_EQ(names_in(target_.path()), before);
        const OffsiteStatus status = offsite_.status();
        ASSERT_TRUE(status.history.last);
        EXPECT_EQ(status.history.last->error, result->error);
        EXPECT_FALSE(status.history.last->ok);
        // The good copy stays the last good one while the folder is the same.
        if (status.settings.folder == target_.path().string()) {
            EXPECT_EQ(status.history.last_good->file, good->file);
        }
    }
}

TEST_F(WithKeyring, a_copy_is_due_once_a_day_and_never_without_settings) {
    EXPECT_FALSE(offsite_.copy_if_due(kSeat, kDay));
    set_up();
    ASSERT_TRUE(offsite_.copy_if_due(kSeat, kDay));
    EXPECT_FALSE(offsite_.copy_if_due(kSeat, kDay + std::chrono::hours(14)));
    ASSERT_TRUE(offsite_.copy_if_due(kSeat, kDay + days(1)));
    EXPECT_EQ(copies().size(), 2u);
    // A failed copy is no good copy: the next start tries again.
    test_entry().clear();
    EXPECT_FALSE(offsite_.copy_if_due(kSeat, kDay + days(2))->ok);
    EXPECT_TRUE(offsite_.copy_if_due(kSeat, kDay + days(2)));
}

TEST_F(WithKeyring, settings_are_checked_before_anything_is_kept) {
    const std::string folder = target_.path().string();
    const std::pair<OffsiteSettings, const char*> refused[] = {
        {{"relative/folder", 1, 14}, "full path"},
        {{folder + "/none", 1, 14}, "does not exist"},
        {{folder, 0, 14}, "interval"},
        {{folder, 91, 14}, "interval"},
        {{folder, 1, 0}, "keep"},
        {{std::nullopt, 1, 14}, "full path"},
    };
    for (const auto& [settings, says] : refused) {
        try {
            offsite_.configure(settings, kPassphrase);
            ADD_FAILURE() << "accepted " << settings.folder.value_or("no folder");
        } catch (const std::invalid_argument& failure) {
            EXPECT_NE(std::string(failure.what()).find(says), std::string::npos) << failure.what();
        }
    }
    EXPECT_THROW(offsite_.configure({folder, 1, 14}, std::nullopt), std::invalid_argument)
        << "the first set-up needs a passphrase";
    EXPECT_FALSE(test_entry().lookup());
    EXPECT_FALSE(offsite_.status().settings.folder);

    set_up();
    EXPECT_EQ(test_entry().lookup(), kPassphrase);
    offsite_.turn_off();
    EXPECT_FALSE(test_entry().lookup());
    EXPECT_FALSE(offsite_.status().settings.folder);
    EXPECT_TRUE(names_in(settings_.path()).empty());
}

// The commands, as the window and the command line call them, with the settings beside the
// seat's config.json.
TEST_F(WithKeyring, commands_set_up_copy_and_report) {
    TempDir config;
    const ScopedEnv home("XDG_CONFIG_HOME", config.path().string());
    const CommandTable table = make_command_table(clinic_.db());
    const auto call = [&](const char* name, const json& args) {
        const Reply reply = table.dispatch(name, args.dump());
        EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
        return reply.ok ? json::parse(reply.text) : json();
    };
    const json empty = call("get_offsite_status", json::object());
    EXPECT_EQ(empty.dump(),
              R"({"folder":null,"interval_days":1,"keep":14,"passphrase_kept":false,)"
              R"("folder_missing":false,"running":false,"last":null,"last_good":null})");
    const json set = call("set_offsite_settings", {{"folder", target_.path().string()},
                                                   {"intervalDays", 7},
                                                   {"keep", 5},
                                                   {"passphrase", kPassphrase}});
    EXPECT_EQ(set["interval_days"], 7);
    EXPECT_EQ(set["passphrase_kept"], true);
    EXPECT_TRUE(fs::exists(config.path() / "com.velmora.desktop" / "offsite-copy.json"));
    const json copied = call("copy_offsite_now", json::object());
    ASSERT_EQ(copied["last"]["ok"], true) << copied.dump();
    EXPECT_EQ(copied["last_good"], copied["last"]);
    EXPECT_EQ(copies().size(), 1u);
    const Reply cleared = table.dispatch("clear_offsite_settings", "{}");
    EXPECT_TRUE(cleared.ok) << cleared.text;
    const Reply again = table.dispatch("copy_offsite_now", "{}");
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.text, "Off-site copies are not set up");
}

TEST(WithoutKeyring, a_passphrase_that_cannot_be_kept_refuses_the_settings) {
    Clinic clinic;
    TempDir settings, target;
    OffsiteCopies offsite(clinic.db(), settings.path(), test_entry());
    try {
        offsite.configure({target.path().string(), 1, 14}, kPassphrase);
        ADD_FAILURE() << "kept a passphrase without a keyring";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("no Secret Service"), std::string::npos)
            << failure.what();
        EXPECT_EQ(std::string(failure.what()).find(kPassphrase), std::string::npos);
    }
    EXPECT_FALSE(offsite.status().settings.folder);
    EXPECT_FALSE(offsite.status().passphrase_kept);
}

}  // namespace
}  // namespace velmora
