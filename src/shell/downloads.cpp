/*
 * Handles a web context's downloads from start to finish and tells the page how each one ended.
 * Every started download gets a Job, which the signal handlers share through the download object.
 * The destination handler picks the target, directly or after a chooser, and points WebKit at a
 * part file. The finish handler is where each outcome is settled: it commits or removes the part
 * file and sends the page an event. Failures and cancellations are only recorded in the Job
 * beforehand, so those fields must be set before the download is cancelled.
 */
#include "shell/downloads.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/download_folder.h"
#include "shell/download_files.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// One download from its start to its end; owned by the WebKitDownload.
struct Job {
    SaveMode mode;
    std::string name;  // the file name as offered
    fs::path target;   // where it is to end up
    Existing existing = Existing::Keep;
    // Stays empty until create_part_file succeeds, which is how on_finished knows whether there is
    // a file to remove.
    fs::path part;         // what WebKit writes into meanwhile
    std::string failure;   // why it failed, once it has
    bool dropped = false;  // the user cancelled the chooser
};

// Needs the Job that on_download_started attaches before it connects the handlers; without it this
// would dereference null.
Job& job_of(WebKitDownload* download) {
    return *static_cast<Job*>(g_object_get_data(G_OBJECT(download), "velmora-job"));
}

void report(WebKitDownload* download, const nlohmann::json& detail) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (!view) return;
    // The JSON text doubles as a JavaScript object literal; dump() does the quoting, so a quote in
    // a file name does not end the string early.
    const std::string script =
        "window.dispatchEvent(new CustomEvent('tcm-download', {detail: " + detail.dump() + "}));";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

// Points the download at a part file beside `job.target`, or cancels it with the reason.
void start_writing(WebKitDownload* download, Job& job) {
    try {
        job.part = create_part_file(job.target.parent_path(), job.target.filename().string());
    } catch (const std::system_error& error) {
        // Recorded before the cancel, because cancelling makes WebKit emit "failed" with its own
        // message, and on_failed keeps a reason that is already there.
        job.failure = error.code().message();
        webkit_download_cancel(download);
        return;
    }
    g_autofree gchar* uri = g_filename_to_uri(job.part.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, TRUE);  // the part file exists, empty
    webkit_download_set_destination(download, uri);
}

void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* download = static_cast<WebKitDownload*>(data);
    Job& job = job_of(download);
    // The name is copied out before the dialog is destroyed. Closing the window gives a response
    // other than ACCEPT, so it counts as a cancel.
    g_autofree gchar* chosen = response == GTK_RESPONSE_ACCEPT
                                   ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                   : nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (chosen) {
        job.target = chosen;
        job.existing = Existing::Replace;  // the chooser asked before replacing
        start_writing(download, job);
    } else {
        job.dropped = true;
        webkit_download_cancel(download);
    }
    // Releases the reference taken when the signal was connected. It comes last because the Job is
    // deleted along with the download.
    g_object_unref(download);
}

// The window to put a chooser over, when there is one on screen.
GtkWindow* chooser_parent(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    // For a widget outside any window, GTK returns the topmost ancestor, which may be the view
    // itself, hence the check that it really is a toplevel.
    GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    return top && gtk_widget_is_toplevel(top) && gtk_widget_get_visible(top) ? GTK_WINDOW(top)
                                                                             : nullptr;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    Job& job = job_of(download);
    job.name = download_file_name(suggested ? suggested : "");
    const fs::path folder = user_download_folder();
    job.target = folder / job.name;
    // Ask mode without a visible window has nowhere to show a chooser, so it saves straight into
    // the folder and keeps existing files.
    GtkWindow* parent = job.mode == SaveMode::Ask ? chooser_parent(download) : nullptr;
    if (!parent) {
        start_writing(download, job);
        return TRUE;
    }
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new("Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // on_chooser_response relies on this question when it selects Existing::Replace; without it a
    // file could be overwritten unasked.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, job.name.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The destination is set once the user answers; the download waits until then.
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), g_object_ref(download));
    gtk_widget_show(dialog);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    Job& job = job_of(download);
    if (job.failure.empty()) job.failure = error && error->message ? error->message : "failed";
}

void on_finished(WebKitDownload* download, gpointer) {
    Job& job = job_of(download);
    // A dropped download never reached start_writing, so there is no part file to clean up.
    if (job.dropped) {
        report(download, {{"file", job.name}, {"status", "cancelled"}});
        return;
    }
    if (job.failure.empty()) {
        try {
            const fs::path written = commit_part_file(job.part, job.target, job.existing);
            report(download, {{"file", job.name}, {"status", "saved"}, {"path", written.string()}});
            return;
        } catch (const std::system_error& error) {
            // Falls through to the "failed" report below; commit_part_file has already removed the
            // part file.
            job.failure = error.code().message();
        }
    } else if (!job.part.empty()) {
        // The error_code overload does not throw, so a failed removal cannot displace the reason
        // being reported.
        std::error_code ignored;
        fs::remove(job.part, ignored);
    }
    report(download, {{"file", job.name}, {"status", "failed"}, {"error", job.failure}});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* job = new Job{*static_cast<SaveMode*>(data)};
    g_object_set_data_full(G_OBJECT(download), "velmora-job", job,
                           [](gpointer p) { delete static_cast<Job*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, SaveMode mode) {
    // Kept on the heap because the signal fires long after this function returns; the closure's
    // destroy callback frees it.
    auto* held = new SaveMode(mode);
    g_signal_connect_data(
        context, "download-started", G_CALLBACK(on_download_started), held,
        [](gpointer p, GClosure*) { delete static_cast<SaveMode*>(p); }, GConnectFlags{});
}

}  // namespace velmora
