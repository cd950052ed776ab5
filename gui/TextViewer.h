#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace skn {

// The read-only text viewer: one unwrapped, scrollable text box filling the window.
class TextViewer : public QDialog {
    Q_OBJECT

  public:
    // A hidden viewer captioned "Text Viewer", 407 x 278 client pixels, centred over owner
    // when shown, with owner's icon; Escape and Ctrl+W close it. owner may be null.
    explicit TextViewer(QWidget* owner);

    // Replaces the shown text.
    void SetText(const QString& text);
    QPlainTextEdit* textBox() const { return textBox_; }

  private:
    QPlainTextEdit* textBox_;
};

}  // namespace skn
