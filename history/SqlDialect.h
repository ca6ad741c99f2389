#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QSqlError;

namespace History {

// What differs between the engines a price history is kept in, in one place: the statements
// that are not the same on both, how many rows go in one statement, and what an error of the
// engine means. SqlPriceHistory asks its dialect and holds no engine's text of its own.
class SqlDialect
{
public:
    enum class Engine { Sqlite, Postgres };
    // What went wrong, as far as the user needs to know.
    enum class Failure {
        Other,
        Busy,           // another writer held it past the wait
        Damaged,        // a file whose structure is broken
        NotADatabase,   // a file that is no database at all
        ConnectionLost, // the server ended the connection or went away
        ReadOnlyFile,
        DiskFailed,
        DiskFull,
        CannotOpen,
        NoPermission,
        ServerFull,
        ReadOnlyConnection,
        Cancelled, // asked to stop
    };

    static std::unique_ptr<SqlDialect> create(Engine engine);
    virtual ~SqlDialect() = default;

    virtual Engine engine() const = 0;
    virtual QString driver() const = 0;
    // Starts a transaction that writes.
    virtual QString begin() const = 0;
    virtual QString busyTimeout(int milliseconds) const = 0;
    // Whether the schema's version table is there.
    virtual QString versionTableCount() const = 0;
    // The primary key of a table.
    virtual QString idColumn() const = 0;
    // The statements that make the word search's indexes, after the tables.
    virtual QStringList searchIndexes() const = 0;
    // The statements that bring a schema of version `from` to the current one.
    virtual QStringList upgrade(int from) const = 0;
    // An extension the search is better with, made where the user may; empty for none. And
    // the count of it being there.
    virtual QString optionalExtension() const = 0;
    virtual QString extensionCount() const = 0;
    // Run with the proposal's id: before its items are removed, after new ones are added
    // (the word index kept with them).
    virtual QStringList beforeItemsRemoved() const = 0;
    virtual QStringList afterItemsAdded() const = 0;
    // In the RETURNING of an upsert: whether the row was new; empty where the engine cannot
    // tell (the proposal is then looked up first, under the transaction's write lock).
    virtual QString insertedFlag() const = 0;
    // Whether the word counts are kept by the engine's own word split (the statements run
    // around a recording); else the program counts the words it splits itself.
    virtual bool countsWordsItself() const = 0;
    // Rows of one INSERT.
    virtual int rowsPerInsert() const = 0;
    // Descriptions sought for similar ones in one round.
    virtual qsizetype descriptionsPerRound() const = 0;
    // A similar description is looked for a second time, more widely, where the first look
    // found nothing.
    virtual bool looksWidely() const = 0;

    virtual Failure failureOf(const QSqlError &error) const = 0;
    // How the place is named in a message: "\"/path/historico.sqlite\"", "no servidor H:P".
    virtual QString where(const QString &place) const = 0;
};

// The user's words for a failure; empty for Other, which the caller words by the act.
QString reasonOf(SqlDialect::Failure failure);

} // namespace History
