/*
 * Wraps work for the price history so that its exceptions come back as text, and writes a found
 * price as the status bar shows it, with the tender it came from. Both functions are free and hold
 * no state.
 */
#include "session/HistoryStore.h"

#include "proposal/DisplayLocale.h"
#include "proposal/ProposalError.h"
#include "report/ReportPreparation.h"

#include <QLocale>

#include <new>

namespace HistoryStore {

// Returns the failure as text instead of letting it leave. Exceptions other than these three kinds
// pass through unchanged.
QString guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ProposalError &error) {
        return error.message();
    } catch (const std::bad_alloc &) {
        return noMemoryReason() + u'.';
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
    return QString();
}

QString tenderText(const QString &modality, int number, int year)
{
    return QStringLiteral("%1 %2/%3")
        .arg(accentedModality(modality).trimmed(), QString::number(number), QString::number(year));
}

// Under discount pricing only the discount counts, and otherwise only the unit value. A price
// without the needed value gives empty text rather than a partial line.
QString lastPriceText(const History::Suggestion &price, bool discountPricing)
{
    const QLocale &locale = displayLocale();
    QString value;
    if (discountPricing) {
        if (!price.discount)
            return QString();
        value = QStringLiteral("Último desconto: %1%")
                    .arg(locale.toString(*price.discount, 'f', QLocale::FloatingPointShortest));
    } else {
        if (!price.unitValue)
            return QString();
        // Whole cents as money is written; a price with more decimals keeps them.
        const double v = *price.unitValue;
        const QString shortest = locale.toString(v, 'f', QLocale::FloatingPointShortest);
        const qsizetype mark = shortest.indexOf(locale.decimalPoint());
        // With 12.5 the shortest text is "12,5", so decimals is 1 and it is shown with 2 as
        // "12,50". With 3.125 it keeps 3 decimals, and with 7 it has no mark and becomes "7,00".
        const int decimals = mark < 0 ? 0 : int(shortest.size() - mark - 1);
        value = QStringLiteral("Último preço: R$ %1")
                    .arg(locale.toString(v, 'f', std::max(2, decimals)));
    }
    return QStringLiteral("%1, %2, %3")
        .arg(value,
             tenderText(price.modality, price.tenderNumber, price.tenderYear),
             locale.toString(price.date, QStringLiteral("dd/MM/yyyy")));
}

} // namespace HistoryStore
