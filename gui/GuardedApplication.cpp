#include "gui/GuardedApplication.h"

#include <QMessageBox>
#include <new>

#include "core/Translation.h"

namespace skn {

bool DeliverGuarded(const std::function<bool()>& deliver,
                    const std::function<void()>& tellOutOfMemory) {
    try {
        return deliver();
    } catch (const std::bad_alloc&) {
        // What the failed command held is free again by now, so the message can be shown.
        tellOutOfMemory();
        return true;
    }
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); },
                          [] {
                              try {
                                  QMessageBox::warning(activeWindow(), applicationDisplayName(),
                                                       QString::fromStdString(Translate(
                                                           "Application", "not enough memory")));
                              } catch (const std::bad_alloc&) {
                                  // Not even the message fits; the run goes on without it.
                              }
                          });
}

}  // namespace skn
