/*
 * Pins down the text matching helpers: fold normalises text for comparison, search_terms cuts a
 * query into terms, term_coverage scores a text against those terms, and split_list breaks up a
 * typed list.
 */
#include <gtest/gtest.h>

#include "text_match.h"

namespace velmora::cloud {
namespace {

TEST(TextMatch, fold_lowercases_latin_drops_tone_marks_and_separators) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const auto& c : std::initializer_list<Case>{{"Zú Sān Lǐ", "zusanli"},
                                                     {"ST-36", "st36"},
                                                     {"Lü Dou", "lvdou"},
                                                     {"Dr. O'Neil", "droneil"},
                                                     {"足三里 ST36", "足三里st36"},
                                                     {"", ""}})
        EXPECT_EQ(fold(c.in), c.out) << c.in;
}

TEST(TextMatch, search_terms_are_latin_words_and_chinese_pairs) {
    EXPECT_EQ(search_terms("心悸失眠"), (std::vector<std::string>{"心悸", "悸失", "失眠"}));
    // A lone Latin letter such as "a" is dropped as a term, but a lone Chinese character is kept.
    EXPECT_EQ(search_terms("Yin deficiency, a 痹"),
              (std::vector<std::string>{"yin", "deficiency", "痹"}));
    EXPECT_TRUE(search_terms("  ,, ").empty());
}

TEST(TextMatch, term_coverage_is_the_share_of_terms_found) {
    auto terms = search_terms("心悸失眠");
    EXPECT_DOUBLE_EQ(term_coverage(terms, "心悸失眠"), 1.0);
    // Of 心悸, 悸失 and 失眠 only the last occurs in this text, so one of three.
    EXPECT_NEAR(term_coverage(terms, "失眠多梦"), 1.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(term_coverage({}, "anything"), 0.0);
}

TEST(TextMatch, split_list_takes_every_kind_of_comma) {
    // The closing separator adds no empty item.
    EXPECT_EQ(split_list("弦,细，滑、 数 ;涩；"),
              (std::vector<std::string>{"弦", "细", "滑", "数", "涩"}));
    EXPECT_TRUE(split_list("").empty());
}

}  // namespace
}  // namespace velmora::cloud
