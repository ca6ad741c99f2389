#include "report/ReportFormats.h"

#include "proposal/DisplayLocale.h"
#include "proposal/ProposalFormat.h"

#include <QLocale>

QString formatAmount(std::optional<double> value)
{
    QLocale locale = displayLocale();
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value.value_or(0.0), 'f', 4);
}

QString formatQuantity(const QString &text)
{
    // The quantity is the file's text, in the file's form; the report shows it in the
    // Brazilian display form.
    const std::optional<double> number = ProposalFormat::numberFromText(text.trimmed());
    return number ? formatAmount(*number) : text;
}

QString formatGeneralNumber(std::optional<double> value)
{
    QLocale locale = displayLocale();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value.value_or(0.0), 'g', 15);
}
