#include "shell/reply_script.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace velmora {
namespace {

// The one script that hands `json` over.
std::string script_of(std::uint64_t slot, std::string_view json) {
    auto scripts = reply_scripts(slot, json);
    EXPECT_TRUE(scripts);
    EXPECT_EQ(scripts->size(), 1u);
    return scripts->front();
}

// The argument a script passes to the reply function, read back as JSON.
nlohmann::json handed_value(const std::string& script) {
    const std::string prefix = std::string(kReplyFunction) + "(";
    EXPECT_EQ(script.substr(0, prefix.size()), prefix);
    EXPECT_EQ(script.back(), ')');
    // The marks of a joined column are bare control characters, which a script takes in a text
    // and JSON does not.
    std::string text = script.substr(prefix.size(), script.size() - prefix.size() - 1);
    for (const auto& [mark, escape] : {std::pair{'\x1f', "\\u001f"}, std::pair{'\x1e', "\\u001e"}})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, 1, escape);
    return nlohmann::json::parse(text);
}

// A column as the page reads it: a joined text cut at its separators, the null mark read as null.
nlohmann::json column_values(const nlohmann::json& column) {
    if (!column.is_string()) return column;
    nlohmann::json values = nlohmann::json::array();
    const std::string text = column;
    for (std::size_t begin = 0;;) {
        const std::size_t end = std::min(text.find('\x1f', begin), text.size());
        const std::string value = text.substr(begin, end - begin);
        values.push_back(value == "\x1e" ? nlohmann::json() : nlohmann::json(value));
        if (end == text.size()) return values;
        begin = end + 1;
    }
}

// What the page makes of the scripts: the parts joined, and the columns of a table made records
// again under its keys.
nlohmann::json handed_reply(const std::vector<std::string>& scripts) {
    nlohmann::json joined;
    for (const std::string& script : scripts) {
        nlohmann::json handed = handed_value(script);
        nlohmann::json part = handed[1];
        if (handed.size() == 4) {
            nlohmann::json records = nlohmann::json::array();
            for (auto& column : part) column = column_values(column);
            for (std::size_t i = 0; i < handed[3]; ++i) {
                nlohmann::json record = nlohmann::json::object();
                for (std::size_t k = 0; k < handed[2].size(); ++k)
                    record[handed[2][k]] = part[k].is_null() ? nullptr : part[k][i];
                records.push_back(record);
            }
            part = records;
        }
        if (joined.is_null())
            joined = part;
        else
            for (auto& item : part) joined.push_back(item);
    }
    return joined;
}

bool all_ascii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

TEST(ReplyScript, hands_the_reply_under_its_slot_and_keeps_ascii_as_it_is) {
    const std::string json = R"({"id":"p-1","name":"Lan \"Wei\"\\","notes":"a\nb</script>"})";
    EXPECT_EQ(script_of(42, json), std::string(kReplyFunction) + "([42," + json + "])");
}

TEST(ReplyScript, hands_a_list_of_alike_records_over_as_columns_under_their_keys) {
    // Columns of texts go joined, a null marked; others as arrays, a column of nulls as one null.
    const std::string json = R"([{"id":"p-1","name":"Lan","visits":[{"a":1}],"n":1,"notes":null},)"
                             R"({"id":"p-2","name":null,"visits":[],"n":2,"notes":null}])";
    EXPECT_EQ(script_of(7, json),
              std::string(kReplyFunction) + "([7,[\"p-1\x1fp-2\",\"Lan\x1f\x1e\"," +
                  R"([[{"a":1}],[]],[1,2],null],)" + R"(["id","name","visits","n","notes"],2]))");
    EXPECT_EQ(script_of(2, R"([{"名":"张"}])"),
              std::string(kReplyFunction) + R"(([2,["\u5f20"],["\u540d"],1]))");
}

TEST(ReplyScript, joins_a_column_of_texts_only_where_no_value_could_be_taken_for_a_mark) {
    for (const auto& [values, joined] : std::vector<std::pair<std::string, bool>>{
             {R"("a","","b\"c\\")", true},
             {R"("","")", true},
             {R"(null,"x",null)", true},
             {R"("a\u001fb","c")", false},
             {R"("\u001E","c")", false},
             {R"("a\u001e","c")", false},
             {R"("a\u0001\u0010","c")", true},
             {R"("a",1)", false},
             {R"("a",true)", false},
             {R"("a",["b"])", false},
         }) {
        const nlohmann::json column = nlohmann::json::parse("[" + values + "]");
        nlohmann::json list = nlohmann::json::array();
        for (const auto& value : column) list.push_back({{"v", value}, {"k", 1}});
        const std::string script = script_of(0, list.dump());
        // The writer puts the keys in order: "k", then "v".
        EXPECT_EQ(handed_value(script)[1][1].is_string(), joined) << values;
        EXPECT_TRUE(handed_reply({script}) == list) << values;
    }
}

TEST(ReplyScript, hands_lists_of_records_that_differ_over_as_they_are) {
    for (const std::string json : {
             R"([{"id":1,"name":"a"},{"name":"b","id":2}])",  // another order
             R"([{"id":1,"name":"a"},{"id":2}])",             // a key fewer
             R"([{"id":1},{"id":2,"name":"b"}])",             // a key more
             R"([{"id":1},{}])",
             R"([{},{"id":1}])",
             R"([{},{}])",  // no keys to make the records again by
             R"([{"id":1},2])",
             R"([{"id":1}, {"id":2}])",  // not as the host writes it
             R"([{"id":1},{"id":2}]x)",
         }) {
        const std::string script = script_of(0, json);
        EXPECT_EQ(script, std::string(kReplyFunction) + "([0," + json + "])");
    }
}

