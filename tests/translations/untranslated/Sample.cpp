// A translated text, an unfinished one and one that the translation file lacks, for the check's own test.
#include <QCoreApplication>

void Sample() {
    QCoreApplication::translate("Sample", "Translated");
    QCoreApplication::translate("Sample", "Unfinished");
    QCoreApplication::translate("Sample", "Missing");
}
