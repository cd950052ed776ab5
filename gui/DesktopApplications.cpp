/*
 * Wraps GIO's C interface in the program's own value types. What GIO hands out is copied into
 * strings and released before a function returns, so callers never hold a GIO object.
 * ApplicationsForType yields entries whose ID LaunchApplication later uses to look the application
 * up again. Failures come back as a Status with translated text, plus GIO's message where a GError
 * was set.
 */
#include "gui/DesktopApplications.h"

// No Qt header here: GIO's headers use the word "signals", which Qt's define away.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

#include "core/Translation.h"

namespace skn {

namespace {

struct GObjectFree {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectFree>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// An icon without a text form gives the empty string, just as no icon does. The text is a newly
// allocated copy, hence g_free.
std::string IconOf(GAppInfo* info) {
    GIcon* icon = g_app_info_get_icon(info);  // owned by the info
    if (icon == nullptr) return {};
    gchar* text = g_icon_to_string(icon);
    if (text == nullptr) return {};
    std::string result(text);
    g_free(text);
    return result;
}

}  // namespace

std::vector<DesktopApplication> ApplicationsForType(const std::string& mimeType) {
    std::vector<DesktopApplication> result;
    // On this desktop a content type is the MIME type itself.
    GList* all = g_app_info_get_all_for_type(mimeType.c_str());
    GObjectPtr<GAppInfo> preferred(g_app_info_get_default_for_type(mimeType.c_str(), FALSE));
    const auto add = [&result](GAppInfo* info) {
        if (info == nullptr || !g_app_info_should_show(info)) return;
        const char* id = g_app_info_get_id(info);
        if (id == nullptr) return;
        // The default application is added first and can come again in the full list, so the ID
        // decides: with default B and the list A, B, C the result is B, A, C.
        for (const DesktopApplication& known : result) {
            if (known.id == id) return;
        }
        const char* name = g_app_info_get_name(info);
        result.push_back({id, name ? name : id, IconOf(info)});
    };
    add(preferred.get());
    for (GList* item = all; item != nullptr; item = item->next) {
        add(static_cast<GAppInfo*>(item->data));
    }
    // Drops the list's nodes and its reference to each application; result holds copies only.
    g_list_free_full(all, g_object_unref);
    return result;
}

Status LaunchApplication(const DesktopApplication& application, const std::string& path) {
    // Read again: the entry or its program may have gone since the list was made (GIO reads
    // no entry whose program is not installed).
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(application.id.c_str()));
    if (!info) {
        return Status{ErrorCode::NotFound, application.name,
                      Translate("DesktopApplications",
                                "cannot start the program: its desktop entry or its program is "
                                "no longer there")};
    }
    GAppInfo* app = G_APP_INFO(info.get());
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    // One list node on the stack is enough for a single file; the smart pointer keeps the
    // reference.
    GList files{file.get(), nullptr, nullptr};
    GError* raw = nullptr;
    const gboolean started = g_app_info_launch(app, &files, nullptr, &raw);
    // Takes over the error before either return, so it is freed on both; it stays null on success.
    std::unique_ptr<GError, GErrorFree> error(raw);
    if (started) return {};
    return Status{ErrorCode::OpenFailed, application.name,
                  Translate("DesktopApplications", "cannot start the program"),
                  error ? error->message : std::string()};
}

Result<std::vector<std::string>> SplitCommandLine(const std::string& line) {
    gint count = 0;
    gchar** words = nullptr;
    GError* raw = nullptr;
    const gboolean parsed = g_shell_parse_argv(line.c_str(), &count, &words, &raw);
    std::unique_ptr<GError, GErrorFree> error(raw);
    if (!parsed) {
        return Status{ErrorCode::Malformed,
                      {},
                      Translate("DesktopApplications", "cannot read the command line"),
                      error ? error->message : std::string()};
    }
    // The pointer range makes one string from each word: a 'b c' gives count 2 and the words "a"
    // and "b c".
    std::vector<std::string> result(words, words + count);
    g_strfreev(words);
    return result;
}

}  // namespace skn
