/*
 * Types text into a widget one character at a time. Printable ASCII goes as real key clicks; any
 * other character goes as a press and release of Key_unknown carrying that character as its text.
 */
#include "Typing.h"

#include <QApplication>
#include <QtTest/QTest>

namespace TestSupport {

void typeText(QWidget *target, const QString &text)
{
    for (QChar c : text) {
        // Focus is looked up again for each character, because an earlier key may have moved it.
        QWidget *to = target ? target : QApplication::focusWidget();
        if (!to)
            return;
        if (c.unicode() < 0x80 && c.isPrint()) {
            QTest::keyClick(to, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

} // namespace TestSupport
