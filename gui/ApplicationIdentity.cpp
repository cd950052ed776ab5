#include "gui/ApplicationIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSize>
#include <QString>

#include "core/Version.h"

namespace skn {

QIcon ProgramIcon() {
    QIcon shipped;
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        shipped.addFile(QStringLiteral(":/icons/%1.png").arg(side), QSize(side, side));
    }
    return QIcon::fromTheme(QString::fromLatin1(kDesktopId), shipped);
}

void SetApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("skineditor"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    // Docks and Wayland compositors match the window to its desktop entry by this name; on X11
    // the window class is the application name, which the entry's StartupWMClass gives.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::setWindowIcon(ProgramIcon());
    }
}

}  // namespace skn
