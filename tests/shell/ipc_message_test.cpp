/*
 * Checks how parse_ipc_message splits a JSON message into a decoded command name and the untouched
 * source text of its arguments. Text that is not exactly one object with a string "cmd" throws
 * IpcMessageError.
 */
#include "shell/ipc_message.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(IpcMessage, takes_the_command_and_the_raw_arguments) {
    // The note holds a brace and an escaped quote inside a string, so counting braces without
    // tracking strings would cut the arguments short.
    const std::string text =
        R"({"cmd":"save_insurance_card","args":{"patientId":"p1","fileBytes":[255,216,0],)"
        R"("extension":"jpg","note":"a } and a \" inside"}})";
    const IpcMessage message = parse_ipc_message(text);
    EXPECT_EQ(message.cmd, "save_insurance_card");
    EXPECT_EQ(
        message.args,
        R"({"patientId":"p1","fileBytes":[255,216,0],"extension":"jpg","note":"a } and a \" inside"})");
}

TEST(IpcMessage, accepts_any_key_order_spacing_and_escapes) {
    const IpcMessage message = parse_ipc_message(
        " {\n \"args\" : { \"id\" : \"x\" } ,\t\"cmd\" : \"get_\\u0070atient\" }\n");
    EXPECT_EQ(message.cmd, "get_patient");
    EXPECT_EQ(message.args, R"({ "id" : "x" })");
}

TEST(IpcMessage, arguments_default_to_an_empty_object) {
    const IpcMessage message = parse_ipc_message(R"({"cmd":"list_patients"})");
    EXPECT_EQ(message.cmd, "list_patients");
    EXPECT_EQ(message.args, "{}");
}

TEST(IpcMessage, refuses_what_is_not_one_message_object) {
    for (const char* text : {
             "",
             "[]",
             "\"list_patients\"",
             "{}",
             R"({"args":{}})",
             R"({"cmd":42})",
             R"({"cmd":"a",})",
             R"({"cmd":"a","args":{"x":[1,2})",
             R"({"cmd":"a","args":"unterminated})",
             R"({"cmd":"a"} trailing)",
             R"({"cmd" "a"})",
             R"({cmd:"a"})",
         }) {
        EXPECT_THROW(parse_ipc_message(text), IpcMessageError) << text;
    }
}

}  // namespace
}  // namespace velmora
