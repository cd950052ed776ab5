#include "gui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <string>

#include "core/Translation.h"

namespace skn {

namespace {

std::string TranslateWithQt(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

// One pair for the whole run, so that a second call can take the first one's out again.
QTranslator& OwnTranslator() {
    static QTranslator translator;
    return translator;
}

QTranslator& QtTranslator() {
    static QTranslator translator;
    return translator;
}

}  // namespace

bool InstallTranslations(const QLocale& locale) {
    QCoreApplication::removeTranslator(&OwnTranslator());
    QCoreApplication::removeTranslator(&QtTranslator());
    SetTranslateFunction(nullptr);
    // The sources are the English texts; Qt's own English files would change nothing either.
    if (locale.language() == QLocale::C || locale.language() == QLocale::English) return true;
    if (!OwnTranslator().load(locale, "skineditor", "_", ":/i18n")) return false;
    QCoreApplication::installTranslator(&OwnTranslator());
    if (QtTranslator().load(locale, "qtbase", "_",
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&QtTranslator());
    }
    SetTranslateFunction(&TranslateWithQt);
    return true;
}

}  // namespace skn
