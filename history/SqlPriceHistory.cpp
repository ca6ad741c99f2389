#include "history/SqlPriceHistory.h"

#include "proposal/ProposalError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef OFERTIX_HAS_LIBPQ
#include <libpq-fe.h>
#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif
#endif

namespace History {

namespace {

constexpr int defaultBusyTimeout = 5000;
// How many of the full-text search's best matches are weighed in C++.
constexpr int candidateCount = 16;
// The most words of a description the search of similar ones asks for.
constexpr int searchWords = 12;
// The most rows of the full-text index the search of one description should rank.
constexpr qint64 postingBudget = 150;
// On a server, the most rows the wider look of one description may expect to match.
constexpr double widePostingBudget = 2000;

QString timestamp(const QDateTime &at)
{
    const QDateTime when = at.isValid() ? at : QDateTime::currentDateTimeUtc();
    return when.toUTC().toString(Qt::ISODateWithMs);
}

// Keys are 64 bits of a hash: small index entries, and a description may hold 2000
// characters, too long for a server's index entry. The description is compared as well, so
// that a collision can never pass for a match.
qint64 keyOf(const QString &text)
{
    const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
    return qFromBigEndian<qint64>(hash.constData());
}

// The exact match's key: the folded description and the folded unit.
qint64 itemKey(const QString &foldedDescription, const QString &foldedUnit)
{
    return keyOf(foldedDescription + QChar(0x1f) + foldedUnit);
}

// Dice's coefficient over two word sets, each its words' numbers in ascending order.
double similarityOf(const std::vector<int> &a, const std::vector<int> &b)
{
    if (a.empty() || b.empty())
        return 0;
    size_t shared = 0;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend() && j != b.cend();) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++shared;
            ++i;
            ++j;
        }
    }
    return 2.0 * double(shared) / double(a.size() + b.size());
}

std::optional<double> optionalDouble(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

QVariant variantOf(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

// The columns a suggestion is read from, in this order.
const char suggestionColumns[]
    = "i.descricao, i.marca, i.valor_unitario, i.desconto, p.modalidade, p.numero, p.ano, "
      "i.salva_em, i.descricao_dobrada, i.unidade";
constexpr int savedAtColumn = 7;
constexpr int foldedColumn = 8;
constexpr int unitColumn = 9;

Suggestion suggestionAt(const QSqlQuery &query, int first)
{
    Suggestion suggestion;
    suggestion.description = query.value(first).toString();
    suggestion.brand = query.value(first + 1).toString();
    suggestion.unitValue = optionalDouble(query.value(first + 2));
    suggestion.discount = optionalDouble(query.value(first + 3));
    suggestion.modality = query.value(first + 4).toString();
    suggestion.tenderNumber = query.value(first + 5).toInt();
    suggestion.tenderYear = query.value(first + 6).toInt();
    suggestion.date = QDateTime::fromString(query.value(first + 7).toString(), Qt::ISODateWithMs)
                          .toLocalTime()
                          .date();
    suggestion.unit = query.value(first + unitColumn).toString();
    return suggestion;
}

// What identifies a recorded proposal: the body, the tender and the participant. Saving
// the same one again replaces it.
const QStringList &identityColumns()
{
    static const QStringList columns{QStringLiteral("cnpj_orgao"),
                                     QStringLiteral("modalidade"),
                                     QStringLiteral("numero"),
                                     QStringLiteral("ano"),
                                     QStringLiteral("participante")};
    return columns;
}

QVariantList identityOf(const RecordedProposal &proposal)
{
    return {proposal.bodyCnpj,
            proposal.modality,
            proposal.tenderNumber,
            proposal.tenderYear,
            proposal.participantDocument};
}

QString placeholders(int columns, int rows)
{
    QString one = QStringLiteral("(");
    for (int c = 0; c < columns; ++c)
        one += c ? QStringLiteral(", ?") : QStringLiteral("?");
    one += u')';
    QStringList all;
    for (int r = 0; r < rows; ++r)
        all << one;
    return all.join(QStringLiteral(", "));
}

// Why libpq did not connect, from its text: its own phrases are English, the system's reason
// within them follows the desktop's language (Portuguese on our users' machines).
// How long the server may work on one statement before it gives it up itself.
constexpr int statementTimeoutMs = 120000;
// How long a statement sent may go unanswered before its connection is given up, whatever
// the network's keepalives say (a link that takes data and forwards nothing keeps them
// happy): a recording's and a look-up's 30 s; a search's statements may be long, and the
// server gives them up itself first. OFERTIX_HISTORY_TIMEOUT_MS sets them all (tests).
constexpr int writeBoundMs = 30000;
constexpr int readBoundMs = 30000;
constexpr int searchBoundMs = statementTimeoutMs + 10000;

int boundFor(int standard)
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("OFERTIX_HISTORY_TIMEOUT_MS", &ok);
    return ok && asked > 0 ? asked : standard;
}

// The program's name and version as the server's list of connections shows them.
QString applicationName()
{
#ifdef OFERTIX_VERSION
    return QStringLiteral("Ofertix " OFERTIX_VERSION);
#else
    return QStringLiteral("Ofertix");
#endif
}

// What libpq is told beside the address: give up connecting after 5 s unless the address
// says otherwise; notice a network
// gone quiet (keepalives, and unacknowledged data given up after 15 s) rather than wait for
// the system's minutes; and the TLS the address asks for ("?sslmode=require",
// "&sslrootcert=/path/to/ca.crt"; a root certificate alone means "check the server against
// it"). Qt's driver joins the options with blanks, so a value is quoted as libpq reads it.
QString connectOptions(const QUrlQuery &query)
{
    // A slow link may ask for longer ("?connect_timeout=20"), up to ten minutes.
    int connectSeconds = 5;
    if (const QString asked = query.queryItemValue(QStringLiteral("connect_timeout"));
        !asked.isEmpty()) {
        bool number = false;
        connectSeconds = asked.toInt(&number);
        if (!number || connectSeconds < 1 || connectSeconds > 600)
            throw ProposalError(QStringLiteral("O endereço do servidor do histórico de preços "
                                               "pede um tempo de conexão inválido "
                                               "(connect_timeout=%1); use de 1 a 600 segundos.")
                                    .arg(asked));
    }
    QStringList options{QStringLiteral("connect_timeout=%1").arg(connectSeconds),
                        QStringLiteral("keepalives=1"),
                        QStringLiteral("keepalives_idle=10"),
                        QStringLiteral("keepalives_interval=5"),
                        QStringLiteral("keepalives_count=3"),
                        QStringLiteral("tcp_user_timeout=15000")};
    const auto quoted = [](QString value) {
        value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        return QStringLiteral("'%1'").arg(value);
    };
    static const QStringList modes{QStringLiteral("disable"),
                                   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),
                                   QStringLiteral("require"),
                                   QStringLiteral("verify-ca"),
                                   QStringLiteral("verify-full")};
    QString mode = query.queryItemValue(QStringLiteral("sslmode"), QUrl::FullyDecoded).trimmed();
    const QString root = query.queryItemValue(QStringLiteral("sslrootcert"), QUrl::FullyDecoded);
    if (!mode.isEmpty() && !modes.contains(mode))
        throw ProposalError(QStringLiteral("O endereço do servidor do histórico de preços pede "
                                           "uma conexão segura de um tipo desconhecido "
                                           "(sslmode=%1).")
                                .arg(mode));
    if (root.contains(u';'))
        throw ProposalError(QStringLiteral("O caminho do certificado do servidor do histórico "
                                           "de preços não pode conter \";\"."));
    if (mode.isEmpty() && !root.isEmpty())
        mode = QStringLiteral("verify-full");
    if (!mode.isEmpty())
        options.append(QStringLiteral("sslmode=%1").arg(mode));
    if (!root.isEmpty())
        options.append(
            QStringLiteral("sslrootcert=%1").arg(quoted(QDir::toNativeSeparators(root))));
    // The team's administrator tells our connections apart by it, unless the address names
    // them otherwise.
    const QString named
        = query.queryItemValue(QStringLiteral("application_name"), QUrl::FullyDecoded);
    // Qt's driver reads ";" as the options' separator.
    options.append(
        QStringLiteral("application_name=%1")
            .arg(quoted(named.isEmpty() ? applicationName() : QString(named).remove(u';'))));
    return options.join(u';');
}

