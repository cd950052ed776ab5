#pragma once

#include <zlib.h>

namespace skn {

// The calling thread's deflate stream at zlib's default level, reset to new; nullptr with
// `code` set to zlib's code when no stream can be made. Making a stream costs more than
// packing a small buffer, so each thread keeps one, and zlib documents a reset as equal to a
// new stream. The stream is the caller's until its thread asks for one again.
z_stream* ThreadDeflateStream(int& code);

// The same for inflating zlib streams.
z_stream* ThreadInflateStream(int& code);

}  // namespace skn
