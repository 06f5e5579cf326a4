/*
 * Checks that card_file_for turns the path of a card's address into a regular file inside the
 * cards folder, or into nothing. Each test gets a fresh tree with a database beside the cards
 * folder and a text file above it, so a wrong answer would find a real file. Most paths are
 * encoded by url_path on the way in. Expected results are canonical paths, because the temporary
 * folder may itself be reached through a link.
 */
#include "shell/asset_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

namespace velmora {
namespace {
namespace fs = std::filesystem;

// What toAssetUrl puts after asset://localhost: the path as one encoded component.
std::string url_path(const std::string& path) {
    std::string out = "/";
    // Unsigned bytes keep isalnum and the digit lookup in range for non-ASCII text. A slash is 47,
    // so 47 >> 4 is 2 and 47 & 15 is 15, which gives %2F.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            static const char digits[] = "0123456789ABCDEF";
            out += {'%', digits[c >> 4], digits[c & 15]};
        }
    }
    return out;
}

class AssetPath : public testing::Test {
  protected:
    void SetUp() override {
        root_ =
            fs::temp_directory_path() / ("velmora-asset-" + std::to_string(std::random_device{}()));
        cards_ = root_ / "data" / "cards";
        fs::create_directories(cards_ / "sub");
        write(cards_ / "p1_front.png");
        write(cards_ / "sub" / "p2_back.jpg");
        write(root_ / "data" / "tcm_patients.db");
        write(root_ / "secret.txt");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write(const fs::path& file) { std::ofstream(file) << "bytes"; }
    std::optional<fs::path> lookup(const fs::path& path) const {
        // Joining paths does not resolve "..", so such a path reaches the function as it was
        // spelled.
        return card_file_for(cards_, url_path(path.string()));
    }

    fs::path root_;
    fs::path cards_;
};

TEST_F(AssetPath, serves_regular_files_inside_the_cards_folder) {
    EXPECT_EQ(lookup(cards_ / "p1_front.png"), fs::canonical(cards_ / "p1_front.png"));
    EXPECT_EQ(lookup(cards_ / "sub" / "p2_back.jpg"), fs::canonical(cards_ / "sub/p2_back.jpg"));
}

TEST_F(AssetPath, accepts_the_unencoded_slashes_of_a_plain_path_too) {
    const std::string plain = (cards_ / "p1_front.png").string();
    // Here the path's own first slash stands where url_path would put its extra one.
    EXPECT_EQ(card_file_for(cards_, plain), fs::canonical(plain));
}

TEST_F(AssetPath, refuses_everything_outside_the_cards_folder) {
    // All the paths under root_ except missing.png exist, so they must be refused for their place,
    // kind or spelling, not because nothing is there.
    for (const fs::path& path : {
             root_ / "secret.txt",
             root_ / "data" / "tcm_patients.db",
             cards_ / ".." / "tcm_patients.db",
             cards_ / "sub" / ".." / "p1_front.png",  // inside, but spelled with ".."
             cards_,
             cards_ / "sub",
             cards_ / "missing.png",
             fs::path("/etc/passwd"),
         }) {
        EXPECT_EQ(lookup(path), std::nullopt) << path;
    }
}

TEST_F(AssetPath, refuses_links_that_lead_out_and_follows_those_that_stay_inside) {
    fs::create_symlink(root_ / "secret.txt", cards_ / "escape.png");
    // A path through this link contains no "..", so only resolving the link shows that it leaves
    // the folder.
    fs::create_symlink(root_, cards_ / "up");
    fs::create_symlink(cards_ / "p1_front.png", cards_ / "alias.png");
    EXPECT_EQ(lookup(cards_ / "escape.png"), std::nullopt);
    EXPECT_EQ(lookup(cards_ / "up" / "secret.txt"), std::nullopt);
    EXPECT_EQ(lookup(cards_ / "alias.png"), fs::canonical(cards_ / "p1_front.png"));
}

TEST_F(AssetPath, works_when_the_data_directory_itself_is_reached_through_a_link) {
    // The folder is given as linked/cards and the file as data/cards/p1_front.png, so the two
    // match only once both are resolved.
    fs::create_directory_symlink(root_ / "data", root_ / "linked");
    EXPECT_EQ(
        card_file_for(root_ / "linked" / "cards", url_path((cards_ / "p1_front.png").string())),
        fs::canonical(cards_ / "p1_front.png"));
}

TEST_F(AssetPath, refuses_paths_that_name_no_card_and_bad_encodings) {
    const std::string inside = url_path((cards_ / "p1_front.png").string());
    // The first two decode well but lie outside the folder. The rest break the encoding: an escape
    // cut short after no digit or one, digits that are not hexadecimal, and a zero byte, which
    // would end a C string early.
    for (const std::string& path : {
             std::string("/p1_front.png"),
             std::string("/data%2Fcards%2Fp1_front.png"),
             inside + "%",
             inside + "%4",
             inside.substr(0, inside.size() - 4) + "%zzpng",
             inside + "%00.png",
         }) {
        EXPECT_EQ(card_file_for(cards_, path), std::nullopt) << path;
    }
}

}  // namespace
}  // namespace velmora
