#pragma once

#include <QString>

#include <optional>

// Number forms of the proposal report: Brazilian (displayLocale) whatever the desktop's
// language.

// Four decimals, thousands grouped: 1234.5 → "1.234,5000" in a Brazilian locale.
// A missing value prints as 0.
QString formatAmount(std::optional<double> value);

// The quantity is text in the body's file: read as a number in the file's form and printed
// as an amount; a text that is not a number prints as it is.
QString formatQuantity(const QString &text);

// General number form: no grouping, no trailing zeros, up to 15 significant digits.
QString formatGeneralNumber(std::optional<double> value);
