#include "history/SqlDialect.h"

#include <QDir>
#include <QSqlError>

namespace History {

namespace {

// SQLite's primary result codes that have a meaning of their own here.
enum SqliteCode {
    SqliteBusy = 5,
    SqliteLocked = 6,
    SqliteReadOnly = 8,
    SqliteIoError = 10,
    SqliteCorrupt = 11,
    SqliteFull = 13,
    SqliteCantOpen = 14,
    SqliteNotADatabase = 26,
};

// How many items hold each word of the descriptions, kept in a table of the history's: a team
// member who does not own the tables cannot read the server's statistics of them, and the search
// must weigh words alike for everyone. The empty word counts every item.
const char wordCountsTable[]
    = "CREATE TABLE palavra (palavra TEXT PRIMARY KEY, itens BIGINT NOT NULL)";

class SqliteDialect final : public SqlDialect
{
public:
    Engine engine() const override { return Engine::Sqlite; }
    QString driver() const override { return QStringLiteral("QSQLITE"); }
    // IMMEDIATE takes SQLite's write lock at once, waiting up to the busy timeout, rather
    // than failing halfway through when another writer holds it.
    QString begin() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    QString busyTimeout(int milliseconds) const override
    {
        return QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds);
    }
    QString versionTableCount() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'versao_esquema'");
    }
    QString idColumn() const override { return QStringLiteral("INTEGER PRIMARY KEY"); }
    QStringList searchIndexes() const override
    {
        // The search reads the folded descriptions from the item table (the item's id is its
        // rowid) and keeps no positions: only single words are looked for. The vocabulary
        // tells how common a word is, so that the search asks for the rare ones.
        return {QStringLiteral("CREATE VIRTUAL TABLE item_busca USING fts5 (descricao_dobrada, "
                               "content = 'item', content_rowid = 'id', detail = 'column')"),
                QStringLiteral("CREATE VIRTUAL TABLE item_busca_termos USING fts5vocab "
                               "(item_busca, 'row')"),
                QLatin1String(wordCountsTable)};
    }
    // 1 to 2: the word counts' table, which the program then fills.
    QStringList upgrade(int from) const override
    {
        return from < 2 ? QStringList{QLatin1String(wordCountsTable)} : QStringList();
    }
    bool countsWordsItself() const override { return false; }
    QString optionalExtension() const override { return QString(); }
    QString insertedFlag() const override { return QString(); }
    QString extensionCount() const override { return QString(); }
    QStringList beforeItemsRemoved() const override
    {
        return {QStringLiteral("INSERT INTO item_busca (item_busca, rowid, descricao_dobrada) "
                               "SELECT 'delete', id, descricao_dobrada FROM item "
                               "WHERE proposta_id = ?")};
    }
    QStringList afterItemsAdded() const override
    {
        return {QStringLiteral("INSERT INTO item_busca (rowid, descricao_dobrada) "
                               "SELECT id, descricao_dobrada FROM item WHERE proposta_id = ?")};
    }
    // In the same process, one prepared row statement run again and again binds fastest.
    int rowsPerInsert() const override { return 1; }
    qsizetype descriptionsPerRound() const override { return 64; }
    // The close look already asks for the rarest words with OR.
    bool looksWidely() const override { return false; }

    Failure failureOf(const QSqlError &error) const override
    {
        switch (error.nativeErrorCode().toInt() & 0xff) {
        case SqliteBusy:
        case SqliteLocked:
            return Failure::Busy;
        case SqliteCorrupt:
            return Failure::Damaged;
        case SqliteNotADatabase:
            return Failure::NotADatabase;
        case SqliteReadOnly:
            return Failure::ReadOnlyFile;
        case SqliteIoError:
            return Failure::DiskFailed;
        case SqliteFull:
            return Failure::DiskFull;
        case SqliteCantOpen:
            return Failure::CannotOpen;
        default:
            return Failure::Other;
        }
    }
    QString where(const QString &place) const override
    {
        return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(place));
    }
};

// On a server, the similar descriptions are sought among the distinct folded descriptions,
// each once, by its key: the same descriptions recur from tender to tender, and a word's rows
// in the index were ten times as many when every item had its own.
const char descriptionsTable[]
    = "CREATE TABLE descricao (chave BIGINT PRIMARY KEY, texto TEXT NOT NULL)";
// A GIN index keeps new rows in a pending list, which every search reads through from end
// to end until it is merged, by default once it holds 4 MB: after an import, that list
// doubled the time of each search. Merged at 256 kB, it costs a search little, and recording
// no more.
const char wordIndex[] = "CREATE INDEX descricao_palavras ON descricao USING gin "
                         "(to_tsvector('simple', texto)) WITH (gin_pending_list_limit = 256)";
// The descriptions of a proposal's items that are not there yet; in key order, so that two
// recordings at once take the rows' locks in the same order.
const char newDescriptions[]
    = "INSERT INTO descricao (chave, texto) SELECT DISTINCT ON (chave_descricao) "
      "chave_descricao, descricao_dobrada FROM item %1 ORDER BY chave_descricao "
      "ON CONFLICT (chave) DO NOTHING";

