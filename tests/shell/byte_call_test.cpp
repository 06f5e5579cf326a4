/*
 * Checks how an address is split into a command name and JSON arguments, and which page origin may
 * make such calls. The name is the single segment after /ipc/, and the arguments are the
 * percent-decoded query.
 */
#include "shell/byte_call.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ByteCall, names_the_command_and_decodes_the_arguments) {
    // %E5%BC%A0 is one character in three UTF-8 bytes. The ampersand and question mark inside the
    // file name are encoded as %26 and %3F and must come back as part of it.
    const auto call = parse_byte_call(
        "velmora://localhost/ipc/save_patient_file_bytes?"
        "%7B%22patientId%22%3A%22p%201%22%2C%22filename%22%3A%22%E5%BC%A0%20%26%20%3F.pdf%22%7D");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->command, "save_patient_file_bytes");
    EXPECT_EQ(call->args, R"({"patientId":"p 1","filename":"张 & ?.pdf"})");

    const auto bare = parse_byte_call("velmora://localhost/ipc/save_insurance_card");
    ASSERT_TRUE(bare);
    // Without a query the arguments are an empty object, which is still valid JSON.
    EXPECT_EQ(bare->args, "{}");
}

TEST(ByteCall, refuses_addresses_that_are_not_a_byte_call) {
    // The first rows vary the host, port, user, scheme and path; the next spoil the command name,
    // with a slash counting even when encoded. The last three have a zero byte, a byte that is not
    // UTF-8 and a broken escape.
    for (const char* uri : {
             "velmora://evil/ipc/save_insurance_card",
             "velmora://localhost:80/ipc/save_insurance_card",
             "velmora://user@localhost/ipc/save_insurance_card",
             "asset://localhost/ipc/save_insurance_card",
             "http://localhost/ipc/save_insurance_card",
             "velmora://localhost/index.html",
             "velmora://localhost/ipc/",
             "velmora://localhost/ipc/a/b",
             "velmora://localhost/ipc/a%2Fb",
             "velmora://localhost/ipc/..%2Findex",
             "velmora://localhost/ipc/Save",
             "velmora://localhost/ipc/save#x",
             "velmora://localhost/ipc/save?%7B%00%7D",
             "velmora://localhost/ipc/save?%FF",
             "velmora://localhost/ipc/save?%zz",
         }) {
        EXPECT_FALSE(parse_byte_call(uri)) << uri;
    }
}

TEST(ByteCall, only_our_own_origin_may_call) {
    // The origin must match exactly: a trailing slash, a port or capitals are enough to refuse it.
    EXPECT_TRUE(is_app_origin("velmora://localhost"));
    for (const char* origin : {"null", "", "velmora://localhost/", "http://localhost",
                               "velmora://localhost:1", "VELMORA://localhost"})
        EXPECT_FALSE(is_app_origin(origin)) << origin;
}

}  // namespace
}  // namespace velmora
