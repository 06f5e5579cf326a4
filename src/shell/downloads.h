#pragma once

#include <webkit2/webkit2.h>

namespace velmora {

// How downloads are saved.
enum class SaveMode {
    Ask,       // a file chooser in the user's download folder, with the page's suggested name
    Straight,  // into that folder at once, never replacing a file (automation)
};

// Saves the downloads that the context's web views start (a generated CSV, a document). Each is
// written under a temporary name and renamed once complete, so a failed one leaves nothing
// behind. The page hears the outcome as the window event "tcm-download", whose detail holds
// `file` (the name the page offered) and `status`: "saved" with the `path` written, "failed"
// with the operating system's `error`, or "cancelled" when the user closed the chooser.
void handle_downloads(WebKitWebContext* context, SaveMode mode);

}  // namespace velmora