QString connectionReason(const QString &driverText, const QString &database)
{
    const auto has = [&driverText](const char *words) {
        return driverText.contains(QString::fromUtf8(words), Qt::CaseInsensitive);
    };
    if (has("could not translate host name") || has("Name or service not known")
        || has("Nome ou serviço desconhecido"))
        return QStringLiteral("o nome do servidor não foi encontrado");
    // Windows words it "the target machine actively refused it".
    if (has("Connection refused") || has("Conexão recusada") || has("actively refused")
        || has("recusou ativamente"))
        return QStringLiteral("o servidor recusou a conexão; verifique se ele está ligado e "
                              "aceita conexões nesta porta");
    if (has("the database system is starting up") || has("the database system is shutting down")
        || has("the database system is in recovery mode"))
        return QStringLiteral("o servidor recusou a conexão porque está sendo reiniciado");
    if (has("too many clients") || has("remaining connection slots") || has("too many connections"))
        return QStringLiteral("o servidor recusou a conexão porque já tem conexões demais");
    if (has("timeout expired") || has("timed out") || has("Tempo esgotado"))
        return QStringLiteral("o servidor não respondeu a tempo");
    if (has("does not exist") && has("database"))
        return QStringLiteral("o banco de dados \"%1\" não existe no servidor").arg(database);
    if (has("does not support SSL"))
        return QStringLiteral("o servidor não aceita conexão segura (TLS), que o endereço exige");
    if (has("certificate verify failed") || has("root certificate file")
        || has("server certificate for"))
        return QStringLiteral("o certificado do servidor não pôde ser verificado");
    if (has("no pg_hba.conf entry"))
        return QStringLiteral("o servidor não aceita conexões deste computador");
    if (has("Driver not loaded"))
        return QStringLiteral("o suporte do Qt ao PostgreSQL não está instalado");
    return QStringLiteral("o servidor não aceitou a conexão");
}

// Whether a server that could not be connected to for this reason may be reached later as
// it is (a server off or restarting, a network down), unlike an address or a setting to fix.
bool mayBeReachedLater(const QString &driverText)
{
    const auto has = [&driverText](const char *words) {
        return driverText.contains(QString::fromUtf8(words), Qt::CaseInsensitive);
    };
    return has("Connection refused") || has("Conexão recusada") || has("actively refused")
           || has("recusou ativamente") || has("timeout expired") || has("timed out")
           || has("Tempo esgotado") || has("could not translate host name")
           || has("Name or service not known") || has("Nome ou serviço desconhecido")
           || has("the database system is") || has("too many clients")
           || has("remaining connection slots") || has("too many connections")
           || has("Network is unreachable") || has("No route to host")
           || has("server closed the connection");
}

bool isAuthenticationFailure(const QString &driverText)
{
    return driverText.contains(QLatin1String("authentication failed"), Qt::CaseInsensitive)
           || driverText.contains(QLatin1String("no password supplied"), Qt::CaseInsensitive);
}

} // namespace

struct SqlPriceHistory::Cancels
{
    std::mutex mutex;
    std::vector<std::shared_ptr<void>> requests;

    void add(const std::shared_ptr<void> &request)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(request);
    }
    void remove(const std::shared_ptr<void> &request)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::erase(requests, request);
    }
    // libpq sends each request over a connection of its own, which may take as long as the
    // server takes to answer: never on the caller's thread.
    void cancelAll()
    {
        std::vector<std::shared_ptr<void>> all;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            all = requests;
        }
        for (const std::shared_ptr<void> &request : all) {
            std::thread([request] {
#ifdef OFERTIX_HAS_LIBPQ
                char message[256];
                PQcancel(static_cast<PGcancel *>(request.get()), message, int(sizeof message));
#endif
            }).detach();
        }
    }
};

struct SqlPriceHistory::Watch
{
    // Its own thread waits for the deadline of the statement under way; when it passes, the
    // server is asked to stop the statement and the connection's socket is shut, so that the
    // thread waiting in libpq gets an error at once. The socket is never closed here: libpq
    // owns it.
    Watch(qintptr socket, std::shared_ptr<Cancels> cancels)
        : m_socket(socket)
        , m_cancels(std::move(cancels))
    {}
    ~Watch()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void enter(int bound)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth++ == 0)
            m_bound = bound;
    }
    void leave()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_depth == 0)
            m_armed = false;
    }
    void sending()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_depth == 0 || m_fired)
                return;
            m_deadline = Clock::now() + std::chrono::milliseconds(m_bound);
            m_armed = true;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { watch(); });
        }
        m_changed.notify_all();
    }
    bool fired() const { return m_fired; }
    int bound() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_bound;
    }

private:
    using Clock = std::chrono::steady_clock;
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_ending) {
            if (!m_armed) {
                m_changed.wait(lock);
            } else if (Clock::now() >= m_deadline) {
                m_armed = false;
                m_fired = true;
                if (m_cancels)
                    m_cancels->cancelAll();
#ifdef OFERTIX_HAS_LIBPQ
#ifdef Q_OS_WIN
                ::shutdown(SOCKET(m_socket), SD_BOTH);
#else
                ::shutdown(int(m_socket), SHUT_RDWR);
#endif
#endif
            } else {
                m_changed.wait_until(lock, m_deadline);
            }
        }
    }

    const qintptr m_socket;
    const std::shared_ptr<Cancels> m_cancels;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_ending = false;
    bool m_armed = false;
    int m_depth = 0;
    int m_bound = 0;
    Clock::time_point m_deadline;
    std::atomic<bool> m_fired{false};
};

SqlPriceHistory::Bounded::Bounded(SqlPriceHistory &store, int bound)
    : m_store(store)
{
    if (m_store.m_watch)
        m_store.m_watch->enter(bound);
}

SqlPriceHistory::Bounded::~Bounded()
{
    if (m_store.m_watch)
        m_store.m_watch->leave();
}

void SqlPriceHistory::sending()
{
    if (m_watch)
        m_watch->sending();
}

int SqlPriceHistory::boundOf(Access access)
{
    return boundFor(access == Access::Write ? writeBoundMs : readBoundMs);
}

SqlPriceHistory::SqlPriceHistory(Engine engine, const QString &place, const QString &description)
    : m_dialect(SqlDialect::create(engine))
    , m_connection(QStringLiteral("historico-")
                   + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_place(place)
    , m_description(description)
{}

SqlPriceHistory::~SqlPriceHistory()
{
    m_reused.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) {
            if (m_inTransaction)
                rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connection);
}

std::unique_ptr<SqlPriceHistory> SqlPriceHistory::openFile(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A file that was not there and could not be made (a full disk) is not left behind empty.
    const bool existed = QFileInfo::exists(absolute);
    try {
        return openFileAt(absolute, existed ? Access::Open : Access::Create);
    } catch (const ProposalError &) {
        if (!existed) {
            for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(absolute + QLatin1String(suffix));
        }
        throw;
    }
}

std::unique_ptr<SqlPriceHistory> SqlPriceHistory::openFileAt(const QString &absolute, Access access)
{
    std::unique_ptr<SqlPriceHistory> store(
        new SqlPriceHistory(Engine::Sqlite, absolute, QStringLiteral("arquivo local")));
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(store->m_dialect->driver(), store->m_connection);
    db.setDatabaseName(absolute);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(defaultBusyTimeout));
    if (!db.open())
        store->fail(db.lastError(), access);
    // Another program's database is left as it is: nothing added, its journal untouched.
    {
        QSqlQuery tables = store->prepared(
            QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN name = 'versao_esquema' THEN 1 ELSE 0 "
                           "END) FROM sqlite_master WHERE type = 'table'"),
            access);
        store->run(tables, access);
        if (tables.next() && tables.value(0).toInt() > 0 && tables.value(1).toInt() == 0)
            throw ProposalError(
                QStringLiteral("O arquivo \"%1\" não é um histórico de preços do Ofertix: ele é "
                               "um banco de dados de outro programa, que não foi alterado. "
                               "Escolha outro arquivo.")
                    .arg(QDir::toNativeSeparators(absolute)));
    }
    // Two windows may write at once: readers never wait for a writer under WAL, and a
    // writer waits for the other up to the busy timeout. NORMAL is durable enough under WAL
    // (a power cut may lose the last save, never corrupt the file) and much faster.
    store->run(QStringLiteral("PRAGMA journal_mode = WAL"), access);
    store->run(QStringLiteral("PRAGMA synchronous = NORMAL"), access);
    // A proposal of thousands of items touches many index pages: with SQLite's small default
    // cache they would be written to the log again and again within one transaction.
    store->run(QStringLiteral("PRAGMA cache_size = -32768"), access);
    // The log is copied into the file every 64 MB rather than every 4 MB: a page that many
    // recordings touch (an index's) is copied once, not once per recording.
    store->run(QStringLiteral("PRAGMA wal_autocheckpoint = 16384"), access);
    // Statement journals and the search's sorting stay in memory, not in temporary files.
    store->run(QStringLiteral("PRAGMA temp_store = MEMORY"), access);
    // The search reads pages all over the file: mapped, they are read where the system keeps
    // them instead of being copied in by a call each. Address space, not memory.
    store->run(QStringLiteral("PRAGMA mmap_size = 1073741824"), access);
    store->prepareSchema(access);
    return store;
}