TEST(ReplyScript, writes_every_character_beyond_ascii_as_an_escape_of_the_same_text) {
    for (const std::string text : {
             "张伟",
             "é and ü",
             "\u2028 \u2029 line separators",
             "😀 outside the basic plane 𠀀",
             "肝郁气滞 (liver qi stagnation), 舌淡红苔薄白",
         }) {
        const std::string json = nlohmann::json{{"name", text}, {"n", 1}}.dump();
        const std::string script = script_of(1, json);
        EXPECT_TRUE(all_ascii(script)) << text;
        EXPECT_EQ(handed_value(script), nlohmann::json::array({1, nlohmann::json::parse(json)}))
            << text;
    }
    EXPECT_EQ(script_of(3, "\"张😀\""),
              std::string(kReplyFunction) + "([3,\"\\u5f20\\ud83d\\ude00\"])");
}

TEST(ReplyScript, finds_characters_at_any_place_among_the_ascii_runs) {
    // The ASCII runs are skipped eight bytes at a time: a character on either side of each
    // boundary, and at the very end, is escaped all the same.
    for (std::size_t at = 0; at < 20; ++at) {
        const std::string json =
            "\"" + std::string(at, 'a') + "张" + std::string(at % 3, 'b') + "\"";
        EXPECT_EQ(script_of(0, json), std::string(kReplyFunction) + "([0,\"" +
                                          std::string(at, 'a') + "\\u5f20" +
                                          std::string(at % 3, 'b') + "\"])");
    }
}

TEST(ReplyScript, bytes_that_are_not_utf8_become_the_replacement_character) {
    for (const std::string broken :
         {"\xFF", "\xC0\x80", "\xE5\xBC", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        const std::string script = script_of(0, "\"a" + broken + "b\"");
        EXPECT_TRUE(all_ascii(script));
        const std::string text = handed_value(script)[1];
        EXPECT_EQ(text.substr(0, 1), "a");
        EXPECT_EQ(text.substr(text.size() - 1), "b");
        EXPECT_NE(text.find("\uFFFD"), std::string::npos);
        EXPECT_EQ(text.find_first_not_of("ab\uFFFD"), std::string::npos);
    }
}

TEST(ReplyScript, leaves_a_text_naming_proto_to_the_json_path) {
    EXPECT_FALSE(reply_scripts(0, R"([{"__proto__":{"admin":true}}])"));
    EXPECT_FALSE(reply_scripts(0, R"([{"name":"__proto__"}])"));
    EXPECT_TRUE(reply_scripts(0, R"([{"name":"proto"}])"));
}

TEST(ReplyScript, cuts_a_long_array_between_its_elements_into_parts_that_join_to_it) {
    // Elements with nested arrays and objects, and strings holding brackets, commas, quotes and
    // backslashes that must not be taken for the array's own.
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 300; ++i)
        list.push_back(
            {{"id", i},
             {"name", std::string(i % 11, 'x') + (i % 7 ? "Lan \"],[{\" 张" : "\\\\\",{")},
             {"tags", {"a,b", nlohmann::json::array({1, 2})}},
             {"nested", {{"x", "}]"}}},
             {"note", i % 100 == 99 ? nlohmann::json("n") : nlohmann::json()}});
    const std::string json = list.dump();
    const auto scripts = reply_scripts(5, json, 2000);
    ASSERT_TRUE(scripts);
    EXPECT_GT(scripts->size(), 5u);
    int null_notes = 0;
    int some_notes = 0;
    for (const std::string& script : *scripts) {
        EXPECT_TRUE(all_ascii(script));
        EXPECT_LT(script.size(), 2 * 2000 + 400);
        const nlohmann::json handed = handed_value(script);
        EXPECT_EQ(handed[0], 5);
        ASSERT_EQ(handed[1].size(), 5u);
        EXPECT_EQ(handed[1][0].size(), handed[3]);
        EXPECT_EQ(handed[2], nlohmann::json::parse(R"(["id","name","nested","note","tags"])"));
        (handed[1][3].is_null() ? null_notes : some_notes) += 1;
    }
    // Notes are null but in every hundredth record: most parts carry them as one null.
    EXPECT_GT(null_notes, 0);
    EXPECT_GT(some_notes, 0);
    EXPECT_TRUE(handed_reply(*scripts) == list);

    // Records that differ are cut the same way, and go as they are.
    list[150].erase("tags");
    const auto mixed = reply_scripts(5, list.dump(), 2000);
    ASSERT_TRUE(mixed);
    EXPECT_GT(mixed->size(), 5u);
    EXPECT_EQ(handed_value(mixed->front()).size(), 2u);
    EXPECT_TRUE(handed_reply(*mixed) == list);
}

TEST(ReplyScript, hands_other_values_and_short_arrays_over_whole) {
    const std::string object =
        nlohmann::json{{"list", nlohmann::json::array({std::string(3000, 'x'), "y", "z"})}}.dump();
    const std::string array = nlohmann::json::array({std::string(3000, 'x'), "y"}).dump();
    for (const std::string& json :
         {object, array, std::string("  [ ]"), std::string("\"[1,2]\"")}) {
        const auto scripts = reply_scripts(0, json, 1000);
        ASSERT_TRUE(scripts);
        ASSERT_EQ(scripts->size(), 1u) << json.substr(0, 20);
        EXPECT_EQ(handed_value(scripts->front())[1], nlohmann::json::parse(json));
    }
}

}  // namespace
}  // namespace velmora
