#include "widgets/DateEdit.h"

#include "proposal/DisplayLocale.h"
#include "widgets/MessageDialogs.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// "dd/MM/yyyy" becomes the mask "00/00/0000": digits may stay blank, separators stay.
QString maskFor(const QString &format)
{
    QString mask;
    for (QChar c : format)
        mask += c.isLetter() ? QLatin1Char('0') : c;
    return mask + QLatin1String(";_");
}

} // namespace

DateEdit::DateEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setInputMask(maskFor(dateFormat()));
    m_pick = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    m_pick->setObjectName(QStringLiteral("actCalendario"));
    setCalendarAccessibleName(QStringLiteral("Calendário"));
    connect(m_pick, &QAction::triggered, this, &DateEdit::showCalendar);
}

void DateEdit::setCalendarAccessibleName(const QString &name)
{
    // The button shows only its icon; the action's text is what names it to a screen reader.
    m_pick->setText(name);
    m_pick->setToolTip(name);
    for (QToolButton *button : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (button->defaultAction() == m_pick)
            button->setAccessibleName(name);
    }
}

QString DateEdit::calendarAccessibleName() const
{
    return m_pick->text();
}

QString DateEdit::dateFormat()
{
    // The proposal file's own form, whatever the desktop's language: the box's text is the
    // value the file holds, and a desktop's form (the C locale's "d MMM yyyy", an American
    // "M/d/yyyy") would be written into the body's file or refused on reading.
    return QStringLiteral("dd/MM/yyyy");
}

bool DateEdit::isEmptyDate() const
{
    for (QChar c : displayText()) {
        if (c.isDigit())
            return false;
    }
    return true;
}

QString DateEdit::dateText() const
{
    return isEmptyDate() ? QString() : displayText();
}

void DateEdit::setDateText(const QString &text)
{
    setDate(QDate::fromString(text, dateFormat()));
}

QDate DateEdit::date() const
{
    return QDate::fromString(displayText(), dateFormat());
}

void DateEdit::setDate(const QDate &date)
{
    // setText, never clear(): a date the program shows (read, undone, cleared by Ctrl+L) is not
    // the user's typing, and must not be what the box's own undo takes back.
    setText(date.isValid() ? date.toString(dateFormat()) : QString());
}

bool DateEdit::hasValidText() const
{
    return isEmptyDate() || date().isValid();
}

void DateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A dialog or the calendar taking the focus is not the user leaving the box.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (!hasValidText()) {
        QTimer::singleShot(0, this, [this] {
            messageDlg(QStringLiteral("A data informada é inválida."),
                       MsgDlgType::Warning,
                       QMessageBox::Ok,
                       this);
            setFocus(Qt::OtherFocusReason);
            selectAll();
        });
    }
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down && event->modifiers() & Qt::AltModifier) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateEdit::showCalendar()
{
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setLocale(displayLocale()); // Portuguese month and day names
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate &picked) {
            setDate(picked);
            m_calendar->hide();
            setFocus(Qt::PopupFocusReason);
        });
        connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate &picked) {
            setDate(picked);
            m_calendar->hide();
            setFocus(Qt::PopupFocusReason);
        });
    }
    m_calendar->setSelectedDate(date().isValid() ? date() : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}
