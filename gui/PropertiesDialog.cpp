/*
 * Lays out a fixed-size window at hard-coded positions: the path and the entry count in read-only
 * boxes, the ID in an editable one. An edit of the ID box sets a flag, and OK looks at that flag
 * first. Untouched, the dialog closes at once; edited, the text is encoded into package bytes, and
 * a refusal is shown through the prompt while the dialog stays open. Nothing here writes to the
 * package, so the caller has to act on the result.
 */
#include "gui/PropertiesDialog.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "core/Package.h"
#include "document/NameRules.h"

namespace skn {

namespace {

// Positions and sizes come in twips; 15 twips are one pixel at 96 dpi.
QRect Twips(int left, int top, int width, int height) {
    // Whole-number division, so a remainder is dropped: Twips(120, 960, 4455, 285) gives x 8, y
    // 64, width 297, height 19.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& caption, const QRect& rect) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(rect);
    return label;
}

QLineEdit* AddTextBox(QWidget* parent, const char* name, const QRect& rect, bool readOnly) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(rect);
    if (readOnly) {
        box->setReadOnly(true);
        QPalette palette = box->palette();
        // A read-only box takes the button colour as its base, so that it does not look like a
        // field to type in.
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        box->setPalette(palette);
    }
    return box;
}

}  // namespace

PropertiesDialog::PropertiesDialog(QWidget* parent, const std::string& path, const std::string& id,
                                   std::int32_t fileCount, Prompt& prompt)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      prompt_(prompt) {
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(tr("Properties"));
    setFixedSize(313, 162);
    setSizeGripEnabled(false);

    auto* lblSkinFileName =
        AddLabel(this, "lblSkinFileName", tr("Skin File &Name:"), Twips(120, 120, 2175, 255));
    auto* txtSkinFileName = AddTextBox(this, "txtSkinFileName", Twips(120, 360, 4455, 285), true);
    auto* lblSkinFileID =
        AddLabel(this, "lblSkinFileID", tr("Skin File &ID:"), Twips(120, 720, 2175, 255));
    idBox_ = AddTextBox(this, "txtSkinFileID", Twips(120, 960, 4455, 285), false);
    AddLabel(this, "lblFilesCount", tr("Files Count:"), Twips(120, 1320, 1815, 255));
    auto* txtFilesCount = AddTextBox(this, "txtFilesCount", Twips(2040, 1320, 1455, 285), true);
    AddLabel(this, "lblfiles", tr("file(s)"), Twips(3600, 1320, 975, 255));
    lblSkinFileName->setBuddy(txtSkinFileName);
    lblSkinFileID->setBuddy(idBox_);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Comes to y 119 and a height of 2, across 312 pixels, between the count row and the buttons
    // at y 128.
    line->setGeometry(0, 1800 / 15 - 1, 4680 / 15, 2);

    auto* cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(Twips(2280, 1920, 1095, 375));
    cmdOK->setDefault(true);
    auto* cmdCancel = new QPushButton(tr("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(Twips(3480, 1920, 1095, 375));
    connect(cmdOK, &QPushButton::clicked, this, &PropertiesDialog::Ok);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(idBox_, &QLineEdit::textChanged, this, [this] { idChanged_ = true; });
    txtSkinFileName->setText(QString::fromStdString(path));
    idBox_->setText(QString::fromStdString(id));
    txtFilesCount->setText(QString::number(fileCount));
    // Loading a non-empty ID has just fired textChanged and set the flag. It must be cleared after
    // that setText, or Ok would encode an ID that nobody edited. Typing the old text back later
    // does not clear it again.
    idChanged_ = false;
    idBox_->setFocus();
}

void PropertiesDialog::Ok() {
    // The box holds a view of the ID's bytes that cannot always give them back (a code the
    // code page does not map); unedited, the caller keeps the bytes themselves.
    if (!idChanged_) {
        accept();
        return;
    }
    Result<std::string> encoded =
        EncodePackageId(idBox_->text().toStdString(), RefusalWords::PropertiesId);
    // The box keeps the refused text and idBytes_ keeps its old value, so the user can correct the
    // ID and press OK again, or cancel.
    if (!encoded) {
        prompt_.ShowMessage(encoded.status().message(), MessageIcon::Exclamation,
                            MessageButtons::Ok);
        return;
    }
    idBytes_ = std::move(encoded).value();
    accept();
}

}  // namespace skn
