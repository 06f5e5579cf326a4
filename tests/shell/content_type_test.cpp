/*
 * Runs a table of paths through content_type_for. The type depends on the last extension of the
 * file name with letter case ignored, so "/logo-taiji.PNG" gives image/png.
 */
#include "shell/content_type.h"

#include <gtest/gtest.h>

#include <utility>

namespace velmora {
namespace {

TEST(ContentType, follows_the_extension_in_any_case) {
    // The last three rows share the fallback type: no dot at all, dots only in a folder name, and
    // an extension without a type of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-Ab12.js", "text/javascript; charset=utf-8"},
        {"/assets/index-Ab12.css", "text/css; charset=utf-8"},
        {"/logo-taiji.PNG", "image/png"},
        {"/avatar-male.webp", "image/webp"},
        {"/parchment.svg", "image/svg+xml"},
        {"/home/u/cards/p1_front.jpeg", "image/jpeg"},
        {"/home/u/cards/p1_front.jpg", "image/jpeg"},
        {"/fonts/serif.woff2", "font/woff2"},
        {"/LICENSE", "application/octet-stream"},
        {"/dir.with.dots/file", "application/octet-stream"},
        {"/archive.tar.xz", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace velmora
