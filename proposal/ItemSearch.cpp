#include "proposal/ItemSearch.h"

#include "proposal/Proposal.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// One character folded: its compatibility decomposition ("º" is "o", "²" is "2") without
// the accents, in lower case; UTF-8.
QByteArray foldedCharacter(char16_t c)
{
    const QString decomposed = QString(QChar(c)).normalized(QString::NormalizationForm_KD);
    QString kept;
    for (const QChar d : decomposed) {
        switch (d.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            break;
        default:
            kept += d;
        }
    }
    return kept.toCaseFolded().toUtf8();
}

// Latin-1 and Latin Extended, where the letters of a body's Windows-1252 file live, worked
// out once; anything further is rare and worked out as met.
constexpr char16_t tableSize = 0x300;

const std::array<QByteArray, tableSize> &foldTable()
{
    static const std::array<QByteArray, tableSize> table = [] {
        std::array<QByteArray, tableSize> built;
        for (char16_t c = 0; c < tableSize; ++c)
            built[c] = foldedCharacter(c);
        return built;
    }();
    return table;
}

bool isSpace(char16_t c)
{
    return c == u' ' || QChar::isSpace(c);
}

// Appends `text` folded; runs of white space become one space, none at either end. A body's
// file pads each description to its field's 2,000 characters: the padding is passed over
// first, the rest written straight into the buffer.
void appendFolded(QByteArray &out, QStringView text)
{
    const char16_t *begin = text.utf16();
    const char16_t *end = begin + text.size();
    // Four padding spaces at a time.
    constexpr quint64 fourSpaces = 0x0020002000200020ULL;
    while (end - begin >= 4) {
        quint64 last;
        std::memcpy(&last, end - 4, sizeof last);
        if (last != fourSpaces)
            break;
        end -= 4;
    }
    while (end > begin && isSpace(end[-1]))
        --end;
    while (begin < end && isSpace(*begin))
        ++begin;
    if (begin == end)
        return;

    // Room for the longest folded form in the table (five bytes, "½" as "1⁄2"); a character
    // beyond the table makes more room when it needs it.
    constexpr qsizetype widest = 5;
    qsizetype size = out.size();
    out.resize(size + (end - begin) * widest);
    char *p = out.data() + size;
    const std::array<QByteArray, tableSize> &table = foldTable();
    bool inSpace = false;
    for (const char16_t *c = begin; c < end; ++c) {
        if (*c < 0x80 && *c != u' ' && (*c > u'\r' || *c < u'\t')) {
            *p++ = char(*c >= u'A' && *c <= u'Z' ? *c - u'A' + u'a' : *c);
            inSpace = false;
            continue;
        }
        if (isSpace(*c)) {
            if (!inSpace)
                *p++ = ' ';
            inSpace = true;
            continue;
        }
        inSpace = false;
        if (*c < tableSize) {
            const QByteArray &folded = table[*c];
            p = std::copy(folded.cbegin(), folded.cend(), p);
            continue;
        }
        const QByteArray folded = foldedCharacter(*c);
        const qsizetype written = p - out.data();
        const qsizetype room = out.size() - written - (end - c - 1) * widest;
        if (folded.size() > room) {
            out.resize(out.size() + folded.size());
            p = out.data() + written;
        }
        p = std::copy(folded.cbegin(), folded.cend(), p);
    }
    out.resize(p - out.data());
}

} // namespace

QString ItemSearch::fold(QStringView text)
{
    QByteArray folded;
    appendFolded(folded, text);
    return QString::fromUtf8(folded);
}

