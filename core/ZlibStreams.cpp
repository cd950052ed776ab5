#include "core/ZlibStreams.h"

namespace skn {

namespace {

// One kept stream: `end` frees it when its thread ends.
struct KeptStream {
    z_stream stream{};
    bool ready = false;
    int (*end)(z_streamp);
    ~KeptStream() {
        if (ready) end(&stream);
    }
};

z_stream* Fresh(KeptStream& kept, int (*reset)(z_streamp), int (*init)(z_streamp), int& code) {
    if (kept.ready) {
        code = reset(&kept.stream);
        if (code == Z_OK) return &kept.stream;
        kept.end(&kept.stream);
        kept.ready = false;
    }
    kept.stream = z_stream{};
    code = init(&kept.stream);
    if (code != Z_OK) return nullptr;
    kept.ready = true;
    return &kept.stream;
}

}  // namespace

z_stream* ThreadDeflateStream(int& code) {
    thread_local KeptStream kept{.end = deflateEnd};
    // deflateInit is a macro over the library's version, so it needs a function of its own.
    return Fresh(
        kept, deflateReset,
        [](z_streamp stream) { return deflateInit(stream, Z_DEFAULT_COMPRESSION); }, code);
}

z_stream* ThreadInflateStream(int& code) {
    thread_local KeptStream kept{.end = inflateEnd};
    return Fresh(
        kept, inflateReset, [](z_streamp stream) { return inflateInit(stream); }, code);
}

}  // namespace skn
