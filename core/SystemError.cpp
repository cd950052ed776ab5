/*
 * Turns an errno value into text for people by one of two routes. With no translating function
 * installed, the C library supplies its C locale wording. With one installed, a fixed table of
 * English literals goes through Translate, and an error that the table lacks falls back to the C
 * library under the environment's locale. An empty string from the table is the signal to fall
 * back, so the steps need no separate flag. Nothing is kept between calls.
 */
#include "core/SystemError.h"

#include <locale.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/Translation.h"

namespace skn {

namespace {

// The translation of the C locale's text, which a test compares with the C library's own, or
// "" for an error outside the table: those that file work, folders and child processes meet.
std::string TranslatedText(int error) {
    // Each text stands as a literal inside its own call, not in an array looped over, because the
    // translation tools collect sources from such calls.
    switch (error) {
        case EPERM:
            return Translate("SystemError", "Operation not permitted");
        case ENOENT:
            return Translate("SystemError", "No such file or directory");
        case EINTR:
            return Translate("SystemError", "Interrupted system call");
        case EIO:
            return Translate("SystemError", "Input/output error");
        case ENXIO:
            return Translate("SystemError", "No such device or address");
        case E2BIG:
            return Translate("SystemError", "Argument list too long");
        case ENOEXEC:
            return Translate("SystemError", "Exec format error");
        case EBADF:
            return Translate("SystemError", "Bad file descriptor");
        case ECHILD:
            return Translate("SystemError", "No child processes");
        // On Linux EWOULDBLOCK has this same value, so it is covered here; a case of its own would
        // be a duplicate label and not compile.
        case EAGAIN:
            return Translate("SystemError", "Resource temporarily unavailable");
        case ENOMEM:
            return Translate("SystemError", "Cannot allocate memory");
        case EACCES:
            return Translate("SystemError", "Permission denied");
        case EBUSY:
            return Translate("SystemError", "Device or resource busy");
        case EEXIST:
            return Translate("SystemError", "File exists");
        case EXDEV:
            return Translate("SystemError", "Invalid cross-device link");
        case ENODEV:
            return Translate("SystemError", "No such device");
        case ENOTDIR:
            return Translate("SystemError", "Not a directory");
        case EISDIR:
            return Translate("SystemError", "Is a directory");
        case EINVAL:
            return Translate("SystemError", "Invalid argument");
        case ENFILE:
            return Translate("SystemError", "Too many open files in system");
        case EMFILE:
            return Translate("SystemError", "Too many open files");
        case ENOTTY:
            return Translate("SystemError", "Inappropriate ioctl for device");
        case ETXTBSY:
            return Translate("SystemError", "Text file busy");
        case EFBIG:
            return Translate("SystemError", "File too large");
        case ENOSPC:
            return Translate("SystemError", "No space left on device");
        case ESPIPE:
            return Translate("SystemError", "Illegal seek");
        case EROFS:
            return Translate("SystemError", "Read-only file system");
        case EMLINK:
            return Translate("SystemError", "Too many links");
        case EPIPE:
            return Translate("SystemError", "Broken pipe");
        case ERANGE:
            return Translate("SystemError", "Numerical result out of range");
        case EDEADLK:
            return Translate("SystemError", "Resource deadlock avoided");
        case ENAMETOOLONG:
            return Translate("SystemError", "File name too long");
        case ENOLCK:
            return Translate("SystemError", "No locks available");
        case ENOSYS:
            return Translate("SystemError", "Function not implemented");
        case ENOTEMPTY:
            return Translate("SystemError", "Directory not empty");
        case ELOOP:
            return Translate("SystemError", "Too many levels of symbolic links");
        case EOVERFLOW:
            return Translate("SystemError", "Value too large for defined data type");
        case EILSEQ:
            return Translate("SystemError", "Invalid or incomplete multibyte or wide character");
        // ENOTSUP shares this value on Linux and gets this text too.
        case EOPNOTSUPP:
            return Translate("SystemError", "Operation not supported");
        case ESTALE:
            return Translate("SystemError", "Stale file handle");
        case EDQUOT:
            return Translate("SystemError", "Disk quota exceeded");
        case ECANCELED:
            return Translate("SystemError", "Operation canceled");
        // This code and the three after it are Linux errno values, not POSIX ones, so the table as
        // it stands builds where errno.h defines them.
        case EUCLEAN:
            return Translate("SystemError", "Structure needs cleaning");
        case EREMOTEIO:
            return Translate("SystemError", "Remote I/O error");
        case ENOMEDIUM:
            return Translate("SystemError", "No medium found");
        case EMEDIUMTYPE:
            return Translate("SystemError", "Wrong medium type");
        // Zero, negative and unlisted codes end here. ECONNREFUSED, for one, yields "", and
        // SystemErrorText then asks the C library for it.
        default:
            return {};
    }
}

// strerror_l, unlike strerror, does not follow the process's locale, which Qt sets from the
// environment: skntool stays English in a Chinese environment.
std::string TextInLocale(int error, const char* localeName) {
    // A zero base makes a new locale object, which this function must free. The mask takes every
    // category from one locale, so the message language and its character encoding agree. An empty
    // name means the locale that LC_ALL, LANG and their kin select.
    locale_t locale = newlocale(LC_ALL_MASK, localeName, static_cast<locale_t>(0));
    // The environment can name a locale that is not installed: with LANG=zh_CN.UTF-8 and no such
    // locale on the system, newlocale returns 0 and the text comes out in English instead.
    if (locale == static_cast<locale_t>(0)) {
        locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }
    // Without any locale object strerror_l cannot be called, so the number stands in for the text:
    // error 5 gives "error 5". There is nothing to free on this path.
    if (locale == static_cast<locale_t>(0)) {
        // Appended rather than "error " + text, which GCC 12 misreads as an overlapping copy.
        std::string text = "error ";
        text += std::to_string(error);
        return text;
    }
    // Copied into a string before the locale is freed, since the returned pointer belongs to the C
    // library and may not outlive the locale or the next call.
    std::string text = strerror_l(error, locale);
    freelocale(locale);
    return text;
}

}  // namespace

std::string SystemErrorText(int error) {
    if (!Translating()) return TextInLocale(error, "C");
    // A translating function that returns an empty text for a listed error also lands in the
    // fallback below, so the user still sees a message.
    if (std::string text = TranslatedText(error); !text.empty()) return text;
    // An error that the table lacks comes in the C library's own words for the user's
    // locale, the one the window's language follows.
    return TextInLocale(error, "");
}

}  // namespace skn
