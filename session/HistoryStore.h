#pragma once

#include "history/PriceHistory.h"

#include <QString>

#include <functional>
#include <memory>

// Reaching the price history from the program: which store, opened how, and its failures as
// Portuguese text.
namespace HistoryStore {

// Runs `work`; the reason it failed, or an empty text.
QString guarded(const std::function<void()> &work);

// "Pregão 27/2025": the tender a price came from, as the user reads it.
QString tenderText(const QString &modality, int number, int year);

// What the status bar says of an item's last price: "Último preço: R$ 12,50, Pregão
// 27/2025, 10/03/2025", or "Último desconto: 12,5%, ..." under discount pricing; empty when
// the price found has no value of that kind.
QString lastPriceText(const History::Suggestion &price, bool discountPricing);

} // namespace HistoryStore
