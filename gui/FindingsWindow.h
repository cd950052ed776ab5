#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "document/Checker.h"

class QTreeWidget;

namespace skn {

// The findings of the package check: one row a finding with its severity's icon, the entry,
// the line and the message (and suggestion), or the single row "No problems found.". It stays
// open beside the main window; Refresh checks again.
class FindingsWindow : public QDialog {
    Q_OBJECT
  public:
    // The findings, or nullopt when the user stopped the check.
    using Check = std::function<std::optional<std::vector<Finding>>()>;

    FindingsWindow(Check check, QWidget* parent);

    // Runs the check and shows what it found; a stopped check shows nothing.
    void Refresh();
    // The package changed, so the findings shown may name entries that moved or went: they are
    // dropped at once, so that activating a row jumps nowhere, and while the window is shown
    // the check runs again once the change is through (once for a burst of changes).
    void MarkOutOfDate();
    // The findings now shown, in row order.
    const std::vector<Finding>& findings() const { return findings_; }
    QTreeWidget* list() const { return list_; }

  signals:
    // A finding's row was double-clicked or Enter pressed on it.
    void FindingActivated(int entryIndex, int line);

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    Check check_;
    std::vector<Finding> findings_;
    QTreeWidget* list_ = nullptr;
    bool refreshQueued_ = false;
};

}  // namespace skn
