#pragma once

#include "proposal/ProposalRules.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

// What reading a typed or pasted number gave: the value, or the Portuguese message that tells
// the user why the text was refused. A blank text is no value and no error.
struct NumberReading
{
    std::optional<double> value;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Reads a number as a Brazilian types or pastes it, with the marks of the locale: "1.234,50"
// is 1234,5, "12.000" is 12000, ",5" is 0,5, and a leading "R$" (or the locale's currency
// symbol) and spaces are allowed. A space between groups of three digits ("1 234,50", also
// the no-break spaces that spreadsheets and Qt's own formats put there) is a thousands mark
// too. What it cannot read without guessing is refused with a message: a "." that cannot be a
// thousands mark ("1.23"), a sign, a letter, more decimals than the field keeps, a value at or
// above the limit or above the field's largest value. A field's reader also refuses what the
// file would not hold as it stands: more than 12 digits in all once written, or a value that
// is written as zero.
//
// A locale whose marks are not the Brazilian ones (an English desktop) reads both forms, as a
// Brazilian supplier types on any computer: a text that is a number in one form only is read
// in it ("1.234,50" and "R$ 12,00" as Brazilian, "12.50" as the locale's), and one that is a
// number in both with different values ("1,234", "1.234") is refused, naming both readings.
class NumberReader
{
public:
    static constexpr double defaultLimit = ProposalRules::valueLimit;

    explicit NumberReader(int decimals,
                          double limit = defaultLimit,
                          const QLocale &locale = QLocale());
    // The reader of a field the supplier fills: its decimals, the file's limit and the field's
    // own largest value (ProposalRules::typedMaximum).
    static NumberReader forField(ItemField field, const QLocale &locale = QLocale());

    NumberReading read(QStringView text) const;
    // Why a value already read as a number (a spreadsheet's number cell, shown as `shown`)
    // cannot be taken: not finite, negative, too large. Empty when it can; the decimals are
    // the caller's to check, as a number cell's decimals are not its text's.
    QString valueRefusal(double value, QStringView shown) const;

    int decimals() const { return m_decimals; }

private:
    enum class Problem {
        None,
        NoDigits,
        Grouping,
        Character,
        Negative,
        SecondDecimalMark,
        MarkInDecimals,
        Decimals,
        TooLarge,
        AboveMaximum,
        Exponent,
        DoesNotFit,
        RoundsToZero,
        Ambiguous,
    };
    struct Scan
    {
        Problem problem = Problem::None;
        std::optional<double> value;
    };
    // How numbers are written: a locale's marks, or the Brazilian ones.
    struct Marks
    {
        QLocale locale;
        QString decimal;
        QString group;
        QString currency; // besides "R$"
    };
    static Marks marksOf(const QLocale &locale);
    // With `fieldChecks` off, only whether the text is a number in these marks, and which.
    Scan scan(QStringView text, const Marks &marks, bool fieldChecks = true) const;
    Problem valueProblem(double value) const;
    QString message(Problem problem, QStringView text, const Marks &marks) const;
    QString ambiguity(QStringView text, double brazilian, double local) const;

    int m_decimals;
    double m_limit;
    std::optional<double> m_maximum;
    int m_writtenDecimals = -1;
    Marks m_marks;
    // Set when the locale's marks are not the Brazilian ones: both forms are read.
    std::optional<Marks> m_brazilian;
};
