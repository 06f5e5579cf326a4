#include "shell/single_instance.h"

#include <iostream>

#include "platform/app_info.h"
#include "platform/data_dir.h"

namespace velmora {

SingleInstance::SingleInstance(const std::filesystem::path& data_dir) {
    const std::string id = instance_application_id(app_info::kIdentifier, data_dir,
                                                   default_data_dir(app_info::kIdentifier));
    app_ = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_autoptr(GError) error = nullptr;
    // Without a session bus GLib registers us as the primary instance; the lock below decides.
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error))
        std::cerr << "Cannot register on the session bus: " << error->message << '\n';
    else if (g_application_get_is_remote(G_APPLICATION(app_))) {
        // Sends the activation, with the desktop's start-up id, and waits until it is on its way.
        g_application_run(G_APPLICATION(app_), 0, nullptr);
        outcome_ = Outcome::RaisedOther;
        return;
    }
    lock_ = InstanceLock::acquire(data_dir);
    if (!lock_) outcome_ = Outcome::HeldElsewhere;
}

SingleInstance::~SingleInstance() {
    // Gives up the bus name at once, so that a start right after the window closed opens anew.
    g_object_unref(app_);
}

void SingleInstance::raise_on_request(GtkWindow* window) {
    g_signal_connect_object(app_, "activate", G_CALLBACK(gtk_window_present), window,
                            G_CONNECT_SWAPPED);
}

}  // namespace velmora
