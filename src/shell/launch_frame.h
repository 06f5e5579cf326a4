#pragma once

#include <gtk/gtk.h>

namespace velmora {

// The page's first frame (the page colour, the mark and the name, as ui/index.html draws them),
// drawn by the window itself, so that the window shows it at once rather than blank while the
// web process starts. It lies over the web view until the page says it has drawn its own.
GtkWidget* make_launch_frame();

}  // namespace velmora
