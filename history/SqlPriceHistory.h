#pragma once

#include "history/PriceHistory.h"
#include "history/SqlDialect.h"

#include <QHash>
#include <QVariantList>

#include <QSqlQuery>

#include <map>
#include <optional>

class QSqlDatabase;
class QSqlError;

namespace History {

// The store over Qt SQL: a SQLite file or a PostgreSQL database with the same tables and,
// where the two agree, the same statements. Each store has a connection of its own and is
// used from the thread that opened it only.
class SqlPriceHistory final : public PriceHistory
{
public:
    // The schema this program creates; a newer one is refused.
    static constexpr int schemaVersion = 2;

    static std::unique_ptr<SqlPriceHistory> openFile(const QString &path);
    static std::unique_ptr<SqlPriceHistory> openServer(const QString &url, const QString &password);
    ~SqlPriceHistory() override;

    QString description() const override;
    bool record(const RecordedProposal &proposal) override;
    std::vector<Suggestion> suggest(const Proposal &proposal,
                                    const std::vector<int> &itemIds,
                                    const Progress &progress = {}) override;
    std::optional<Suggestion> lastPrice(QStringView description, QStringView unit) override;
    Stats stats() override;
    void setBusyTimeout(int milliseconds) override;
    std::function<void()> interrupter() override;

protected:
    bool connectionLost() const override { return m_connectionLost; }

private:
    using Engine = SqlDialect::Engine;
    // What a statement is for, which a failure names: "Não foi possível ler/gravar/abrir/criar".
    enum class Access { Read, Write, Open, Create };
    // A writing transaction for a scope: rolled back unless committed.
    class Transaction
    {
    public:
        explicit Transaction(SqlPriceHistory &store)
            : m_store(store)
        {
            m_store.begin();
        }
        ~Transaction()
        {
            if (m_store.m_inTransaction)
                m_store.rollback();
        }
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit() { m_store.commit(); }

    private:
        SqlPriceHistory &m_store;
    };

    SqlPriceHistory(Engine engine, const QString &place, const QString &description);
    static std::unique_ptr<SqlPriceHistory> openFileAt(const QString &absolute, Access access);

    QSqlDatabase database() const;
    QSqlQuery prepared(const QString &sql, Access access);
    QSqlQuery &reused(const QString &sql);
    void run(QSqlQuery &query, Access access);
    void run(const QString &sql, Access access);
    [[noreturn]] void fail(const QSqlError &error, Access access);
    // How long a server may take to answer a statement of this kind before its connection is
    // given up.
    static int boundOf(Access access);
    // For the scope of one use of the store: each statement sent must be answered within
    // `bound` ms, else the connection is given up (scopes may nest: the outer one's bound
    // holds). Nothing on a SQLite file.
    class Bounded
    {
    public:
        Bounded(SqlPriceHistory &store, int bound);
        ~Bounded();
        Bounded(const Bounded &) = delete;
        Bounded &operator=(const Bounded &) = delete;

    private:
        SqlPriceHistory &m_store;
    };
    // A statement is sent now: its answer is awaited for the bound from now.
    void sending();

    void begin();
    void commit();
    void rollback() noexcept;

    void prepareSchema(Access opening);
    void createSchema();
    void upgradeSchema(int from);
    void insertRows(const QString &table,
                    const QStringList &columns,
                    const std::vector<QVariantList> &rows,
                    Access access);
    // The latest item of one of these descriptions, and of the unit when its key is given.
    std::optional<Suggestion> latestOf(const QStringList &foldedDescriptions,
                                       std::optional<qint64> withUnit);
    // What one search looks for: the recorded descriptions most like an item's, how alike
    // (Dice's coefficient of words), and for an exact match the unit's key.
    struct Likeness
    {
        double similarity = 0;
        QStringList descriptions;
        std::optional<qint64> unitKey;
        QString preferredUnit; // folded: for a similar match, the asked item's unit
    };
    Likeness likenessAmong(const QStringList &words, const QStringList &candidates);
    // The words' numbers in m_wordNumbers, ascending, each once.
    std::vector<int> wordNumbers(const QStringList &words);
    // The latest item of each search's descriptions, all in one statement.
    std::vector<std::optional<Suggestion>> latestOfEach(const std::vector<Likeness> &likenesses);
    // Recorded descriptions that may be like these, from the server, for many at once (with
    // their words, split by the caller); `widely` is the second, looser look.
    QHash<QString, QStringList> serverCandidates(const QStringList &foldedDescriptions,
                                                 const QHash<QString, QStringList> &wordsOfAsked,
                                                 bool widely);
    // The likeness found for each description (folded) sought in its unit (folded), a round
    // at a time; `goOn` is told how many are done and stops them by answering false (nullopt
    // then).
    std::optional<std::vector<Likeness>> likenessesOf(
        const QStringList &descriptions,
        const QStringList &units,
        const std::function<bool(qsizetype done)> &goOn);
    // The same, the second half through a second connection to the server at the same time
    // (the server works on both at once); where that connection cannot be had, this one does
    // it all.
    std::optional<std::vector<Likeness>> likenessesOnTwoConnections(
        const QStringList &descriptions,
        const QStringList &units,
        const std::function<bool(qsizetype done)> &goOn);
    // The same from SQLite's full-text index, one description at a time.
    QStringList localCandidates(const QStringList &words);
    void tidyAfterImport() override;
    void loadWordShares();
    // How many recorded items hold each of these words, where not known yet (on a server).
    void loadWordCounts(const QStringList &words);
    bool isLocal() const { return m_dialect->engine() == Engine::Sqlite; }
    void storeWordCounts(const QHash<QString, qint64> &counts);
    // The server's query for a description; `many`, where given, tells whether the rows it
    // matches are expected to be more than are worth ranking.
    QString serverTerms(const QStringList &words, bool widely, bool *many = nullptr) const;
    // The full-text query for the rarest words; `postings`: how many rows it may match.
    QString searchTerms(const QStringList &words, qint64 *postings = nullptr);

    std::unique_ptr<SqlDialect> m_dialect;
    QString m_connection;
    QString m_place; // the file's path, or HOST:PORT
    QString m_description;
    bool m_trigrams = false;
    bool m_inTransaction = false;
    bool m_connectionLost = false;
    // How many recorded items hold a word, during one suggest().
    QHash<QString, qint64> m_documentCounts;
    // The words of the recorded descriptions weighed, during one suggest().
    QHash<QString, std::vector<int>> m_candidateWords;
    // A number for each word met, during one suggest(): sets of words are compared as numbers.
    QHash<QString, int> m_wordNumbers;
    // SQLite's candidates by the query that found them, during one suggest(): a tender's
    // descriptions share their rare words, and the same query is answered once.
    QHash<QString, QStringList> m_candidatesByTerms;
    // On a server, the texts of the recorded descriptions found, by key, during one suggest().
    QHash<qint64, QString> m_textByKey;
    // Statements prepared once and run again with new values, during one suggest().
    std::map<QString, QSqlQuery> m_reused;
    // On a server: the share of items holding each of the commonest words.
    QHash<QString, double> m_wordShares;
    double m_itemCount = 0; // the recorded items, during one suggest()
    // libpq's cancel requests for this store's connections: its own, and a second one's while
    // it helps a search.
    struct Cancels;
    std::shared_ptr<Cancels> m_cancels;
    // On a server: what gives up a connection whose statement is not answered in time.
    struct Watch;
    std::unique_ptr<Watch> m_watch;
    // A server's address and password, for that second connection.
    QString m_location;
    QString m_password;
};

} // namespace History