ItemSearch::Query ItemSearch::parse(QStringView text)
{
    Query query;
    QByteArray folded;
    appendFolded(folded, text);
    for (const QByteArray &word : folded.split(' ')) {
        if (!word.isEmpty() && !query.words.contains(word))
            query.words.append(word);
    }
    // The longest word is looked for first: it is met least often.
    std::stable_sort(query.words.begin(),
                     query.words.end(),
                     [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
    if (query.words.size() == 1) {
        const QByteArray &word = query.words.first();
        const bool digits = word.size() <= 9 && std::all_of(word.begin(), word.end(), [](char c) {
                                return c >= '0' && c <= '9';
                            });
        if (digits)
            query.code = word.toLongLong();
    }
    return query;
}

ItemSearch::ItemSearch(const Proposal &proposal)
    : m_proposal(&proposal)
    , m_itemCount(qsizetype(proposal.items.size()))
{
    m_positionOfItem.assign(proposal.items.size(), -1);
    m_lotStart.reserve(proposal.lots.size());
    m_order.reserve(proposal.items.size());
    m_offsets.reserve(proposal.items.size() + 1);
    for (int lot = 0; lot < int(proposal.lots.size()); ++lot) {
        m_lotStart.push_back(int(m_order.size()));
        const IntegerValue &number = proposal.lots[size_t(lot)].NO_LOTE;
        // A lot number written twice shows the same items twice; they are walked once.
        if (proposal.lotIndexOf(number) != lot)
            continue;
        for (int id : proposal.itemsOfLot(number)) {
            const ItemRow &item = proposal.items[size_t(id)];
            m_positionOfItem[size_t(id)] = int(m_order.size());
            m_order.push_back(id);
            m_lotOfPosition.push_back(lot);
            m_codes.push_back(item.CD_ITEM ? qint64(*item.CD_ITEM) : -1);
            m_offsets.push_back(m_text.size());
            appendFolded(m_text, item.DS_ITEM);
            // No word of a query holds a line break: no match runs from one item into the
            // next.
            m_text += '\n';
        }
    }
    m_offsets.push_back(m_text.size());
    m_text.squeeze();
}

bool ItemSearch::isBuiltFor(const Proposal &proposal) const
{
    return m_proposal == &proposal && m_itemCount == qsizetype(proposal.items.size());
}

bool ItemSearch::hasWordsAt(const Query &query, int position) const
{
    const qsizetype start = m_offsets[size_t(position)];
    const QByteArrayView text(m_text.constData() + start,
                              m_offsets[size_t(position) + 1] - start - 1);
    for (const QByteArray &word : query.words) {
        if (!text.contains(word))
            return false;
    }
    return true;
}

bool ItemSearch::matchesAt(const Query &query, int position) const
{
    if (query.code && m_codes[size_t(position)] == *query.code)
        return true;
    return !query.words.isEmpty() && hasWordsAt(query, position);
}

int ItemSearch::firstMatch(const Query &query, int from, int to) const
{
    if (from >= to || query.isEmpty())
        return -1;
    int found = -1;
    if (!query.words.isEmpty()) {
        // The first word through the whole buffer at once; the others only in the items it
        // is found in.
        const QByteArrayView text(m_text.constData(), m_offsets[size_t(to)]);
        const QByteArray &first = query.words.first();
        qsizetype at = m_offsets[size_t(from)];
        while (at < text.size()) {
            at = text.indexOf(first, at);
            if (at < 0)
                break;
            const int position
                = int(std::upper_bound(m_offsets.begin(), m_offsets.end(), at) - m_offsets.begin())
                  - 1;
            if (hasWordsAt(query, position)) {
                found = position;
                break;
            }
            at = m_offsets[size_t(position) + 1];
        }
    }
    // A code that equals the query, before the first description that holds it.
    if (query.code) {
        const int end = found >= 0 ? found : to;
        for (int position = from; position < end; ++position) {
            if (m_codes[size_t(position)] == *query.code)
                return position;
        }
    }
    return found;
}

ItemSearch::Place ItemSearch::placeAt(int position) const
{
    return {m_lotOfPosition[size_t(position)], m_order[size_t(position)]};
}

int ItemSearch::positionOf(Place place) const
{
    if (place.itemId >= 0 && place.itemId < int(m_positionOfItem.size())) {
        const int position = m_positionOfItem[size_t(place.itemId)];
        if (position >= 0)
            return position;
    }
    return -1;
}

std::optional<ItemSearch::Place> ItemSearch::findNext(const Query &query, Place from) const
{
    const int count = size();
    int start = 0; // the first position looked at
    const int position = positionOf(from);
    if (position >= 0)
        start = position + 1;
    else if (from.lotIndex >= 0 && from.lotIndex < int(m_lotStart.size()))
        start = m_lotStart[size_t(from.lotIndex)];
    int found = firstMatch(query, start, count);
    if (found < 0)
        found = firstMatch(query, 0, start);
    if (found < 0)
        return std::nullopt;
    return placeAt(found);
}

std::optional<ItemSearch::Place> ItemSearch::findPrevious(const Query &query, Place from) const
{
    const int count = size();
    if (count == 0 || query.isEmpty())
        return std::nullopt;
    int start = count - 1; // the first position looked at
    const int position = positionOf(from);
    if (position >= 0)
        start = position - 1;
    else if (from.lotIndex >= 0 && from.lotIndex < int(m_lotStart.size()))
        start = m_lotStart[size_t(from.lotIndex)] - 1;
    // Every position once, going down from start and round from the last.
    for (int step = 0; step < count; ++step) {
        const int at = ((start - step) % count + count) % count;
        if (matchesAt(query, at))
            return placeAt(at);
    }
    return std::nullopt;
}

std::vector<ItemSearch::Place> ItemSearch::findAll(const Query &query) const
{
    std::vector<Place> places;
    const int count = size();
    for (int at = firstMatch(query, 0, count); at >= 0; at = firstMatch(query, at + 1, count))
        places.push_back(placeAt(at));
    return places;
}