std::unique_ptr<SqlPriceHistory> SqlPriceHistory::openServer(const QString &location,
                                                             const QString &password)
{
    const QUrl url(location, QUrl::StrictMode);
    const QString host = url.host(QUrl::FullyDecoded);
    const int port = url.port(5432);
    QString database = url.path(QUrl::FullyDecoded);
    if (database.startsWith(u'/'))
        database.remove(0, 1);
    const QString place = QStringLiteral("%1:%2").arg(host).arg(port);
    if (!url.isValid() || host.isEmpty() || database.isEmpty() || database.contains(u'/')
        || url.userName().isEmpty())
        throw ProposalError(
            QStringLiteral("O endereço do servidor do histórico de preços não é válido. Use "
                           "postgresql://USUÁRIO:SENHA@SERVIDOR:PORTA/BANCO."));
    std::unique_ptr<SqlPriceHistory> store(new SqlPriceHistory(
        Engine::Postgres, place, QStringLiteral("servidor %1/%2").arg(host, database)));
    QSqlDatabase db = QSqlDatabase::addDatabase(store->m_dialect->driver(), store->m_connection);
    db.setHostName(host);
    db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(url.userName(QUrl::FullyDecoded));
    db.setPassword(url.password().isEmpty() ? password : url.password(QUrl::FullyDecoded));
    db.setConnectOptions(connectOptions(QUrlQuery(url)));
    if (!db.open()) {
        const QString driverText
            = db.lastError().databaseText() + u' ' + db.lastError().driverText();
        if (isAuthenticationFailure(driverText))
            throw ProposalError(
                QStringLiteral("O servidor recusou o usuário ou a senha do histórico de preços."));
        const QString message = QStringLiteral("Não foi possível conectar ao servidor do "
                                               "histórico de preços (%1): %2.")
                                    .arg(place, connectionReason(driverText, database));
        if (mayBeReachedLater(driverText))
            throw Unreachable(message, Unreachable::Kind::NotConnected);
        throw ProposalError(message);
    }
    store->m_location = location;
    store->m_password = password;
    store->m_cancels = std::make_shared<Cancels>();
#ifdef OFERTIX_HAS_LIBPQ
    const QVariant handle = db.driver()->handle();
    // Qt names the handle's type by libpq's struct: "pg_conn*".
    if (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0) {
        if (PGconn *connection = *static_cast<PGconn *const *>(handle.data())) {
            if (PGcancel *cancel = PQgetCancel(connection))
                store->m_cancels->requests.push_back(std::shared_ptr<void>(
                    cancel, [](void *c) { PQfreeCancel(static_cast<PGcancel *>(c)); }));
            if (const int socket = PQsocket(connection); socket >= 0)
                store->m_watch = std::make_unique<Watch>(socket, store->m_cancels);
        }
    }
#endif
    const Bounded bounded(*store, boundOf(Access::Read));
    store->run(QStringLiteral("SET client_min_messages = warning"), Access::Read);
    // A statement the server works on for longer than this is given up by the server itself.
    store->run(QStringLiteral("SET statement_timeout = %1").arg(statementTimeoutMs), Access::Read);
    // The searches' statements look costly to the planner (a search per description), which
    // then compiles them to machine code each time they run: that took half of each
    // statement's time, and the statements are short.
    store->run(QStringLiteral("SET jit = off"), Access::Read);
    store->setBusyTimeout(defaultBusyTimeout);
    store->prepareSchema(Access::Open);
    return store;
}

std::function<void()> SqlPriceHistory::interrupter()
{
    if (!m_cancels)
        return {};
    return [cancels = m_cancels] {
        cancels->cancelAll();
    };
}

QString SqlPriceHistory::description() const
{
    return m_description;
}

void SqlPriceHistory::setBusyTimeout(int milliseconds)
{
    const Bounded bounded(*this, boundOf(Access::Read));
    run(m_dialect->busyTimeout(milliseconds), Access::Read);
}

QSqlDatabase SqlPriceHistory::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

QSqlQuery SqlPriceHistory::prepared(const QString &sql, Access access)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    sending();
    if (!query.prepare(sql))
        fail(query.lastError(), access);
    return query;
}

QSqlQuery &SqlPriceHistory::reused(const QString &sql)
{
    auto found = m_reused.find(sql);
    if (found == m_reused.end())
        found = m_reused.emplace(sql, prepared(sql, Access::Read)).first;
    found->second.finish();
    return found->second;
}

void SqlPriceHistory::run(QSqlQuery &query, Access access)
{
    sending();
    if (!query.exec())
        fail(query.lastError(), access);
}

void SqlPriceHistory::run(const QString &sql, Access access)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    sending();
    if (!query.exec(sql))
        fail(query.lastError(), access);
}

void SqlPriceHistory::fail(const QSqlError &error, Access access)
{
    // Only a recording under way has something to undo.
    const bool writing = m_inTransaction || access == Access::Write;
    if (m_inTransaction)
        rollback();
    if (m_watch && m_watch->fired()) {
        m_connectionLost = true;
        const QString undone
            = writing ? QStringLiteral("; o que estava sendo gravado foi desfeito") : QString();
        const int seconds = (m_watch->bound() + 999) / 1000;
        throw Unreachable(
            QStringLiteral("O servidor do histórico de preços (%1) não respondeu "
                           "em %2 %3; a conexão foi abandonada%4.")
                .arg(m_place,
                     QLocale().toString(seconds),
                     seconds == 1 ? QStringLiteral("segundo") : QStringLiteral("segundos"),
                     undone),
            Unreachable::Kind::TimedOut);
    }
    using Failure = SqlDialect::Failure;
    const Failure failure = m_dialect->failureOf(error);
    switch (failure) {
    case Failure::Damaged:
    case Failure::NotADatabase:
        throw ProposalError(
            QStringLiteral("O arquivo do histórico de preços \"%1\" está danificado: %2.")
                .arg(QDir::toNativeSeparators(m_place),
                     failure == Failure::NotADatabase
                         ? QStringLiteral("ele não é um banco de dados SQLite")
                         : QStringLiteral("sua estrutura interna está corrompida")));
    case Failure::Busy:
        throw ProposalError(
            QStringLiteral("O histórico de preços está em uso por outra janela ou outro "
                           "programa, que não o liberou a tempo. Tente de novo em instantes."));
    case Failure::ConnectionLost:
        m_connectionLost = true;
        throw Unreachable(writing ? QStringLiteral("A conexão com o servidor do histórico de "
                                                   "preços (%1) foi interrompida; o que estava "
                                                   "sendo gravado foi desfeito.")
                                        .arg(m_place)
                                  : QStringLiteral("A conexão com o servidor do histórico de "
                                                   "preços (%1) foi interrompida.")
                                        .arg(m_place),
                          Unreachable::Kind::Lost);
    default:
        break;
    }
    QString reason = reasonOf(failure);
    if (reason.isEmpty()) {
        qWarning(
            "Price history (%s): %s",
            qPrintable(m_description),
            qPrintable(QString(error.databaseText() + u' ' + error.driverText()).simplified()));
        reason = access == Access::Read ? QStringLiteral("o banco de dados recusou a leitura")
                                        : QStringLiteral("o banco de dados recusou a gravação");
    }
    const QString act = access == Access::Write    ? QStringLiteral("gravar")
                        : access == Access::Open   ? QStringLiteral("abrir")
                        : access == Access::Create ? QStringLiteral("criar")
                                                   : QStringLiteral("ler");
    throw ProposalError(QStringLiteral("Não foi possível %1 o histórico de preços %2: %3.")
                            .arg(act, m_dialect->where(m_place), reason));
}

void SqlPriceHistory::begin()
{
    run(m_dialect->begin(), Access::Write);
    m_inTransaction = true;
}

void SqlPriceHistory::commit()
{
    run(QStringLiteral("COMMIT"), Access::Write);
    m_inTransaction = false;
}

void SqlPriceHistory::rollback() noexcept
{
    m_inTransaction = false;
    QSqlQuery query(database());
    sending();
    query.exec(QStringLiteral("ROLLBACK"));
}

