#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct Proposal;

// Finds items in every lot by their code or by words of their description, accents and case
// ignored ("cafe" finds "Café"). The index is built once for a proposal and holds each
// description folded, all in one buffer; descriptions never change while a proposal is
// edited. A search walks the items lot by lot in the order of the lots in the file and, in
// each lot, by item code, as the lot buttons and the grid show them.
class ItemSearch
{
public:
    // A parsed query: every word must appear in the description (each a part of a word or a
    // whole one), or, for a query that is one whole number, the item's code may equal it.
    struct Query
    {
        QList<QByteArray> words; // folded, longest first
        std::optional<qint64> code;

        bool isEmpty() const { return words.isEmpty() && !code; }
    };

    // An item and the lot it is shown in (index into the proposal's lots).
    struct Place
    {
        int lotIndex = -1;
        int itemId = -1;

        bool operator==(const Place &) const = default;
    };

    explicit ItemSearch(const Proposal &proposal);

    static Query parse(QStringView text);
    // Without accents and in lower case ("Ação" gives "acao"); spaces and other characters
    // are kept as they are.
    static QString fold(QStringView text);

    // Whether the index was built for the proposal as it stands (the same items).
    bool isBuiltFor(const Proposal &proposal) const;

    // The first match after `from`, going round past the last item to the first; `from`
    // itself comes last, so a lone match is found again. A place without an item
    // (itemId -1) stands before its lot's first item. None when nothing matches.
    std::optional<Place> findNext(const Query &query, Place from) const;
    // The same, backwards.
    std::optional<Place> findPrevious(const Query &query, Place from) const;
    // Every match, in search order.
    std::vector<Place> findAll(const Query &query) const;

    // How many items the search walks.
    int size() const { return int(m_order.size()); }

private:
    bool matchesAt(const Query &query, int position) const;
    bool hasWordsAt(const Query &query, int position) const;
    // The first match in positions [from, to); -1 for none.
    int firstMatch(const Query &query, int from, int to) const;
    // The search position just before which a search from `place` starts.
    int positionOf(Place place) const;
    Place placeAt(int position) const;

    const Proposal *m_proposal = nullptr;
    qsizetype m_itemCount = 0;
    std::vector<int> m_order;          // item ids in search order
    std::vector<int> m_lotOfPosition;  // lot index of each position
    std::vector<int> m_positionOfItem; // -1 for an item of no lot
    std::vector<int> m_lotStart;       // first position of each lot
    std::vector<qint64> m_codes;       // CD_ITEM in search order; no code is -1
    QByteArray m_text;                 // folded descriptions in UTF-8, each followed by '\n'
    std::vector<qsizetype> m_offsets;  // where each position's text starts; one more at the end
};
