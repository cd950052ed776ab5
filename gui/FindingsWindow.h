#pragma once

#include <QDialog>
#include <functional>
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
    using Check = std::function<std::vector<Finding>()>;

    FindingsWindow(Check check, QWidget* parent);

    // Runs the check and shows what it found.
    void Refresh();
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
};

}  // namespace skn
