#pragma once

#include <QDialog>
#include <string>

#include "editor/Prompt.h"

class QLineEdit;

namespace skn {

// The package's Properties: its path and entry count, shown read-only, and its ID, editable.
// OK stores nothing itself: after exec() returns Accepted, IdChanged() tells whether the ID box
// was edited, and only then does idBytes() hold the new ID encoded for the package.
class PropertiesDialog : public QDialog {
    Q_OBJECT
  public:
    // `id` is the character view (UTF-8) of the package ID. Messages go through prompt.
    PropertiesDialog(QWidget* parent, const std::string& path, const std::string& id,
                     std::int32_t fileCount, Prompt& prompt);

    // The edited ID as package bytes; set when OK was accepted after an edit.
    const std::string& idBytes() const { return idBytes_; }
    // True once the text of the ID box changed after loading.
    bool IdChanged() const { return idChanged_; }

  private:
    void Ok();

    Prompt& prompt_;
    QLineEdit* idBox_ = nullptr;
    std::string idBytes_;
    bool idChanged_ = false;
};

}  // namespace skn