void SqlPriceHistory::prepareSchema(Access opening)
{
    const auto installedVersion = [this, opening]() -> int {
        QSqlQuery query = prepared(m_dialect->versionTableCount(), opening);
        run(query, opening);
        if (!query.next() || query.value(0).toInt() == 0)
            return 0;
        QSqlQuery version
            = prepared(QStringLiteral("SELECT MAX(versao) FROM versao_esquema"), opening);
        run(version, opening);
        return version.next() ? version.value(0).toInt() : 0;
    };
    const auto refuseNewer = [](int version) {
        if (version > schemaVersion)
            throw ProposalError(QStringLiteral("O histórico de preços foi criado por uma versão "
                                               "mais nova do Ofertix (esquema %1); atualize o "
                                               "programa.")
                                    .arg(version));
    };
    int version = installedVersion();
    refuseNewer(version);
    if (version < schemaVersion) {
        Transaction transaction(*this);
        // Two programs opening a new database at once must not both create it.
        if (!isLocal())
            run(QStringLiteral("SELECT pg_advisory_xact_lock(7370432001)"), Access::Write);
        version = installedVersion();
        refuseNewer(version);
        if (version == 0)
            createSchema();
        else if (version < schemaVersion)
            upgradeSchema(version);
        transaction.commit();
    }
    if (const QString count = m_dialect->extensionCount(); !count.isEmpty()) {
        QSqlQuery query = prepared(count, Access::Read);
        run(query, Access::Read);
        m_trigrams = query.next() && query.value(0).toInt() > 0;
    }
}

void SqlPriceHistory::upgradeSchema(int from)
{
    for (const QString &statement : m_dialect->upgrade(from))
        run(statement, Access::Write);
    // The word counts of the items recorded so far, where the program keeps them.
    if (from < 2 && !m_dialect->countsWordsItself()) {
        QHash<QString, qint64> counts;
        QSqlQuery items
            = prepared(QStringLiteral("SELECT descricao_dobrada FROM item"), Access::Read);
        run(items, Access::Read);
        while (items.next())
            countWordsOf(items.value(0).toString(), 1, counts);
        items.finish();
        storeWordCounts(counts);
    }
    run(QStringLiteral("INSERT INTO versao_esquema (versao) VALUES (%1)").arg(schemaVersion),
        Access::Write);
}

void SqlPriceHistory::createSchema()
{
    const QString id = m_dialect->idColumn();
    const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS versao_esquema (versao INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE proposta ("
                       "id %1, "
                       "cnpj_orgao TEXT NOT NULL, "
                       "nome_orgao TEXT NOT NULL, "
                       "modalidade TEXT NOT NULL, "
                       "numero INTEGER NOT NULL, "
                       "ano INTEGER NOT NULL, "
                       "participante TEXT NOT NULL, "
                       "salva_em TEXT NOT NULL, "
                       "UNIQUE (%2))")
            .arg(id, identityColumns().join(QStringLiteral(", "))),
        // The save's date is repeated on the item so that "latest first" is read from the
        // same index as the match. Keys are hashes: a description may hold 2000 characters,
        // too long for a server's index entry.
        QStringLiteral("CREATE TABLE item ("
                       "id %1, "
                       "proposta_id BIGINT NOT NULL REFERENCES proposta (id) ON DELETE CASCADE, "
                       "lote INTEGER NOT NULL, "
                       "codigo INTEGER NOT NULL, "
                       "descricao TEXT NOT NULL, "
                       "descricao_dobrada TEXT NOT NULL, "
                       "unidade TEXT NOT NULL, "
                       "chave BIGINT NOT NULL, "
                       "chave_descricao BIGINT NOT NULL, "
                       "quantidade DOUBLE PRECISION NOT NULL, "
                       "marca TEXT NOT NULL, "
                       "valor_unitario DOUBLE PRECISION, "
                       "desconto DOUBLE PRECISION, "
                       "salva_em TEXT NOT NULL)")
            .arg(id),
        QStringLiteral("CREATE INDEX item_proposta ON item (proposta_id)"),
        // One index serves both searches: the latest of a description, and of a description
        // with its unit (rows of the same description in another unit are few).
        QStringLiteral("CREATE INDEX item_descricao ON item (chave_descricao, salva_em)"),
    };
    for (const QString &statement : statements)
        run(statement, Access::Create);
    if (const QString extension = m_dialect->optionalExtension(); !extension.isEmpty()) {
        // Made where the user may; the search does without it elsewhere.
        run(QStringLiteral("SAVEPOINT extensao"), Access::Create);
        QSqlQuery make(database());
        if (make.exec(extension))
            run(QStringLiteral("RELEASE SAVEPOINT extensao"), Access::Create);
        else
            run(QStringLiteral("ROLLBACK TO SAVEPOINT extensao"), Access::Create);
    }
    for (const QString &statement : m_dialect->searchIndexes())
        run(statement, Access::Create);
    run(QStringLiteral("INSERT INTO versao_esquema (versao) VALUES (%1)").arg(schemaVersion),
        Access::Create);
}

void SqlPriceHistory::insertRows(const QString &table,
                                 const QStringList &columns,
                                 const std::vector<QVariantList> &rows,
                                 Access access)
{
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                             .arg(table, columns.join(QStringLiteral(", ")));
    // A server gets many rows per statement, to spare round trips; SQLite, in the same
    // process, runs one prepared row statement again and again, which binds fastest.
    const int perStatement = m_dialect->rowsPerInsert();
    std::optional<QSqlQuery> full;
    for (size_t start = 0; start < rows.size(); start += perStatement) {
        const int count = int(std::min<size_t>(perStatement, rows.size() - start));
        std::optional<QSqlQuery> partial;
        QSqlQuery *query = nullptr;
        if (count == perStatement) {
            if (!full)
                full = prepared(head + placeholders(int(columns.size()), count), access);
            query = &*full;
        } else {
            partial = prepared(head + placeholders(int(columns.size()), count), access);
            query = &*partial;
        }
        int position = 0;
        for (size_t r = start; r < start + size_t(count); ++r) {
            for (const QVariant &value : rows[r])
                query->bindValue(position++, value);
        }
        run(*query, access);
    }
}

void SqlPriceHistory::storeWordCounts(const QHash<QString, qint64> &counts)
{
    if (counts.isEmpty())
        return;
    QStringList words;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() != 0)
            words << it.key();
    }
    // In word order, so that two writers take the rows in the same order.
    words.sort();
    QSqlQuery upsert = prepared(QStringLiteral("INSERT INTO palavra (palavra, itens) VALUES (?, ?) "
                                               "ON CONFLICT (palavra) DO UPDATE SET itens = "
                                               "palavra.itens + excluded.itens"),
                                Access::Write);
    for (const QString &word : std::as_const(words)) {
        upsert.bindValue(0, word.isNull() ? QStringLiteral("") : word);
        upsert.bindValue(1, counts.value(word));
        run(upsert, Access::Write);
    }
}

