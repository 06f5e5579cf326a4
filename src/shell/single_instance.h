#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "platform/instance_lock.h"

namespace velmora {

// Makes this process the only one that shows the window on a data folder, so that no two
// processes ever open one database. Call once GTK is initialised, before the folder's database
// is touched.
class SingleInstance {
  public:
    enum class Outcome {
        Primary,        // this process shows the window
        RaisedOther,    // the process that shows it was asked to raise its window
        HeldElsewhere,  // a process without a bus in common with this one holds the folder
    };

    // Owns the folder's name on the session bus; when another process owns it, asks that one to
    // raise its window. The folder's lock then settles what the bus cannot see: no bus at all, or
    // another session on the same folder. Throws std::system_error when the lock file cannot be
    // opened.
    explicit SingleInstance(const std::filesystem::path& data_dir);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome outcome() const { return outcome_; }

    // Brings `window` to the front whenever a later start asks.
    void raise_on_request(GtkWindow* window);

  private:
    GtkApplication* app_ = nullptr;
    std::optional<InstanceLock> lock_;
    Outcome outcome_ = Outcome::Primary;
};

}  // namespace velmora
