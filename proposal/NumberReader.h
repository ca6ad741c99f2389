#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// What reading a typed or pasted number gave: the value, or the Portuguese message that says
// why the text was refused. A blank text is no value and no error.
struct NumberReading
{
    std::optional<double> value;
    QString error;
};

// Reads a number as a Brazilian types or pastes it, with the default locale's marks:
// "1.234,50", "12.000", "R$ 45,00". Refuses, with a message, what it cannot read without
// guessing ("1.23"), a sign, letters, more than `decimals` decimals, and values of 12 integer
// digits or more.
NumberReading readTypedNumber(QStringView text, int decimals);
