/*
 * Runs a package check through a callback and lists what it finds, turning a double-click or Enter
 * on a row into FindingActivated. Refresh fills findings_ and list_ in the same order, so a row
 * number indexes both. MarkOutOfDate empties findings_ and queues a single Refresh while the
 * window is visible. Placeholder rows stand in the list while findings_ is empty, which is how the
 * activation handler tells them from real ones.
 */
#include "gui/FindingsWindow.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace skn {

FindingsWindow::FindingsWindow(Check check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
    setObjectName(QStringLiteral("frmFindings"));
    setWindowTitle(tr("Check Package"));
    resize(760, 320);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("lstFindings"));
    list_->setHeaderLabels({tr("Entry"), tr("Line"), tr("Message")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->header()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* refresh = buttons->addButton(tr("&Refresh"), QDialogButtonBox::ActionRole);
    refresh->setObjectName(QStringLiteral("cmdRefresh"));
    // An auto-default button would be pressed by an Enter that the list does not consume.
    refresh->setAutoDefault(false);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setAutoDefault(false);
    connect(refresh, &QPushButton::clicked, this, &FindingsWindow::Refresh);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);

    // Double-click and Enter both; activation alone depends on the style's click rule.
    const auto activate = [this](QTreeWidgetItem* item) {
        const int row = list_->indexOfTopLevelItem(item);
        // The row "No problems found." is row 0 with findings_ empty, so 0 >= 0 stops it here.
        if (row < 0 || static_cast<std::size_t>(row) >= findings_.size()) return;
        const Finding& finding = findings_[static_cast<std::size_t>(row)];
        emit FindingActivated(finding.entryIndex, finding.line.value_or(0));
    };
    connect(list_, &QTreeWidget::itemDoubleClicked, this, activate);
    list_->installEventFilter(this);
    Refresh();
}

bool FindingsWindow::eventFilter(QObject* object, QEvent* event) {
    if (object == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list_->currentItem()) {
            // Raising the list's own signal gives Enter the same handler as a double-click;
            // returning true keeps the key from the list and the dialog.
            emit list_->itemDoubleClicked(list_->currentItem(), 0);
            return true;
        }
    }
    return QDialog::eventFilter(object, event);
}

void FindingsWindow::MarkOutOfDate() {
    findings_.clear();
    list_->clear();
    auto* item = new QTreeWidgetItem(list_);
    item->setText(2, tr("The package has changed; it is checked again."));
    // A hidden window does not check again by itself; refreshQueued_ folds a burst of changes into
    // one run.
    if (!isVisible() || refreshQueued_) return;
    refreshQueued_ = true;
    // The zero timer fires once control is back in the event loop, after the change has finished.
    QTimer::singleShot(0, this, [this] {
        // A direct Refresh in the meantime has cleared the flag, so the check is not repeated.
        if (refreshQueued_) Refresh();
    });
}

void FindingsWindow::Refresh() {
    // Cleared before the check, so that a change reported while it runs can queue another one.
    refreshQueued_ = false;
    std::optional<std::vector<Finding>> found = check_();
    list_->clear();
    findings_.clear();
    // A stopped check leaves the list blank; an empty vector means a completed check and gets its
    // own row below.
    if (!found) return;
    findings_ = std::move(*found);
    if (findings_.empty()) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(2, tr("No problems found."));
        item->setIcon(0, style()->standardIcon(QStyle::SP_DialogApplyButton));
        return;
    }
    const QIcon error = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // The items have no parent until addTopLevelItems takes them over in one call, which spares
    // the view an update per row.
    QList<QTreeWidgetItem*> items;
    for (const Finding& finding : findings_) {
        auto* item = new QTreeWidgetItem;
        item->setIcon(0, finding.severity == Severity::Error ? error : warning);
        item->setToolTip(0, finding.severity == Severity::Error ? tr("error") : tr("warning"));
        item->setText(0, QString::fromStdString(finding.entryName));
        if (finding.line) item->setText(1, QString::number(*finding.line));
        QString message = QString::fromStdString(finding.message);
        if (finding.suggestion) {
            // The two-argument arg() substitutes both in one pass, so a "%2" inside the message
            // itself is left alone.
            message = tr("%1 (did you mean \"%2\"?)")
                          .arg(message, QString::fromStdString(*finding.suggestion));
        }
        item->setText(2, message);
        // A long message still reads whole when the window is narrow.
        item->setToolTip(2, item->text(2));
        items << item;
    }
    list_->addTopLevelItems(items);
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(1);
}

}  // namespace skn
