#include "gui/QtPrompt.h"

#include <QMessageBox>
#include <QPushButton>

#include "document/ApplicationTitle.h"
#include "gui/WindowTitle.h"

namespace skn {

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

MessageAnswer FromQt(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        default:
            return MessageAnswer::Ok;
    }
}

}  // namespace

QtPrompt::QtPrompt(QWidget* owner) : owner_(owner), system_(owner) {}

void QtPrompt::SetOwner(QWidget* owner) {
    owner_ = owner;
    system_.SetOwner(owner);
}

MessageAnswer QtPrompt::ShowMessage(const std::string& text, MessageIcon icon,
                                    MessageButtons buttons, const std::string& title) {
    QMessageBox box(owner_.data());
    box.setWindowTitle(LiteralWindowTitle(title.empty() ? ApplicationTitle() : title));
    // Plain text: a file name such as "<b>.skn" must show as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setIcon(ToQt(icon));

    QMessageBox::StandardButton closing = QMessageBox::Ok;
    switch (buttons) {
        case MessageButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            closing = QMessageBox::Ok;
            break;
        case MessageButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            closing = QMessageBox::No;
            break;
        case MessageButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            closing = QMessageBox::Cancel;
            break;
    }
    box.setEscapeButton(closing);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    const QMessageBox::StandardButton pressed =
        clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    return FromQt(pressed == QMessageBox::NoButton ? closing : pressed);
}

std::string QtPrompt::ShowOpenDialog(const std::string& title, const std::string& filter,
                                     const std::string& initialFolder, std::int32_t& filterIndex) {
    return skn::ShowOpenDialog(system_, *this, title, filter, initialFolder, filterIndex);
}

std::string QtPrompt::ShowSaveDialog(const std::string& title, const std::string& filter,
                                     const std::string& initialFolder, std::int32_t& filterIndex) {
    return skn::ShowSaveDialog(system_, *this, title, filter, initialFolder, filterIndex);
}

std::string QtPrompt::BrowseForFolder(const std::string& title) {
    return skn::BrowseForFolder(system_, title);
}

}  // namespace skn