bool SqlPriceHistory::record(const RecordedProposal &proposal)
{
    const Bounded bounded(*this, boundOf(Access::Write));
    const QString savedAt = timestamp(proposal.savedAt);
    std::vector<QVariantList> rows;
    rows.reserve(proposal.items.size());
    for (const RecordedItem &item : proposal.items) {
        const QString description
            = item.foldedDescription.isEmpty() ? folded(item.description) : item.foldedDescription;
        const QString unit = item.foldedUnit.isEmpty() ? folded(item.unit) : item.foldedUnit;
        rows.push_back({QVariant(),
                        item.lot,
                        item.code,
                        item.description.trimmed(),
                        description,
                        item.unit.trimmed(),
                        itemKey(description, unit),
                        keyOf(description),
                        item.quantity,
                        item.brand.trimmed(),
                        variantOf(item.unitValue),
                        variantOf(item.discount),
                        savedAt});
    }

    Transaction transaction(*this);
    // Recording the same proposal again keeps its row and replaces its items; two programs
    // recording it at once end with one of them, never both.
    const QString identity = identityColumns().join(QStringLiteral(", "));
    const QString insertedFlag = m_dialect->insertedFlag();
    bool replaced = false;
    if (insertedFlag.isEmpty()) {
        QSqlQuery before
            = prepared(QStringLiteral("SELECT id FROM proposta WHERE (%1) = %2")
                           .arg(identity, placeholders(int(identityColumns().size()), 1)),
                       Access::Read);
        for (const QVariant &value : identityOf(proposal))
            before.addBindValue(value);
        run(before, Access::Read);
        replaced = before.next();
    }
    QSqlQuery upsert = prepared(
        QStringLiteral("INSERT INTO proposta (%1, nome_orgao, salva_em) VALUES %2 "
                       "ON CONFLICT (%1) DO UPDATE SET nome_orgao = excluded.nome_orgao, "
                       "salva_em = excluded.salva_em RETURNING id%3")
            .arg(identity,
                 placeholders(int(identityColumns().size()) + 2, 1),
                 insertedFlag.isEmpty() ? QString() : u", " + insertedFlag),
        Access::Write);
    for (const QVariant &value : identityOf(proposal))
        upsert.addBindValue(value);
    upsert.addBindValue(proposal.bodyName);
    upsert.addBindValue(savedAt);
    run(upsert, Access::Write);
    if (!upsert.next())
        fail(upsert.lastError(), Access::Write);
    const qint64 proposalId = upsert.value(0).toLongLong();
    if (!insertedFlag.isEmpty())
        replaced = !upsert.value(1).toBool();
    upsert.finish();

    const auto runForProposal = [&](const QString &sql) {
        QSqlQuery query = prepared(sql, Access::Write);
        query.addBindValue(proposalId);
        run(query, Access::Write);
    };
    for (const QString &statement : m_dialect->beforeItemsRemoved())
        runForProposal(statement);
    QHash<QString, qint64> wordCounts;
    if (!m_dialect->countsWordsItself()) {
        QSqlQuery old = prepared(QStringLiteral("SELECT descricao_dobrada FROM item "
                                                "WHERE proposta_id = ?"),
                                 Access::Write);
        old.addBindValue(proposalId);
        run(old, Access::Write);
        while (old.next())
            countWordsOf(old.value(0).toString(), -1, wordCounts);
        if (!proposal.wordCounts.isEmpty()) {
            for (auto it = proposal.wordCounts.cbegin(); it != proposal.wordCounts.cend(); ++it)
                wordCounts[it.key()] += it.value();
        } else {
            for (const QVariantList &row : rows)
                countWordsOf(row[4].toString(), 1, wordCounts);
        }
    }
    runForProposal(QStringLiteral("DELETE FROM item WHERE proposta_id = ?"));
    for (QVariantList &row : rows)
        row[0] = proposalId;
    insertRows(QStringLiteral("item"),
               {QStringLiteral("proposta_id"),
                QStringLiteral("lote"),
                QStringLiteral("codigo"),
                QStringLiteral("descricao"),
                QStringLiteral("descricao_dobrada"),
                QStringLiteral("unidade"),
                QStringLiteral("chave"),
                QStringLiteral("chave_descricao"),
                QStringLiteral("quantidade"),
                QStringLiteral("marca"),
                QStringLiteral("valor_unitario"),
                QStringLiteral("desconto"),
                QStringLiteral("salva_em")},
               rows,
               Access::Write);
    for (const QString &statement : m_dialect->afterItemsAdded())
        runForProposal(statement);
    storeWordCounts(wordCounts);
    transaction.commit();
    return replaced;
}

