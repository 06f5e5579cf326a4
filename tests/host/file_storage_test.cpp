/*
 * These tests drive the file commands through a Clinic fixture, which takes a command name with
 * JSON arguments, or arguments plus raw bytes, and then compare the answer with what lies on disk
 * under the claims and cards folders. Refusals are checked twice over, by the error text and by
 * the absence of any written file. Claim files belong to a patient's folder, while cards share one
 * folder and are looked up through names held in the patient row. Where the order of listed files
 * matters, the tests set the times themselves instead of waiting for the clock.
 */
#include <gtest/gtest.h>
#include <utime.h>

#include <fstream>
#include <thread>

#include "db/file_storage.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::Clinic;
using testing::scalar;
using testing::slurp;
namespace fs = std::filesystem;

// Sets the access and modification times alike, in seconds since the epoch. ASSERT_EQ returns from
// this helper alone, so the calling test goes on after a failure here.
void set_mtime(const fs::path& path, time_t seconds) {
    const utimbuf times{seconds, seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

TEST(FileStorage, names_must_be_one_plain_path_component) {
    // Covers the empty name, the two special folder names, and separators in the middle, after
    // dots and at the start.
    for (const char* bad : {"", ".", "..", "a/b", "../x", "/etc"})
        EXPECT_THROW(require_plain_component(bad), std::invalid_argument) << bad;
    // The explicit length 3 keeps the NUL inside the name. Built from a plain C string it would
    // end at "a", which is an accepted name, and the case would test nothing.
    EXPECT_THROW(require_plain_component(std::string("a\0b", 3)), std::invalid_argument);
    // Leading dots are fine as long as the whole name is not "." or "..", so "..a" and ".hidden"
    // pass, as do spaces and non-ASCII letters.
    for (const char* good : {"a", "..a", "claim 1.txt", "报告.pdf", ".hidden"})
        EXPECT_NO_THROW(require_plain_component(good)) << good;
}

TEST(FileStorage, refused_names_touch_nothing) {
    Clinic clinic;
    // The bad part moves between patientId, filename, side and extension, because each of them
    // ends up in a path and one unchecked argument would be enough to leave the folder.
    const std::vector<std::pair<std::string, json>> calls{
        {"save_claim_file", {{"patientId", "p"}, {"filename", "../escape.txt"}, {"content", "x"}}},
        {"save_claim_file", {{"patientId", ".."}, {"filename", "x.txt"}, {"content", "x"}}},
        {"save_insurance_card",
         {{"patientId", "p"}, {"side", "front/../../x"}, {"fileBytes", {1}}, {"extension", "png"}}},
        {"save_insurance_card",
         {{"patientId", "p"}, {"side", "front"}, {"fileBytes", {1}}, {"extension", "png/x"}}},
        {"delete_claim_file", {{"patientId", "p"}, {"filename", ".."}}},
        {"read_claim_file", {{"patientId", "p"}, {"filename", "../../tcm_patients.db"}}},
        {"open_claim_folder", {{"patientId", "a/b"}}},
    };
    // One shared phrase is searched for, so the commands may word the rest of the message
    // differently.
    for (const auto& [name, args] : calls)
        EXPECT_NE(clinic.error(name, args.dump()).find("single plain path component"),
                  std::string::npos)
            << name << " " << args;
    // Even the parent folders must be absent, which shows that names are checked before any folder
    // is created.
    EXPECT_FALSE(fs::exists(clinic.dir() / "claims"));
    EXPECT_FALSE(fs::exists(clinic.dir() / "cards"));
    EXPECT_FALSE(fs::exists(clinic.dir() / "escape.txt"));
}

TEST(FileStorage, cards_are_saved_per_side_and_found_through_the_patient_row) {
    Clinic clinic;
    const std::string id = clinic.new_patient();
    // A patient without a card gives null, not an error.
    EXPECT_TRUE(
        clinic.call("get_insurance_card_path", {{"patientId", id}, {"side", "front"}}).is_null());

    const std::string png = clinic.call("save_insurance_card", {{"patientId", id},
                                                                {"side", "front"},
                                                                {"fileBytes", {137, 80, 78, 71}},
                                                                {"extension", "png"}});
    // The same side is saved again with another extension and no bytes. The extension is part of
    // the file name, so this makes a second file, and the png read below must still hold its four
    // bytes.
    const std::string jpg = clinic.call(
        "save_insurance_card",
        {{"patientId", id}, {"side", "front"}, {"fileBytes", json::array()}, {"extension", "jpg"}});
    EXPECT_EQ(png, id + "_front.png");
    // 137 is 0x89 and 80, 78, 71 are "PNG". The hex escape ends before the P because P is no hex
    // digit.
    EXPECT_EQ(slurp(clinic.dir() / "cards" / png), "\x89PNG");
    EXPECT_EQ(fs::file_size(clinic.dir() / "cards" / jpg), 0u);  // empty bytes, empty file

    // The lookup follows the names in the row. The front now points at the jpg, while the back
    // names a file that was never saved.
    clinic.call("update_patient",
                {{"id", id},
                 {"data", {{"insurance_card_front", jpg}, {"insurance_card_back", "gone.png"}}}});
    EXPECT_EQ(clinic.call("get_insurance_card_path", {{"patientId", id}, {"side", "front"}}),
              (clinic.dir() / "cards" / jpg).string());
    // Any side but exactly "front" is the back card, whose file is missing.
    EXPECT_TRUE(
        clinic.call("get_insurance_card_path", {{"patientId", id}, {"side", "Front"}}).is_null());
    // An unknown patient is an error, unlike a known patient whose card is missing.
    EXPECT_EQ(clinic.error("get_insurance_card_path", R"({"patientId":"nobody","side":"front"})"),
              "Query returned no rows");
}

TEST(FileStorage, bytes_given_beside_the_arguments_are_stored_exactly) {
    Clinic clinic;
    const std::string id = clinic.new_patient();
    // 3 MiB plus 7 is 3145735 bytes, an odd size that leaves a remainder for any power-of-two
    // block, so a lost tail would show.
    std::vector<std::uint8_t> picture(3 * 1024 * 1024 + 7);
    // Multiplying and shifting scatters the values: the first three bytes are 0, 187 and 119. A
    // dropped, repeated or swapped block would therefore not go unnoticed as it could in a file of
    // equal bytes.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    const Reply card =
        clinic.with_bytes("save_insurance_card",
                          {{"patientId", id}, {"side", "back"}, {"extension", "jpg"}}, picture);
    ASSERT_TRUE(card.ok) << card.text;
    // The reply text is JSON, so the file name arrives inside quotes.
    EXPECT_EQ(card.text, "\"" + id + "_back.jpg\"");
    EXPECT_EQ(slurp(clinic.dir() / "cards" / (id + "_back.jpg")),
              std::string(picture.begin(), picture.end()));

    const Reply pdf = clinic.with_bytes("save_patient_file_bytes",
                                        {{"patientId", id}, {"filename", "note.pdf"}}, {0, 37, 0});
    ASSERT_TRUE(pdf.ok) << pdf.text;
    // 37 is '%'. The zero bytes at both ends would be lost if the content were handled as a C
    // string anywhere, and the length 3 keeps them in the expected value too.
    EXPECT_EQ(slurp(clinic.dir() / "claims" / id / "note.pdf"), std::string("\0%\0", 3));

    // The same errors as over the bridge, and bytes in both places are refused.
    struct Case {
        const char* command;
        json args;
        // A part of the expected message, not the whole of it.
        const char* error;
    };
    const std::vector<Case> cases{
        {"save_patient_file_bytes",
         {{"patientId", id}, {"filename", "x.pdf"}, {"fileBytes", {1}}},
         "invalid args for command save_patient_file_bytes: argument 'fileBytes' is given both "
         "in the arguments and as the request body"},
        {"save_patient_file_bytes",
         {{"patientId", id}},
         "invalid args for command save_patient_file_bytes: argument 'filename' is missing"},
        {"save_patient_file_bytes",
         {{"patientId", id}, {"filename", "../x.pdf"}},
         "must be a single plain path component"},
        {"no_such_command", json::object(), "unknown command: no_such_command"},
    };
    for (const auto& c : cases) {
        // The same two-byte body goes with each case, so the arguments or the command name must be
        // what causes the refusal.
        const Reply reply = clinic.with_bytes(c.command, c.args, {1, 2});
        EXPECT_FALSE(reply.ok) << c.args;
        EXPECT_NE(reply.text.find(c.error), std::string::npos) << reply.text;
    }
    // The first case names x.pdf, so a file here would mean that bytes were stored before the
    // double argument was noticed.
    EXPECT_FALSE(fs::exists(clinic.dir() / "claims" / id / "x.pdf"));
}

TEST(FileStorage, claim_files_list_newest_first_and_overwrite_in_place) {
    Clinic clinic;
    // A patient with no files yet gives an empty list, not an error about a missing folder.
    EXPECT_EQ(clinic.call("list_claim_files", {{"patientId", "p"}}), json::array());
    const std::string a = clinic.call(
        "save_claim_file", {{"patientId", "p"}, {"filename", "a.txt"}, {"content", "ISA*00~"}});
    clinic.call("save_patient_file_bytes",
                {{"patientId", "p"}, {"filename", "b.pdf"}, {"fileBytes", {37, 80, 68, 70}}});
    clinic.call("save_claim_file", {{"patientId", "p"}, {"filename", "c.txt"}, {"content", "c"}});
    // A folder among the files must not be listed: the size of 3 expected below counts a.txt,
    // b.pdf and c.txt.
    fs::create_directories(clinic.dir() / "claims" / "p" / "sub");
    // A file's time is its copy's in a folder, the kept one on a server.
    const auto date = [&](const std::string& name, time_t seconds) {
        if (clinic.practice().engine() == Engine::sqlite)
            return set_mtime(clinic.dir() / "claims" / "p" / name, seconds);
        // RETURNING 1 makes the update yield a row when it matched one, so a mistyped path fails
        // here instead of leaving the time unchanged.
        EXPECT_EQ(scalar(clinic.db(),
                         "UPDATE practice_files SET modified_at = " + std::to_string(seconds) +
                             " WHERE path = 'claims/p/" + name + "' RETURNING 1"),
                  "1");
    };
    // With these times alone the order would be b, c, a, which matches neither the order of saving
    // nor that of the names.
    date("a.txt", 1000);
    date("b.pdf", 3000);
    date("c.txt", 2000);
    EXPECT_EQ(a, (clinic.dir() / "claims" / "p" / "a.txt").string());

    // Overwriting gives a.txt the current time, far later than 3000, and so moves it from last
    // place to first.
    clinic.call("save_claim_file",
                {{"patientId", "p"}, {"filename", "a.txt"}, {"content", "newer"}});
    const json list = clinic.call("list_claim_files", {{"patientId", "p"}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["filename"], "a.txt");
    // The length of "newer". The first content had 7 bytes, so a leftover tail would show up here.
    EXPECT_EQ(list[0]["size_bytes"], 5);
    EXPECT_EQ(list[1]["filename"], "b.pdf");
    // The reported creation time is the modification time set above.
    EXPECT_EQ(list[1]["created_at"], 3000);
    EXPECT_EQ(list[2]["filename"], "c.txt");
    EXPECT_EQ(clinic.call("read_claim_file", {{"patientId", "p"}, {"filename", "a.txt"}}), "newer");
}

TEST(FileStorage, read_and_delete_edge_cases) {
    Clinic clinic;
    // 0xff and 0xfe cannot occur in UTF-8. The bytes can be stored, but reading them back as text
    // has to fail.
    clinic.call("save_patient_file_bytes",
                {{"patientId", "p"}, {"filename", "bin"}, {"fileBytes", {0xff, 0xfe}}});
    EXPECT_NE(clinic.error("read_claim_file", R"({"patientId":"p","filename":"bin"})")
                  .find("valid UTF-8"),
              std::string::npos);
    EXPECT_NE(clinic.error("read_claim_file", R"({"patientId":"p","filename":"missing"})")
                  .find("No such file"),
              std::string::npos);
    // Deleting a file that is not there succeeds, so a repeated delete does no harm.
    EXPECT_TRUE(
        clinic.call("delete_claim_file", {{"patientId", "p"}, {"filename", "missing"}}).is_null());
    clinic.call("delete_claim_file", {{"patientId", "p"}, {"filename", "bin"}});
    EXPECT_FALSE(fs::exists(clinic.dir() / "claims" / "p" / "bin"));
}

TEST(FileStorage, write_failures_carry_the_system_message) {
    Clinic clinic;
    // The temporary stream closes at the end of this statement, leaving an ordinary file in the
    // way. Creating claims/p beneath it then fails, whatever rights the user has.
    std::ofstream(clinic.dir() / "claims") << "a file where the folder should be";
    const std::string error =
        clinic.error("save_claim_file", R"({"patientId":"p","filename":"x","content":""})");
    EXPECT_NE(error.find("claims"), std::string::npos) << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

TEST(FileStorage, open_claim_folder_creates_the_folder_and_hands_it_to_the_desktop_opener) {
    Clinic clinic;
    // A stand-in xdg-open first on PATH records what it was asked to open.
    const fs::path bin = clinic.dir() / "bin";
    fs::create_directories(bin);
    const fs::path record = clinic.dir() / "opened.txt";
    // The script writes to a .tmp file and renames it. A rename is atomic, so the waiting loop
    // below sees either no record or a complete one. The stream is closed before the script is
    // run, since Linux refuses to execute a file that is still open for writing.
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << ".tmp' && mv '"
        << record.string() << ".tmp' '" << record.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    EXPECT_TRUE(clinic.call("open_claim_folder", {{"patientId", "p1"}}).is_null());
    setenv("PATH", old_path.c_str(), 1);

    EXPECT_TRUE(fs::is_directory(clinic.dir() / "claims" / "p1"));
    // Waits up to 200 times 10 ms, two seconds in all, because the opener may still be running
    // when the command has answered.
    for (int i = 0; i < 200 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The script prints its argument without a newline, so the record equals the path exactly.
    EXPECT_EQ(slurp(record), (clinic.dir() / "claims" / "p1").string());
}

}  // namespace
}  // namespace velmora