class PostgresDialect final : public SqlDialect
{
public:
    Engine engine() const override { return Engine::Postgres; }
    QString driver() const override { return QStringLiteral("QPSQL"); }
    QString begin() const override { return QStringLiteral("BEGIN"); }
    QString busyTimeout(int milliseconds) const override
    {
        return QStringLiteral("SET lock_timeout = %1").arg(milliseconds);
    }
    QString versionTableCount() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                              "WHERE table_schema = current_schema() "
                              "AND table_name = 'versao_esquema'");
    }
    QString idColumn() const override { return QStringLiteral("BIGSERIAL PRIMARY KEY"); }
    QStringList searchIndexes() const override
    {
        return {QLatin1String(descriptionsTable),
                QLatin1String(wordIndex),
                QLatin1String(wordCountsTable)};
    }
    QStringList upgrade(int from) const override
    {
        QStringList statements;
        // 1 to 2: the word counts, and the distinct descriptions with their word index in
        // place of the items' own, which only its owner may drop (elsewhere it stays, which
        // costs the recordings some time and nothing else).
        if (from < 2)
            statements << QLatin1String(wordCountsTable)
                       << QStringLiteral("INSERT INTO palavra (palavra, itens) ")
                              + wordCountsOf(QString())
                       << QLatin1String(descriptionsTable)
                       << QString::fromLatin1(newDescriptions).arg(QString())
                       << QLatin1String(wordIndex)
                       << QStringLiteral(
                              "DO $$ BEGIN IF to_regclass('item_descricao_palavras') IS NOT NULL "
                              "AND pg_has_role((SELECT relowner FROM pg_class WHERE oid = "
                              "to_regclass('item_descricao_palavras')), 'USAGE') THEN "
                              "DROP INDEX item_descricao_palavras; END IF; END $$");
        return statements;
    }
    // pg_trgm is a trusted extension: the database's owner may create it. Without it, the
    // server's own full-text search finds the similar descriptions.
    QString optionalExtension() const override
    {
        return QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm");
    }
    QString extensionCount() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM pg_extension WHERE extname = 'pg_trgm'");
    }
    QStringList beforeItemsRemoved() const override { return {wordCountChange(-1)}; }
    bool countsWordsItself() const override { return true; }
    // A row the upsert updated carries the updating transaction in xmax; a new one none.
    QString insertedFlag() const override { return QStringLiteral("(xmax = 0)"); }
    QStringList afterItemsAdded() const override
    {
        return {wordCountChange(1),
                QString::fromLatin1(newDescriptions).arg(QStringLiteral("WHERE proposta_id = ?"))};
    }
    // In word order, so that two recordings at once take the rows' locks in the same order.
    static QString wordCountChange(int sign)
    {
        return QStringLiteral("INSERT INTO palavra (palavra, itens) SELECT w, %1 * c FROM (%2) "
                              "s (w, c) ON CONFLICT (palavra) DO UPDATE SET itens = "
                              "palavra.itens + excluded.itens")
            .arg(sign)
            .arg(wordCountsOf(QStringLiteral("WHERE i.proposta_id = ?")));
    }
    // Many rows per statement, to spare round trips, well under the parameter limit.
    int rowsPerInsert() const override { return 100; }
    qsizetype descriptionsPerRound() const override { return 200; }
    bool looksWidely() const override { return true; }

    Failure failureOf(const QSqlError &error) const override
    {
        const QString code = error.nativeErrorCode();
        const QString text = error.databaseText() + u' ' + error.driverText();
        // Class 08 is a broken connection, 57P the server shutting down or ending it.
        if (code.startsWith(u"08") || code.startsWith(u"57P")
            || text.contains(QLatin1String("server closed the connection"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("no connection to the server"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("terminating connection"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("could not send data to server"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("could not receive data from server"),
                             Qt::CaseInsensitive)
            || text.contains(QLatin1String("connection to server was lost"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("SSL SYSCALL error"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("SSL connection has been closed unexpectedly"),
                             Qt::CaseInsensitive))
            return Failure::ConnectionLost;
        // Lock wait over, deadlock, or a conflict with another writer.
        if (code == u"55P03" || code == u"40P01" || code == u"40001")
            return Failure::Busy;
        if (code == u"42501")
            return Failure::NoPermission;
        if (code == u"53100")
            return Failure::ServerFull;
        if (code == u"25006")
            return Failure::ReadOnlyConnection;
        if (code == u"57014")
            return Failure::Cancelled;
        return Failure::Other;
    }
    QString where(const QString &place) const override
    {
        return QStringLiteral("no servidor %1").arg(place);
    }

    // Per word of the items the filter keeps, how many hold it, in word order.
    static QString wordCountsOf(const QString &itemFilter)
    {
        return QStringLiteral("SELECT w, COUNT(*) FROM item i, "
                              "unnest(array_append(tsvector_to_array(to_tsvector('simple', "
                              "i.descricao_dobrada)), '')) w %1 GROUP BY w ORDER BY w")
            .arg(itemFilter);
    }
};

} // namespace

std::unique_ptr<SqlDialect> SqlDialect::create(Engine engine)
{
    if (engine == Engine::Sqlite)
        return std::make_unique<SqliteDialect>();
    return std::make_unique<PostgresDialect>();
}

QString reasonOf(SqlDialect::Failure failure)
{
    using Failure = SqlDialect::Failure;
    switch (failure) {
    case Failure::ReadOnlyFile:
        return QStringLiteral("o arquivo não pode ser alterado (somente leitura)");
    case Failure::DiskFailed:
        return QStringLiteral("o disco falhou ao ler ou gravar o arquivo");
    case Failure::DiskFull:
        return QStringLiteral("não há espaço livre no disco");
    case Failure::CannotOpen:
        return QStringLiteral("o arquivo não pôde ser aberto");
    case Failure::NoPermission:
        return QStringLiteral("o usuário não tem permissão para isso no servidor");
    case Failure::ServerFull:
        return QStringLiteral("o servidor está sem espaço em disco");
    case Failure::ReadOnlyConnection:
        return QStringLiteral("este usuário só pode ler o histórico (conexão somente leitura)");
    case Failure::Cancelled:
        return QStringLiteral("a operação foi cancelada");
    default:
        return QString();
    }
}

} // namespace History
