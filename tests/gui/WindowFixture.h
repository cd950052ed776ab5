#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QStringListModel>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/MainWindow.h"
#include "tests/support/FakePrompt.h"
#include "tests/support/PackageBuilder.h"

namespace skn::test {

// TMPDIR names a folder for the life of this object, then is as it was.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& path) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (old_) {
            ::setenv("TMPDIR", old_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  private:
    std::optional<std::string> old_;
};

const std::string kQuestion =
    " was changed in another program.\nDo you want to update it in the package?";

inline const std::string kTitle = "Quillfire2 Skin Editor";

// A fresh main window on a scripted prompt, with a temporary folder for files.
class WindowFixture : public ::testing::Test {
  protected:
    void SetUp() override { window = std::make_unique<MainWindow>(prompt); }
    void TearDown() override {
        // Nothing may ask on teardown.
        prompt.answers.clear();
        window.reset();
    }

    void ShowActive() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QAction* Action(const char* name) const {
        auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    QMenu* Menu(const char* name) const {
        auto* menu = window->findChild<QMenu*>(QString::fromLatin1(name));
        EXPECT_NE(menu, nullptr) << name;
        return menu;
    }
    QListView* List() const { return window->findChild<QListView*>(QStringLiteral("listFiles")); }
    std::string Caption() const { return window->windowTitle().toStdString(); }

    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        const QAbstractItemModel* model = List()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            items.push_back(model->index(i, 0).data().toString().toStdString());
        }
        return items;
    }
    std::vector<std::string> EntryNames() const {
        std::vector<std::string> names;
        for (const SkinEntry& entry : window->document().package().entries)
            names.push_back(entry.name);
        return names;
    }
    void Select(std::initializer_list<int> rows) {
        for (const int row : rows) {
            List()->selectionModel()->select(List()->model()->index(row, 0),
                                             QItemSelectionModel::Select);
        }
    }

    // A package file in the temporary folder with one small text entry per name.
    std::string WritePackage(const std::string& file, const std::vector<std::string>& names) {
        const std::string path = dir.File(file);
        EXPECT_TRUE(WriteNamedPackage(path, names));
        return path;
    }
    std::string WriteLoose(const std::string& file, const std::string& content) {
        const std::string path = dir.File(file);
        EXPECT_TRUE(WriteFile(path, Bytes(content)));
        return path;
    }
    // New (dropping the changes of a modified document), then the files inserted by Insert
    // File, which marks the document modified when there is at least one. The records of the
    // prompt are cleared.
    void NewWith(const std::vector<std::string>& names) {
        if (window->document().modified()) prompt.answers.push_front(MessageAnswer::No);
        Action("mnuNew")->trigger();
        for (const std::string& name : names) {
            prompt.openResults = {WriteLoose(name, "content of " + name)};
            Action("mnuInsertFile")->trigger();
        }
        ASSERT_EQ(window->document().package().entries.size(), names.size());
        prompt.ClearRecords();
    }

    FakePrompt prompt;
    TempDir dir;
    std::unique_ptr<MainWindow> window;
};

}  // namespace skn::test
