#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QFlags>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <ios>
#include <ostream>

// How GoogleTest prints the Qt values that the window tests compare, so that a failure shows
// the text, size or colour rather than the object's bytes. Declared beside the types (the
// global namespace) for GoogleTest to find them.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0) *os << ", ";
        PrintTo(texts[i], os);
    }
    *os << '}';
}

inline void PrintTo(const QSize& size, std::ostream* os) {
    *os << "QSize(" << size.width() << ", " << size.height() << ')';
}

inline void PrintTo(const QPoint& point, std::ostream* os) {
    *os << "QPoint(" << point.x() << ", " << point.y() << ')';
}

inline void PrintTo(const QRect& rect, std::ostream* os) {
    *os << "QRect(" << rect.x() << ", " << rect.y() << ' ' << rect.width() << 'x' << rect.height()
        << ')';
}

inline void PrintTo(const QColor& colour, std::ostream* os) {
    if (!colour.isValid()) {
        *os << "QColor(invalid)";
        return;
    }
    *os << "QColor(" << colour.name(QColor::HexArgb).toStdString() << ')';
}

template <typename Enum>
void PrintTo(const QFlags<Enum>& flags, std::ostream* os) {
    *os << "0x" << std::hex << flags.toInt() << std::dec;
}

// A window shows some changes only after a few turns of the event loop: these handle events
// until the condition holds, for at most five seconds, and then check it as the plain
// EXPECT_ does.
#define SKN_EXPECT_TRUE_SOON(condition)                                            \
    do {                                                                           \
        static_cast<void>(QTest::qWaitFor([&] { return bool(condition); }, 5000)); \
        EXPECT_TRUE(condition);                                                    \
    } while (false)

#define SKN_EXPECT_EQ_SOON(actual, expected)                                              \
    do {                                                                                  \
        static_cast<void>(QTest::qWaitFor([&] { return (actual) == (expected); }, 5000)); \
        EXPECT_EQ(actual, expected);                                                      \
    } while (false)
