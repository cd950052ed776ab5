// A gdk-pixbuf loader module for one of the player's picture formats, so that every program
// built on gdk-pixbuf (image viewers, file managers' thumbnails, file choosers' previews) reads
// loose pictures. It only hands the bytes to pictures/ and copies the decoded pixels out; the
// build makes one module per format from this file, as gdk-pixbuf takes one format a module.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <new>

#include "pictures/PictureFileReader.h"

#if !defined(SKN_PIXBUF_B15) && !defined(SKN_PIXBUF_TGF)
#error "define SKN_PIXBUF_B15 or SKN_PIXBUF_TGF"
#endif

namespace {

#ifdef SKN_PIXBUF_B15
constexpr skn::PictureFormat kFormat = skn::PictureFormat::B15;
#else
constexpr skn::PictureFormat kFormat = skn::PictureFormat::Tgf;
#endif

struct LoadContext {
    GdkPixbufModuleSizeFunc sizeFunc;
    GdkPixbufModulePreparedFunc preparedFunc;
    GdkPixbufModuleUpdatedFunc updatedFunc;
    gpointer userData;
    skn::PictureFileReader reader{kFormat};
};

void SetError(GError** error, const skn::Status& status) {
    const int code = status.code() == skn::ErrorCode::OutOfMemory
                         ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                         : GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    g_set_error(error, GDK_PIXBUF_ERROR, code, "%s", status.message().c_str());
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
    // gdk-pixbuf is C: nothing may throw into it.
    LoadContext* context =
        new (std::nothrow) LoadContext{sizeFunc, preparedFunc, updatedFunc, userData};
    if (!context) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory to read the picture");
    }
    return context;
}

gboolean LoadIncrement(gpointer data, const guchar* bytes, guint size, GError** error) {
    LoadContext* context = static_cast<LoadContext*>(data);
    const skn::Status added = context->reader.Add({bytes, size});
    if (!added) {
        SetError(error, added);
        return FALSE;
    }
    return TRUE;
}

// Decodes what came and hands it over: the size first (a caller that wants only the size
// answers 0), then the whole picture at once.
gboolean Finish(LoadContext& context, GError** error) {
    if (context.reader.hasSize() && context.sizeFunc) {
        int width = context.reader.size().width;
        int height = context.reader.size().height;
        context.sizeFunc(&width, &height, context.userData);
        if (width == 0 || height == 0) return TRUE;
    }
    const skn::Result<skn::Image> picture = context.reader.Finish();
    if (!picture) {
        SetError(error, picture.status());
        return FALSE;
    }
    const skn::Image& image = picture.value();
    if (image.empty()) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                            "the picture has no pixel");
        return FALSE;
    }
    const bool alpha = skn::FormatInfo(kFormat).hasAlpha;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, image.width(), image.height());
    if (!pixbuf) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory for the picture's pixels");
        return FALSE;
    }
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < image.height(); ++y) {
        guchar* out = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        const skn::Rgba* in = image.Row(y);
        if (alpha) {
            std::memcpy(out, in, static_cast<std::size_t>(image.width()) * 4);
            continue;
        }
        for (int x = 0; x < image.width(); ++x, out += 3) {
            out[0] = in[x].red;
            out[1] = in[x].green;
            out[2] = in[x].blue;
        }
    }
    if (context.preparedFunc) context.preparedFunc(pixbuf, nullptr, context.userData);
    if (context.updatedFunc) {
        context.updatedFunc(pixbuf, 0, 0, image.width(), image.height(), context.userData);
    }
    g_object_unref(pixbuf);
    return TRUE;
}

gboolean StopLoad(gpointer data, GError** error) {
    LoadContext* context = static_cast<LoadContext*>(data);
    const gboolean done = Finish(*context, error);
    delete context;
    return done;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = BeginLoad;
    module->stop_load = StopLoad;
    module->load_increment = LoadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    // No signature: neither format has one, so gdk-pixbuf picks the module by the file's type,
    // which the MIME database gives from the extension.
    static GdkPixbufModulePattern signature[] = {{nullptr, nullptr, 0}};
#ifdef SKN_PIXBUF_B15
    static const gchar* mimeTypes[] = {"image/x-quillfire2-b15", nullptr};
    static const gchar* extensions[] = {"b15", nullptr};
    info->name = const_cast<gchar*>("quillfire2-b15");
    info->description = const_cast<gchar*>("Quillfire2 B15 picture");
#else
    static const gchar* mimeTypes[] = {"image/x-quillfire2-tgf", nullptr};
    static const gchar* extensions[] = {"tgf", nullptr};
    info->name = const_cast<gchar*>("quillfire2-tgf");
    info->description = const_cast<gchar*>("Quillfire2 TGF picture");
#endif
    info->signature = signature;
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("MIT");
}

}  // extern "C"
