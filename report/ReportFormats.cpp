#include "report/ReportFormats.h"

#include <QLocale>

QString formatAmount(std::optional<double> value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value.value_or(0.0), 'f', 4);
}

QString formatQuantity(const QString &text)
{
    bool ok = false;
    const double number = QLocale().toDouble(text.trimmed(), &ok);
    return ok ? formatAmount(number) : text;
}

QString formatGeneralNumber(std::optional<double> value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value.value_or(0.0), 'g', 15);
}