std::optional<Suggestion> SqlPriceHistory::latestOf(const QStringList &foldedDescriptions,
                                                    std::optional<qint64> withUnit)
{
    if (foldedDescriptions.isEmpty())
        return std::nullopt;
    QStringList marks;
    for (qsizetype i = 0; i < foldedDescriptions.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery &query = reused(QStringLiteral("SELECT %1 FROM item i "
                                             "JOIN proposta p ON p.id = i.proposta_id "
                                             "WHERE i.chave_descricao IN (%2)%3 "
                                             "ORDER BY i.salva_em DESC, i.id DESC LIMIT 1")
                                  .arg(QLatin1String(suggestionColumns),
                                       marks.join(QStringLiteral(", ")),
                                       withUnit ? QStringLiteral(" AND i.chave = ?") : QString()));
    int position = 0;
    for (const QString &description : foldedDescriptions)
        query.bindValue(position++, keyOf(description));
    if (withUnit)
        query.bindValue(position++, *withUnit);
    run(query, Access::Read);
    std::optional<Suggestion> found;
    if (query.next() && foldedDescriptions.contains(query.value(foldedColumn).toString()))
        found = suggestionAt(query, 0);
    query.finish();
    return found;
}

std::optional<Suggestion> SqlPriceHistory::lastPrice(QStringView description, QStringView unit)
{
    const Bounded bounded(*this, boundOf(Access::Read));
    const QString foldedDescription = folded(description);
    std::optional<Suggestion> found
        = latestOf({foldedDescription}, itemKey(foldedDescription, folded(unit)));
    if (found) {
        found->exact = true;
        found->similarity = 1;
    }
    return found;
}

QString SqlPriceHistory::searchTerms(const QStringList &words, qint64 *postingsOut)
{
    struct Counted
    {
        QString word;
        qint64 documents;
    };
    std::vector<Counted> counted;
    for (const QString &word : words) {
        auto known = m_documentCounts.constFind(word);
        if (known == m_documentCounts.cend()) {
            QSqlQuery &vocabulary
                = reused(QStringLiteral("SELECT itens FROM palavra WHERE palavra = ?"));
            vocabulary.bindValue(0, word);
            run(vocabulary, Access::Read);
            const qint64 documents = vocabulary.next() ? vocabulary.value(0).toLongLong() : 0;
            vocabulary.finish();
            known = m_documentCounts.insert(word, documents);
        }
        if (*known > 0)
            counted.push_back({word, *known});
    }
    if (counted.empty())
        return QString();
    std::stable_sort(counted.begin(), counted.end(), [](const Counted &a, const Counted &b) {
        return a.documents < b.documents;
    });
    const auto quoted = [](const QString &word) -> QString {
        return u'"' + word + u'"';
    };
    // Ranking reads every row that holds one of the words: the rarest words, while their rows
    // stay few. Where even the rarest word is everywhere, the rows must hold the three
    // rarest together.
    QStringList terms;
    if (counted.front().documents > postingBudget) {
        for (size_t i = 0; i < counted.size() && i < 3; ++i)
            terms << quoted(counted[i].word);
        // Ranking all the rows that hold the three together would read a great part of the
        // index: the first ones found are weighed instead.
        if (postingsOut)
            *postingsOut = 0;
        return terms.join(QStringLiteral(" AND "));
    }
    qint64 postings = 0;
    for (const Counted &c : counted) {
        if (terms.size() == searchWords || (postings + c.documents > postingBudget))
            break;
        postings += c.documents;
        terms << quoted(c.word);
    }
    if (postingsOut)
        *postingsOut = postings;
    return terms.join(QStringLiteral(" OR "));
}

QString SqlPriceHistory::serverTerms(const QStringList &words, bool widely, bool *many) const
{
    // The server's statistics tell the common words; the rarest three must all be there, or,
    // looking widely, two of them. The word index finds those rows at once.
    QStringList plain;
    for (const QString &word : words) {
        if (std::all_of(word.cbegin(), word.cend(), [](QChar c) {
                return c.unicode() < 0x80 && c.isLetterOrNumber();
            }))
            plain << word;
    }
    // A word no recorded item holds cannot be found: the rarest words are sought among the
    // others, so that a new word in a description never hides the ones it shares.
    plain.removeIf([this](const QString &word) { return m_wordShares.value(word) <= 0; });
    std::stable_sort(plain.begin(), plain.end(), [this](const QString &a, const QString &b) {
        const double fa = m_wordShares.value(a);
        const double fb = m_wordShares.value(b);
        return fa != fb ? fa < fb : a.size() > b.size();
    });
    if (plain.size() > 3)
        plain.resize(3);
    const auto expectedRows = [this](const QStringList &together) {
        double rows = m_itemCount;
        for (const QString &word : together)
            rows *= m_wordShares.value(word);
        return rows;
    };
    if (many)
        *many = expectedRows(plain) > widePostingBudget;
    if (!widely)
        return plain.join(QStringLiteral(" & "));
    // Looking widely, two of the three rarest words (one of two), as long as the rows that
    // hold them are few: past that, the first rows found would be any rows, and reading them
    // costs more than they could give.
    QStringList alternatives;
    if (plain.size() == 2) {
        for (const QString &word : plain) {
            if (expectedRows({word}) <= widePostingBudget)
                alternatives << word;
        }
    } else if (plain.size() == 3) {
        for (const auto &[a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
            if (expectedRows({plain[a], plain[b]}) <= widePostingBudget)
                alternatives << QStringLiteral("(%1 & %2)").arg(plain[a], plain[b]);
        }
    }
    return alternatives.join(QStringLiteral(" | "));
}

QHash<QString, QStringList> SqlPriceHistory::serverCandidates(
    const QStringList &foldedDescriptions,
    const QHash<QString, QStringList> &wordsOfAsked,
    bool widely)
{
    QHash<QString, QStringList> candidates;
    // Many descriptions per statement, each with its own search: one round trip for all.
    const auto arrayOf = [](const QStringList &texts) {
        QStringList quoted;
        for (QString text : texts) {
            text.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
            quoted << u'"' + text + u'"';
        }
        return QString(u'{' + quoted.join(u',') + u'}');
    };
    // The rows found are weighed here, by the likeness the search keeps; the server ranks
    // them by its own (trigrams of the whole descriptions, costly on long ones) only where
    // more rows hold the words than are taken. Looking widely (two of the rarest words there),
    // or closely where the words are common enough to match thousands of rows, the first
    // rows found: ranking them all would read much of the table, and one statement of such
    // searches outlasted the server's time limit.
    enum Look { FirstFound, AllIfFew, Ranked };
    const auto statement = [this](Look look) -> QSqlQuery & {
        const QString order = look != Ranked ? QString()
                              : m_trigrams
                                  ? QStringLiteral("ORDER BY similarity(texto, q.descricao) DESC, "
                                                   "chave")
                                  : QStringLiteral("ORDER BY ts_rank(to_tsvector('simple', "
                                                   "texto), to_tsquery('simple', q.termos)) DESC, "
                                                   "chave");
        const int limit = look == Ranked     ? candidateCount
                          : look == AllIfFew ? candidateCount * 4 + 1
                                             : candidateCount * 4;
        // Only the ranking needs the descriptions asked about, besides their terms.
        const QString asked = look == Ranked
                                  ? QStringLiteral("unnest(CAST(? AS text[]), CAST(? AS text[])) "
                                                   "WITH ORDINALITY AS q (termos, descricao, n)")
                                  : QStringLiteral("unnest(CAST(? AS text[])) "
                                                   "WITH ORDINALITY AS q (termos, n)");
        return reused(QStringLiteral("SELECT q.n, c.chave FROM %1 "
                                     "CROSS JOIN LATERAL (SELECT chave FROM descricao "
                                     "WHERE to_tsvector('simple', texto) "
                                     "@@ to_tsquery('simple', q.termos) %2 LIMIT %3) c")
                          .arg(asked, order)
                          .arg(limit));
    };
    // Each search's rows, by the search's place in `asked`: their keys. The same recorded
    // descriptions come back for many searches, and their texts are fetched once.
    const auto ask = [&](Look look, const QStringList &asked, const QStringList &terms) {
        std::vector<QList<qint64>> found(size_t(asked.size()));
        if (asked.isEmpty())
            return found;
        QSqlQuery &query = statement(look);
        query.bindValue(0, arrayOf(terms));
        if (look == Ranked)
            query.bindValue(1, arrayOf(asked));
        run(query, Access::Read);
        while (query.next()) {
            const qsizetype n = query.value(0).toLongLong() - 1;
            if (n >= 0 && n < asked.size())
                found[size_t(n)] << query.value(1).toLongLong();
        }
        query.finish();
        return found;
    };
    const auto fetchTexts = [this](const std::vector<QList<qint64>> &keys) {
        QStringList missing;
        QSet<qint64> asked;
        for (const QList<qint64> &these : keys) {
            for (const qint64 key : these) {
                if (!m_textByKey.contains(key) && !asked.contains(key)) {
                    asked.insert(key);
                    missing << QString::number(key);
                }
            }
        }
        if (missing.isEmpty())
            return;
        QSqlQuery &query = reused(QStringLiteral("SELECT chave, texto FROM descricao "
                                                 "WHERE chave = ANY (CAST(? AS bigint[]))"));
        query.bindValue(0, QString(u'{' + missing.join(u',') + u'}'));
        run(query, Access::Read);
        while (query.next())
            m_textByKey.insert(query.value(0).toLongLong(), query.value(1).toString());
        query.finish();
    };
    const auto textsOf = [this](const QList<qint64> &keys) {
        QStringList texts;
        for (const qint64 key : keys) {
            if (const auto text = m_textByKey.constFind(key); text != m_textByKey.cend())
                texts << *text;
        }
        return texts;
    };
    constexpr qsizetype perStatement = 200;
    for (qsizetype start = 0; start < foldedDescriptions.size(); start += perStatement) {
        // Within bounds: the texts of the recorded descriptions seen so far.
        if (m_textByKey.size() > 50000)
            m_textByKey.clear();
        QStringList roundWords;
        for (const QString &description : foldedDescriptions.mid(start, perStatement))
            roundWords << wordsOfAsked.value(description);
        loadWordCounts(roundWords);
        QStringList firstFound, firstFoundTerms, allIfFew, allIfFewTerms;
        for (const QString &description : foldedDescriptions.mid(start, perStatement)) {
            bool many = false;
            const QString these = serverTerms(wordsOfAsked.value(description), widely, &many);
            if (these.isEmpty())
                continue;
            (widely || many ? firstFound : allIfFew) << description;
            (widely || many ? firstFoundTerms : allIfFewTerms) << these;
        }
        const std::vector<QList<qint64>> first = ask(FirstFound, firstFound, firstFoundTerms);
        // Where more rows held the words than were taken, the server's best few instead.
        std::vector<QList<qint64>> all = ask(AllIfFew, allIfFew, allIfFewTerms);
        QStringList crowded, crowdedTerms;
        std::vector<size_t> crowdedAt;
        for (qsizetype n = 0; n < allIfFew.size(); ++n) {
            if (all[size_t(n)].size() > candidateCount * 4) {
                crowded << allIfFew[n];
                crowdedTerms << allIfFewTerms[n];
                crowdedAt.push_back(size_t(n));
            }
        }
        const std::vector<QList<qint64>> best = ask(Ranked, crowded, crowdedTerms);
        for (size_t n = 0; n < crowdedAt.size(); ++n)
            all[crowdedAt[n]] = best[n];
        fetchTexts(first);
        fetchTexts(all);
        for (qsizetype n = 0; n < firstFound.size(); ++n)
            candidates[firstFound[n]] = textsOf(first[size_t(n)]);
        for (qsizetype n = 0; n < allIfFew.size(); ++n)
            candidates[allIfFew[n]] = textsOf(all[size_t(n)]);
    }
    return candidates;
}

QStringList SqlPriceHistory::localCandidates(const QStringList &words)
{
    qint64 postings = 0;
    const QString terms = searchTerms(words, &postings);
    if (terms.isEmpty())
        return {}; // no word of it was ever recorded
    if (const auto known = m_candidatesByTerms.constFind(terms);
        known != m_candidatesByTerms.cend())
        return *known;
    // Where the rows that hold the words are no more than those weighed anyway, they are all
    // taken as they come: ranking them would only cost.
    QSqlQuery &query
        = reused(QStringLiteral("SELECT i.descricao_dobrada FROM "
                                "(SELECT rowid AS r FROM item_busca WHERE item_busca "
                                "MATCH ? %1 LIMIT %2) f "
                                "JOIN item i ON i.id = f.r")
                     .arg(postings <= candidateCount ? QString() : QStringLiteral("ORDER BY rank"))
                     .arg(candidateCount));
    query.bindValue(0, terms);
    run(query, Access::Read);
    QStringList candidates;
    while (query.next())
        candidates << query.value(0).toString();
    query.finish();
    m_candidatesByTerms.insert(terms, candidates);
    return candidates;
}

std::vector<int> SqlPriceHistory::wordNumbers(const QStringList &words)
{
    std::vector<int> numbers;
    numbers.reserve(size_t(words.size()));
    for (const QString &word : words) {
        auto known = m_wordNumbers.constFind(word);
        if (known == m_wordNumbers.cend())
            known = m_wordNumbers.insert(word, int(m_wordNumbers.size()));
        numbers.push_back(*known);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

SqlPriceHistory::Likeness SqlPriceHistory::likenessAmong(const QStringList &words,
                                                         const QStringList &candidates)
{
    Likeness likeness;
    const std::vector<int> asked = wordNumbers(words);
    QSet<QString> seen;
    for (const QString &candidate : candidates) {
        if (seen.contains(candidate))
            continue;
        seen.insert(candidate);
        // The same recorded descriptions come back for many searches: their words are split
        // and numbered once.
        auto known = m_candidateWords.constFind(candidate);
        if (known == m_candidateWords.cend())
            known = m_candidateWords.insert(candidate, wordNumbers(wordsOf(candidate)));
        const double similarity = similarityOf(asked, *known);
        if (similarity < similarityThreshold || similarity < likeness.similarity)
            continue;
        if (similarity > likeness.similarity) {
            likeness.similarity = similarity;
            likeness.descriptions.clear();
        }
        likeness.descriptions << candidate;
    }
    return likeness;
}

std::vector<std::optional<Suggestion>> SqlPriceHistory::latestOfEach(
    const std::vector<Likeness> &likenesses)
{
    std::vector<std::optional<Suggestion>> latest(likenesses.size());
    // Per description sought: its key, the key of the item in the asked unit, and whether
    // that unit is required (an exact match) or only preferred (a similar one).
    std::vector<QVariantList> rows;
    for (size_t n = 0; n < likenesses.size(); ++n) {
        const Likeness &likeness = likenesses[n];
        for (const QString &description : likeness.descriptions) {
            const qint64 unit = likeness.unitKey ? *likeness.unitKey
                                                 : itemKey(description, likeness.preferredUnit);
            rows.push_back({int(n), keyOf(description), unit, likeness.unitKey ? 1 : 0});
        }
    }
    if (rows.empty())
        return latest;
    // The latest item of each description, in the unit asked where there is one; of those,
    // the one in the unit asked, then the latest, for each search.
    const QString latestId
        = QStringLiteral("COALESCE("
                         "(SELECT j.id FROM item j WHERE j.chave_descricao = c.chave_descricao "
                         "AND j.chave = c.chave ORDER BY j.salva_em DESC, j.id DESC LIMIT 1), "
                         "CASE WHEN c.exigida = 0 THEN (SELECT j.id FROM item j "
                         "WHERE j.chave_descricao = c.chave_descricao "
                         "ORDER BY j.salva_em DESC, j.id DESC LIMIT 1) END)");
    // A server's planner, told of thousands of searches, joins them to the items by reading
    // the whole table (a third of a second for 2,000 new descriptions, seven for 50,000):
    // each search's item is fetched by its key instead.
    const QString latestItem
        = QStringLiteral("SELECT c.n, i.id, %1 FROM consulta c %2 "
                         "JOIN proposta p ON p.id = i.proposta_id")
              .arg(QLatin1String(suggestionColumns),
                   isLocal() ? QStringLiteral("JOIN item i ON i.id = ") + latestId
                             : QStringLiteral("CROSS JOIN LATERAL (SELECT * FROM item k "
                                              "WHERE k.id = %1 LIMIT 1) i")
                                   .arg(latestId));
    std::optional<QSqlQuery> found;
    if (!isLocal()) {
        // A server takes them all in one statement, as arrays, and writes nothing: a role
        // that may only read, or a standby server, gets its answers too.
        QStringList numbers, descriptionKeys, unitKeys, required;
        for (const QVariantList &row : rows) {
            numbers << row.at(0).toString();
            descriptionKeys << row.at(1).toString();
            unitKeys << row.at(2).toString();
            required << row.at(3).toString();
        }
        found = prepared(QStringLiteral("WITH consulta (n, chave_descricao, chave, exigida) AS "
                                        "(SELECT * FROM unnest(CAST(? AS integer[]), "
                                        "CAST(? AS bigint[]), CAST(? AS bigint[]), "
                                        "CAST(? AS integer[]))) ")
                             + latestItem,
                         Access::Read);
        const auto array = [](const QStringList &values) {
            return QString(u'{' + values.join(u',') + u'}');
        };
        found->bindValue(0, array(numbers));
        found->bindValue(1, array(descriptionKeys));
        found->bindValue(2, array(unitKeys));
        found->bindValue(3, array(required));
    } else {
        // SQLite's temporary tables live outside the file, in this connection alone.
        run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS consulta (n INTEGER NOT NULL, "
                           "chave_descricao BIGINT NOT NULL, chave BIGINT, exigida INTEGER)"),
            Access::Read);
        run(QStringLiteral("DELETE FROM consulta"), Access::Read);
        insertRows(QStringLiteral("consulta"),
                   {QStringLiteral("n"),
                    QStringLiteral("chave_descricao"),
                    QStringLiteral("chave"),
                    QStringLiteral("exigida")},
                   rows,
                   Access::Read);
        found = prepared(latestItem, Access::Read);
    }
    QSqlQuery &query = *found;
    run(query, Access::Read);
    // Per search: in the unit asked, then saved latest.
    std::vector<std::tuple<bool, QString, qint64>> best(likenesses.size());
    while (query.next()) {
        const int n = query.value(0).toInt();
        if (n < 0 || size_t(n) >= latest.size())
            continue;
        const Likeness &likeness = likenesses[size_t(n)];
        // A key is a hash: the description itself must be the one sought.
        if (!likeness.descriptions.contains(query.value(2 + foldedColumn).toString()))
            continue;
        const bool sameUnit
            = likeness.unitKey
              || folded(query.value(2 + unitColumn).toString()) == likeness.preferredUnit;
        const std::tuple<bool, QString, qint64> rank{
            sameUnit, query.value(2 + savedAtColumn).toString(), query.value(1).toLongLong()};
        if (latest[size_t(n)] && rank <= best[size_t(n)])
            continue;
        best[size_t(n)] = rank;
        latest[size_t(n)] = suggestionAt(query, 2);
        latest[size_t(n)]->exact = likeness.unitKey.has_value();
        latest[size_t(n)]->similarity = likeness.similarity;
    }
    query.finish();
    if (isLocal())
        run(QStringLiteral("DELETE FROM consulta"), Access::Read);
    return latest;
}

void SqlPriceHistory::tidyAfterImport()
{
    const Bounded bounded(*this, boundFor(searchBoundMs));
    // Each recording adds a segment to SQLite's word index, which merges them a few at a
    // time; a search looks a word up in every segment. One segment after an import reads
    // each word once.
    if (isLocal())
        run(QStringLiteral("INSERT INTO item_busca (item_busca) VALUES ('optimize')"),
            Access::Write);
}

void SqlPriceHistory::loadWordShares()
{
    m_wordShares.clear();
    m_itemCount = 0;
    if (isLocal())
        return;
    QSqlQuery query
        = prepared(QStringLiteral("SELECT itens FROM palavra WHERE palavra = ''"), Access::Read);
    run(query, Access::Read);
    if (query.next())
        m_itemCount = std::max(0.0, query.value(0).toDouble());
}

void SqlPriceHistory::loadWordCounts(const QStringList &words)
{
    QStringList unknown;
    for (const QString &word : words) {
        if (!m_wordShares.contains(word) && !unknown.contains(word))
            unknown << word;
    }
    if (unknown.isEmpty())
        return;
    for (const QString &word : std::as_const(unknown))
        m_wordShares.insert(word, 0);
    if (m_itemCount <= 0)
        return;
    QSqlQuery &query = reused(QStringLiteral("SELECT palavra, itens FROM palavra "
                                             "WHERE palavra = ANY (CAST(? AS text[]))"));
    QStringList quoted;
    for (QString word : std::as_const(unknown)) {
        word.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        quoted << u'"' + word + u'"';
    }
    query.bindValue(0, QString(u'{' + quoted.join(u',') + u'}'));
    run(query, Access::Read);
    while (query.next())
        m_wordShares.insert(query.value(0).toString(),
                            std::max(0.0, query.value(1).toDouble()) / m_itemCount);
    query.finish();
}

std::optional<std::vector<SqlPriceHistory::Likeness>> SqlPriceHistory::likenessesOf(
    const QStringList &withoutExact,
    const QStringList &unitOf,
    const std::function<bool(qsizetype done)> &goOn)
{
    // A close look first; where it finds nothing alike, on a server, a wider one. SQLite's
    // close look already asks for the rarest words with OR. A round at a time, so that the
    // candidates in memory stay few and the progress moves.
    m_documentCounts.clear();
    loadWordShares();
    std::vector<Likeness> likenesses(size_t(withoutExact.size()));
    const qsizetype perRound = m_dialect->descriptionsPerRound();
    for (qsizetype start = 0; start < withoutExact.size() || start == 0; start += perRound) {
        if (!goOn(start))
            return std::nullopt;
        const qsizetype end = std::min(start + perRound, withoutExact.size());
        // Each description's words, split once for both looks.
        QHash<QString, QStringList> wordsOfRound;
        for (qsizetype n = start; n < end; ++n)
            wordsOfRound.insert(withoutExact[n], wordsOf(withoutExact[n]));
        for (const bool widely : {false, true}) {
            QStringList asked;
            for (qsizetype n = start; n < end; ++n) {
                if (likenesses[size_t(n)].descriptions.isEmpty())
                    asked << withoutExact[n];
            }
            if (asked.isEmpty() || (widely && !m_dialect->looksWidely()))
                break;
            const QHash<QString, QStringList> fromServer
                = !isLocal() ? serverCandidates(asked, wordsOfRound, widely)
                             : QHash<QString, QStringList>();
            for (qsizetype n = start; n < end; ++n) {
                Likeness &likeness = likenesses[size_t(n)];
                if (!likeness.descriptions.isEmpty())
                    continue;
                const QStringList words = wordsOfRound.value(withoutExact[n]);
                if (words.isEmpty())
                    continue;
                likeness = likenessAmong(
                    words, !isLocal() ? fromServer.value(withoutExact[n]) : localCandidates(words));
                likeness.preferredUnit = unitOf[n];
            }
        }
        // The words of the descriptions weighed serve the next rounds, within bounds.
        if (m_candidateWords.size() > 50000 || m_wordNumbers.size() > 200000) {
            m_candidateWords.clear();
            m_wordNumbers.clear();
        }
        if (m_candidatesByTerms.size() > 5000)
            m_candidatesByTerms.clear();
    }
    return likenesses;
}

std::optional<std::vector<SqlPriceHistory::Likeness>> SqlPriceHistory::likenessesOnTwoConnections(
    const QStringList &descriptions,
    const QStringList &units,
    const std::function<bool(qsizetype done)> &goOn)
{
    const qsizetype half = descriptions.size() / 2;
    // What the second connection's thread shares with this one.
    struct Helper
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::atomic<qsizetype> searched{0};
        std::atomic<bool> stop{false};
        std::optional<std::vector<Likeness>> found;
        std::shared_ptr<Cancels> cancels; // the second connection's, while it searches
    };
    auto helper = std::make_shared<Helper>();
    // A QThread, not a std::thread: the connection is Qt's, and Qt on Windows tidies up after a
    // thread it did not start from a watcher thread of its own, after the thread has gone,
    // which crashed the Windows build (under Wine, in most runs of a large search).
    const std::unique_ptr<QThread> second(QThread::create([helper,
                        cancels = m_cancels,
                        location = m_location,
                        password = m_password,
                        asked = descriptions.mid(half),
                        unitsAsked = units.mid(half)] {
        try {
            const std::unique_ptr<SqlPriceHistory> store = openServer(location, password);
            // Its statements stop with this store's.
            const std::vector<std::shared_ptr<void>> own = store->m_cancels->requests;
            for (const std::shared_ptr<void> &request : own)
                cancels->add(request);
            {
                const std::lock_guard<std::mutex> lock(helper->mutex);
                helper->cancels = store->m_cancels;
            }
            const auto forget = qScopeGuard([&] {
                for (const std::shared_ptr<void> &request : own)
                    cancels->remove(request);
                const std::lock_guard<std::mutex> lock(helper->mutex);
                helper->cancels.reset();
            });
            const Bounded bounded(*store, boundFor(searchBoundMs));
            std::optional<std::vector<Likeness>> found
                = store->likenessesOf(asked, unitsAsked, [&helper](qsizetype done) {
                      helper->searched = done;
                      return !helper->stop;
                  });
            const std::lock_guard<std::mutex> lock(helper->mutex);
            helper->found = std::move(found);
        } catch (...) {
            // No second connection (the server allows no more, or it failed): this one does
            // that half too.
        }
        const std::lock_guard<std::mutex> lock(helper->mutex);
        helper->done = true;
        helper->ended.notify_all();
    }));
    second->start();
    const auto stopSecond = qScopeGuard([&] {
        helper->stop = true;
        {
            // Only the second connection's statement: this one's next must not meet the
            // request.
            const std::lock_guard<std::mutex> lock(helper->mutex);
            if (helper->cancels)
                helper->cancels->cancelAll();
        }
        second->wait();
    });
    std::optional<std::vector<Likeness>> found
        = likenessesOf(descriptions.mid(0, half), units.mid(0, half), [&](qsizetype done) {
              return goOn(done + helper->searched);
          });
    if (!found)
        return std::nullopt;
    // The first half done: the progress moves with the second's until it ends.
    for (;;) {
        if (!goOn(half + helper->searched))
            return std::nullopt;
        std::unique_lock<std::mutex> lock(helper->mutex);
        if (helper->ended.wait_for(
                lock, std::chrono::milliseconds(100), [&] { return helper->done; }))
            break;
    }
    std::optional<std::vector<Likeness>> rest;
    {
        const std::lock_guard<std::mutex> lock(helper->mutex);
        rest = std::move(helper->found);
    }
    if (!rest) {
        rest = likenessesOf(descriptions.mid(half), units.mid(half), [&](qsizetype done) {
            return goOn(half + std::max(done, qsizetype(helper->searched)));
        });
        if (!rest)
            return std::nullopt;
    }
    found->insert(
        found->end(), std::make_move_iterator(rest->begin()), std::make_move_iterator(rest->end()));
    return found;
}

std::vector<Suggestion> SqlPriceHistory::suggest(const Proposal &proposal,
                                                 const std::vector<int> &itemIds,
                                                 const Progress &progress)
{
    const Bounded bounded(*this, boundFor(searchBoundMs));
    const qint64 total = qint64(itemIds.size());
    struct Wanted
    {
        int itemId;
        QString description;
        int key;      // its row in `exactlySought`
        QString unit; // folded
    };
    std::vector<Wanted> wanted;
    // Each description and unit once: the exact matches are sought for these.
    std::vector<Likeness> exactlySought;
    QHash<qint64, int> keyRows;
    for (int id : itemIds) {
        if (id < 0 || size_t(id) >= proposal.items.size())
            continue;
        const ItemRow &item = proposal.items[size_t(id)];
        const QString description = folded(item.DS_ITEM);
        if (description.isEmpty())
            continue;
        const QString unit = folded(item.UN_MEDIDA);
        const qint64 key = itemKey(description, unit);
        auto row = keyRows.constFind(key);
        if (row == keyRows.cend()) {
            row = keyRows.insert(key, int(exactlySought.size()));
            exactlySought.push_back({1.0, {description}, key, unit});
        }
        wanted.push_back({id, description, *row, unit});
    }
    if (progress && !progress(0, total))
        return {};

    // Every exact match in one statement.
    const std::vector<std::optional<Suggestion>> exact = latestOfEach(exactlySought);

    // The statements this search prepared are for it alone.
    const auto forgetStatements = qScopeGuard([this] {
        m_reused.clear();
        m_candidateWords.clear();
        m_wordNumbers.clear();
        m_candidatesByTerms.clear();
        m_textByKey.clear();
    });
    // Similar descriptions for the items without an exact match, each description once.
    // A similar price in the item's unit is preferred to one in another: each description
    // is sought once per unit.
    QStringList withoutExact;
    QStringList unitOf;
    QHash<QString, qsizetype> similarRow;
    const auto similarKey = [](const Wanted &one) -> QString {
        return one.description + u'\x1f' + one.unit;
    };
    for (const Wanted &one : wanted) {
        if (!exact[size_t(one.key)] && !similarRow.contains(similarKey(one))) {
            similarRow.insert(similarKey(one), withoutExact.size());
            withoutExact << one.description;
            unitOf << one.unit;
        }
    }
    const qint64 searched = total - qint64(withoutExact.size());
    const auto goOn = [&](qsizetype done) {
        // The exact matches are done: they count as searched.
        return !progress || progress(searched + done, total);
    };
    // Many descriptions to seek on a server: two connections seek them at once.
    const std::optional<std::vector<Likeness>> found
        = !isLocal() && withoutExact.size() >= 2 * m_dialect->descriptionsPerRound()
              ? likenessesOnTwoConnections(withoutExact, unitOf, goOn)
              : likenessesOf(withoutExact, unitOf, goOn);
    if (!found)
        return {};
    const std::vector<Likeness> &likenesses = *found;
    // Among equally similar descriptions, the latest save.
    const std::vector<std::optional<Suggestion>> similar = latestOfEach(likenesses);

    std::vector<Suggestion> suggestions;
    for (const Wanted &one : wanted) {
        std::optional<Suggestion> found = exact[size_t(one.key)];
        if (!found)
            found = similar[size_t(similarRow.value(similarKey(one)))];
        if (found) {
            found->itemId = one.itemId;
            suggestions.push_back(*found);
        }
    }
    if (progress)
        progress(total, total);
    return suggestions;
}

Stats SqlPriceHistory::stats()
{
    const Bounded bounded(*this, boundOf(Access::Read));
    QSqlQuery query = prepared(QStringLiteral("SELECT (SELECT COUNT(*) FROM proposta), "
                                              "(SELECT COUNT(*) FROM item)"),
                               Access::Read);
    run(query, Access::Read);
    Stats stats;
    if (query.next()) {
        stats.proposals = query.value(0).toLongLong();
        stats.items = query.value(1).toLongLong();
    }
    return stats;
}

} // namespace History
