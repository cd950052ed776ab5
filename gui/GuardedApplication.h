#pragma once

#include <QApplication>
#include <functional>

namespace skn {

// Calls deliver() and returns its result; when it runs out of memory (std::bad_alloc), calls
// tellOutOfMemory() instead and returns true, as for an event that was handled. A command
// changes the document only once it has what it needs, so the document stays as it was.
bool DeliverGuarded(const std::function<bool()>& deliver,
                    const std::function<void()>& tellOutOfMemory);

// The editor's application: an event whose handling runs out of memory shows "not enough
// memory" in a message box instead of ending the run.
class GuardedApplication : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace skn
