#pragma once

#include <QDate>
#include <QLineEdit>

class QAction;
class QCalendarWidget;

// A date box that may stay empty: typed in the locale's short date form (dd/mm/yyyy on a
// Brazilian system) or picked from a calendar. An impossible date such as 31/02/2027 is
// refused when the box is left.
class DateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    // The date as shown, or an empty text when the box is empty.
    QString dateText() const;
    // Shows the date given in the locale's short form; anything else empties the box.
    void setDateText(const QString &text);
    QDate date() const;
    void setDate(const QDate &date);
    bool isEmptyDate() const;
    // Empty, or a complete possible date.
    bool hasValidText() const;

    static QString dateFormat();

    // What a screen reader says for the calendar button beside the date ("Calendário da
    // validade"); its hint says the same. "Calendário" until set.
    void setCalendarAccessibleName(const QString &name);
    QString calendarAccessibleName() const;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showCalendar();

    QAction *m_pick = nullptr;
    QCalendarWidget *m_calendar = nullptr;
};
