/*
 * Checks that document_font_for maps two fixed addresses to font files and yields nothing for
 * others.
 */
#include "shell/document_fonts.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(DocumentFonts, the_two_font_addresses_name_installed_truetype_files) {
    for (const char* address : {"/fonts/cjk.ttf", "/fonts/symbols.ttf"}) {
        const auto file = document_font_for(address);
        ASSERT_TRUE(file) << address;
        EXPECT_EQ(file->extension(), ".ttf");
        // Looks at the real disk, so this fails on a machine where the fonts are not installed.
        EXPECT_TRUE(std::filesystem::is_regular_file(*file))
            << *file << " (installed by scripts/setup)";
    }
}

TEST(DocumentFonts, no_other_address_reaches_the_file_system) {
    // Near misses count as unknown: another letter case, a trailing slash or a path that would
    // normalize to a known address.
    for (const char* address :
         {"/fonts/", "/fonts/../fonts/cjk.ttf", "/fonts/cjk.ttf/", "/fonts/CJK.ttf",
          "/fonts//usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/index.html", ""})
        EXPECT_FALSE(document_font_for(address)) << address;
}

}  // namespace
}  // namespace velmora
