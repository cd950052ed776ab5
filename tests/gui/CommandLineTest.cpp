#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "core/Version.h"
#include "gui/ApplicationIdentity.h"
#include "gui/CommandLine.h"

Q_DECLARE_METATYPE(skn::CommandLine::Action)

namespace {

using Action = skn::CommandLine::Action;

class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { skn::SetApplicationIdentity(); }

    void withoutQtOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("kept");
        const QString p = QStringLiteral("skineditor");
        QTest::newRow("PlatformWithItsValue")
            << QStringList{p, "-platform", "offscreen", "a.skn"} << QStringList{p, "a.skn"};
        QTest::newRow("TwoDashesAndEquals")
            << QStringList{p, "--style=fusion", "-reverse", "--display", ":1", "a.skn"}
            << QStringList{p, "a.skn"};
        QTest::newRow("OwnOptionsStay") << QStringList{p, "--bogus", "-v", "a", "b"}
                                        << QStringList{p, "--bogus", "-v", "a", "b"};
        QTest::newRow("NothingAfterTheEndOfOptions")
            << QStringList{p, "--", "-platform", "x"} << QStringList{p, "--", "-platform", "x"};
        QTest::newRow("FlagWithAValueIsNotQts")
            << QStringList{p, "-reverse=1"} << QStringList{p, "-reverse=1"};
    }

    void withoutQtOptions() {
        QFETCH(QStringList, arguments);
        QTEST(skn::WithoutQtOptions(arguments), "kept");
    }

    void identityMatchesTheDesktopEntry() {
        QCOMPARE(QGuiApplication::desktopFileName(), QString("io.github.quillfire2.SkinEditor"));
        QCOMPARE(QCoreApplication::applicationName(), QString("skineditor"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString(skn::kVersion));
        QVERIFY(!QGuiApplication::windowIcon().isNull());
    }

    void iconComesFromTheThemeElseTheShippedOne_data() {
        QTest::addColumn<bool>("themeHasIt");
        QTest::newRow("in the theme") << true;
        QTest::newRow("not in the theme") << false;
    }

    void iconComesFromTheThemeElseTheShippedOne() {
        QFETCH(bool, themeHasIt);
        QTemporaryDir dir;
        QDir root(dir.path());
        QVERIFY(root.mkpath("probe/48x48/apps"));
        QFile index(root.filePath("probe/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write(
            "[Icon Theme]\nName=probe\nDirectories=48x48/apps\n\n"
            "[48x48/apps]\nSize=48\nType=Fixed\n");
        index.close();
        if (themeHasIt) {
            QImage red(48, 48, QImage::Format_ARGB32);
            red.fill(Qt::red);
            QVERIFY(
                red.save(root.filePath("probe/48x48/apps/io.github.quillfire2.SkinEditor.png")));
        }
        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        QIcon::setThemeSearchPaths({dir.path()});
        QIcon::setThemeName("probe");
        // A themed icon looks itself up again when the theme changes, so it is read first.
        const QIcon icon = skn::ProgramIcon();
        const bool null = icon.isNull();
        const QString name = icon.name();
        const QImage pixels = icon.pixmap(48, 48).toImage();
        const QList<QSize> sizes = icon.availableSizes();
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(theme);

        QVERIFY(!null);
        QCOMPARE(name, themeHasIt ? QString(skn::kDesktopId) : QString());
        QCOMPARE(pixels.pixelColor(24, 24) == QColor(Qt::red), themeHasIt);
        if (!themeHasIt) QVERIFY(sizes.contains(QSize(256, 256)));
    }

    void readsTheArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::newRow("nothing") << QStringList{} << Action::Run << "" << -1;
        QTest::newRow("a package") << QStringList{"a.skn"} << Action::Run << "a.skn" << -1;
        QTest::newRow("a picture") << QStringList{"p.TGF"} << Action::Run << "p.TGF" << -1;
        QTest::newRow("a name with a dash after --")
            << QStringList{"--", "-odd.skn"} << Action::Run << "-odd.skn" << -1;
        QTest::newRow("--help after -- is a file")
            << QStringList{"--", "--help"} << Action::Run << "--help" << -1;
        QTest::newRow("--help") << QStringList{"--help"} << Action::ShowHelp << "" << 0;
        QTest::newRow("-h") << QStringList{"-h"} << Action::ShowHelp << "" << 0;
        QTest::newRow("help beside a file")
            << QStringList{"a.skn", "--help"} << Action::ShowHelp << "" << 0;
        QTest::newRow("--version") << QStringList{"--version"} << Action::ShowVersion << "" << 0;
        QTest::newRow("-v") << QStringList{"-v"} << Action::ShowVersion << "" << 0;
        QTest::newRow("unknown long option")
            << QStringList{"--frobnicate"} << Action::Misuse << "" << 2;
        QTest::newRow("unknown short option") << QStringList{"-q"} << Action::Misuse << "" << 2;
        QTest::newRow("a file starting with a dash without --")
            << QStringList{"-odd.skn"} << Action::Misuse << "" << 2;
        QTest::newRow("two files") << QStringList{"a.skn", "b.skn"} << Action::Misuse << "" << 2;
    }

    void readsTheArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, file);
        QFETCH(int, status);
        arguments.prepend("skineditor");
        const skn::CommandLine line = skn::ParseCommandLine(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.file, file);
        QVERIFY(line.text.isEmpty() == (action == Action::Run));
        if (action != Action::Run) QVERIFY(line.text.endsWith('\n'));
        // Reporting the run case prints nothing; the others are checked below by their text.
        if (action == Action::Run) QCOMPARE(skn::ReportCommandLine(line), status);
    }

    void texts_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("holds");
        QTest::newRow("help") << "--help"
                              << "Usage: skineditor [options] [FILE]\n"
                              << "--version";
        QTest::newRow("version") << "--version" << QString("skineditor %1\n").arg(skn::kVersion)
                                 << "";
        QTest::newRow("misuse names the option, then the usage")
            << "--frobnicate"
            << "skineditor: Unknown option 'frobnicate'.\n"
            << "Usage: skineditor [options] [FILE]\n";
    }

    void texts() {
        QFETCH(QString, argument);
        QFETCH(QString, start);
        QFETCH(QString, holds);
        const skn::CommandLine line = skn::ParseCommandLine({"skineditor", argument});
        QVERIFY2(line.text.startsWith(start), qPrintable(line.text));
        QVERIFY2(line.text.contains(holds), qPrintable(line.text));
    }
};

}  // namespace

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
