/*
 * Checks that a data folder has at most one lock holder at a time and that the lock ends with the
 * object that holds it, even while a child process lives on. The view from outside comes from a
 * separate flock process, since a second attempt in this process would not prove that others are
 * kept out. The last test covers the application id derived from a folder, which must not depend
 * on how the path is spelt.
 */
#include "platform/instance_lock.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "test_support.h"

extern char** environ;

namespace velmora {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Whether another process could take the lock right now, asked of util-linux's flock(1).
bool free_for_another_process(const fs::path& dir) {
    // Exits with a failure at once if the lock is held. Otherwise it takes the lock, runs true and
    // lets go again, so asking does not change the state.
    const std::string command = "flock --nonblock '" + (dir / "velmora.lock").string() + "' true";
    return std::system(command.c_str()) == 0;
}

TEST(InstanceLock, one_holder_per_folder_until_it_lets_go) {
    TempDir a, b;
    {
        // The inner block sets the lifetime: the lock must be gone as soon as held is destroyed.
        auto held = InstanceLock::acquire(a.path());
        ASSERT_TRUE(held);
        EXPECT_FALSE(InstanceLock::acquire(a.path()));
        EXPECT_FALSE(free_for_another_process(a.path()));
        // Another folder is independent. This temporary holder lets go at the end of the
        // statement.
        EXPECT_TRUE(InstanceLock::acquire(b.path()));
        EXPECT_EQ(fs::status(a.path() / "velmora.lock").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_TRUE(free_for_another_process(a.path()));
    EXPECT_TRUE(InstanceLock::acquire(a.path()));
}

TEST(InstanceLock, processes_started_while_it_is_held_do_not_keep_it) {
    TempDir dir;
    pid_t child = 0;
    {
        auto held = InstanceLock::acquire(dir.path());
        ASSERT_TRUE(held);
        // Writable arrays, because argv takes char pointers and string literals are const.
        char sleep[] = "sleep", seconds[] = "30";
        char* argv[] = {sleep, seconds, nullptr};
        // No file actions are given, so the child would inherit any descriptor not marked
        // close-on-exec. A flock lock belongs to the open file, and an inherited copy would keep
        // it for the 30 seconds of the sleep.
        ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    }
    // The web view's helpers and xdg-open outlive nothing of ours: the lock went with us.
    EXPECT_TRUE(free_for_another_process(dir.path()));
    kill(child, SIGTERM);
    // Collects the child so that it does not remain as a zombie.
    waitpid(child, nullptr, 0);
}

TEST(InstanceLock, a_folder_that_cannot_hold_the_lock_file_is_an_error) {
    TempDir dir;
    EXPECT_THROW(InstanceLock::acquire(dir.path() / "missing"), std::system_error);
}

TEST(InstanceApplicationId, the_default_folder_has_the_identifier_and_others_their_own_name) {
    TempDir home;
    const fs::path default_dir = home.path() / "share" / "com.example.desktop";
    const fs::path other = home.path() / "portable";
    fs::create_directories(default_dir);
    fs::create_directories(other);

    EXPECT_EQ(instance_application_id("com.example.desktop", default_dir, default_dir),
              "com.example.desktop");
    // The same folder written with a "." in the middle and a slash at the end must still count as
    // the default one.
    EXPECT_EQ(instance_application_id("com.example.desktop",
                                      home.path() / "share" / "." / "com.example.desktop" / "",
                                      default_dir),
              "com.example.desktop");

    const std::string id = instance_application_id("com.example.desktop", other, default_dir);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(id.rfind("com.example.desktop.folder_", 0), 0u) << id;
    EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
    // The folder x is never created, yet this spelling has to give the same name as the direct
    // path.
    EXPECT_EQ(instance_application_id("com.example.desktop", home.path() / "x" / ".." / "portable",
                                      default_dir),
              id);
    EXPECT_NE(instance_application_id("com.example.desktop", home.path() / "other", default_dir),
              id);
}

}  // namespace
}  // namespace velmora
