#include "core/script/zluSQL.h"

#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/textfile.h"
#include "core/platform/paths.h"
#include "core/platform/pump.h"
#include "core/script/secrets.h"
#include "core/script/zluSQL_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdlib.h>
#include <unistd.h>

namespace script {

namespace {

constexpr std::int32_t kSqlError = 48;
constexpr std::int32_t kFileError = 61;

// The type-check transaction only prepares; a read-only read-committed
// transaction is the cheapest to start and commit, and prepares every kind
// of statement with the same type and the same errors.
const std::vector<std::string> kTypeCheckParams = {"read", "read_committed", "rec_version", "nowait"};

[[noreturn]] void fail(FailureKind kind, const std::string& message, const std::string& detail,
                       std::int32_t number = kSqlError) {
    throw EISQLException(number, detail, kind, message);
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// Writes the echo file "DEBUG.SQL" in the current folder.  It is written
// to a new file readable by its owner only and then renamed over the old
// one: a "DEBUG.SQL" that is a symbolic link is replaced, never written
// through (in a shared folder it could point at any file).
void writeEchoFile(const std::vector<std::string>& lines, std::vector<std::pair<std::size_t, std::string>> masked) {
    // By line; for a line masked twice the later (fuller) mask stays last.
    std::stable_sort(masked.begin(), masked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    char name[] = "DEBUG.SQL.XXXXXX";
    const int fd = ::mkstemp(name);  // mode 0600
    if (fd < 0) throw std::runtime_error(std::string("Cannot create file \"DEBUG.SQL\". ") + std::strerror(errno));
    bool ok = true;
    int error = 0;
    // Written through a buffer of its own: the script is not copied whole.
    std::string buffer;
    auto flush = [&] {
        for (std::size_t done = 0; ok && done < buffer.size();) {
            const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                error = n < 0 ? errno : ENOSPC;
            } else {
                done += static_cast<std::size_t>(n);
            }
        }
        buffer.clear();
    };
    std::size_t next = 0;  // into `masked`, which is in script order
    for (std::size_t i = 0; i < lines.size() && ok; ++i) {
        const std::string* line = &lines[i];
        while (next < masked.size() && masked[next].first < i) ++next;
        for (std::size_t k = next; k < masked.size() && masked[k].first == i; ++k) line = &masked[k].second;
        buffer += *line;
        buffer += "\r\n";
        if (buffer.size() >= 65536) flush();
    }
    flush();
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(name, "DEBUG.SQL") != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(name);
        throw std::runtime_error(std::string("Cannot write file \"DEBUG.SQL\". ") + std::strerror(error));
    }
}

// The depth of INPUT files within INPUT files at which a run stops: far
// beyond any real script, well before the stack runs out.
constexpr std::size_t kMaxInputDepth = 32;

// The identity of a script file, to tell a file that is already running.
QString fileIdentity(const std::string& path) {
    const QFileInfo info(QFile::decodeName(path.c_str()));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// A path named in a script (code page 932, Windows style) as the system
// reaches it: drive mapping, "/" separators, the file system's encoding.
std::string systemPath(const std::string& scriptName) {
    QString name;
    try {
        name = platform::fromCp932(scriptName);
    } catch (const platform::ECodePage&) {
        return scriptName;
    }
    return QFile::encodeName(platform::databasePath(name)).toStdString();
}

// A file named by INPUT: file names reach the run upper-cased, and scripts
// were written for a file system that ignores case; every component of the
// path is found without regard to case, an exact match first.
std::string inputPath(const std::string& scriptName) {
    const std::string path = systemPath(scriptName);
    return QFile::encodeName(platform::resolvePathIgnoringCase(QFile::decodeName(path.c_str()))).toStdString();
}

std::int64_t dialectOf(const ScriptSettings& settings) { return settings.value("DefaultDialect", 3).toInt(); }

double dayFraction(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count() / 86400.0;
}

// Hours, minutes, seconds and milliseconds of a fraction of a day.
void timeParts(double dayFraction, int& h, int& m, int& s, int& ms) {
    long long total = static_cast<long long>(dayFraction * 86400000.0 + 0.5);
    total %= 86400000LL;
    h = static_cast<int>(total / 3600000);
    m = static_cast<int>(total / 60000 % 60);
    s = static_cast<int>(total / 1000 % 60);
    ms = static_cast<int>(total % 1000);
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string out(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), pattern, args);
    va_end(args);
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

}  // namespace

std::pair<TSQLEvent, TSQLSubEvent> ClassifyDDL(const std::string& text) {
    std::string u = upperCase(text);
    TSQLEvent action;
    if (startsWith(u, "CREATE")) {
        action = evCreate;
        u.erase(0, 7);
    } else if (startsWith(u, "DROP")) {
        action = evDrop;
        u.erase(0, 5);
    } else if (startsWith(u, "ALTER")) {
        action = evAlter;
        u.erase(0, 6);
    } else {
        return {evOtherDDL, seNone};
    }
    static const std::pair<std::string_view, TSQLSubEvent> objects[] = {
        {"VIEW", seView},         {"TABLE", seTable},         {"PROCEDURE", seProcedure}, {"DOMAIN", seDomain},
        {"EXTERNAL", seExternalFunction}, {"FILTER", seFilter}, {"EXCEPTION", seException}, {"ROLE", seRole},
        {"GENERATOR", seGenerator}, {"TRIGGER", seTrigger},
    };
    for (const auto& [word, object] : objects)
        if (startsWith(u, word)) return {action, object};
    return {action, seNone};
}

// The statements and transactions one run works with.
struct TIBSQLObj::Objects {
    ibx::TIBSQL main;
    ibx::TIBSQL typeCheck;
    ibx::TIBTransaction* ddlTransaction = nullptr;
    ibx::TIBTransaction* typeCheckTransaction = nullptr;
};

TIBSQLObj::TIBSQLObj(EngineSetup setup)
    : Query_(setup.Query),
      Database_(setup.Database),
      Dataset_(setup.Dataset),
      DefaultTransIDX_(setup.DefaultTransIDX),
      DDLTransIDX_(setup.DDLTransIDX),
      AutoDDL_(setup.AutoDDL),
      Statistics_(setup.Statistics),
      Settings_(setup.Settings),
      ScriptFile_(std::move(setup.ScriptFile)),
      LineNumbers_(setup.LineNumbers),
      StayOnDatabase_(setup.StayOnDatabase),
      OnDataOutput_(std::move(setup.OnDataOutput)),
      OnISQLEvent_(std::move(setup.OnISQLEvent)),
      OnQueryProgress_(std::move(setup.OnQueryProgress)),
      OnStatement_(std::move(setup.OnStatement)),
      created_(std::make_shared<TransactionStore>()),
      running_(std::make_shared<std::vector<QString>>()) {}

TIBSQLObj::~TIBSQLObj() {
    // A run that failed still holds its statements and its type-check
    // transaction; they go with the engine.
    try {
        releaseRun();
    } catch (...) {
    }
}

TransactionStore TIBSQLObj::TakeCreatedTransactions() {
    TransactionStore out = std::move(*created_);
    created_->clear();
    return out;
}

void TIBSQLObj::notify(TSQLEvent event, TSQLSubEvent sub, const NoticeData& data) {
    if (OnISQLEvent_) OnISQLEvent_(event, sub, data, Database_);
}

ibx::TIBTransaction* TIBSQLObj::newTransaction() {
    created_->push_back(std::make_unique<ibx::TIBTransaction>());
    ibx::TIBTransaction* t = created_->back().get();
    t->SetDefaultDatabase(Database_);
    return t;
}

void TIBSQLObj::makeObjects(ibx::TIBTransaction* dataTransaction, ibx::TIBTransaction* ddlTransaction,
                            ibx::TIBTransaction* typeCheckTransaction) {
    auto objects = std::make_unique<Objects>();
    objects->ddlTransaction = ddlTransaction;
    objects->typeCheckTransaction = typeCheckTransaction;
    for (ibx::TIBSQL* s : {&objects->main, &objects->typeCheck}) {
        s->SetDatabase(Database_);
        s->SetParamCheck(false);
    }
    objects->main.SetTransaction(dataTransaction);
    objects->typeCheck.SetTransaction(typeCheckTransaction);
    objects_ = std::move(objects);
}

void TIBSQLObj::ExecuteScript() {
    static const std::vector<std::string> noLines;
    const std::vector<std::string>& lines = Query_ ? *Query_ : noLines;
    static const ScriptSettings defaults = defaultScriptSettings();
    const ScriptSettings& settings = Settings_ ? *Settings_ : defaults;

    // The file the lines came from counts as running, for INPUT.
    const bool topLevel = running_->empty() && !ScriptFile_.empty();
    if (topLevel) running_->push_back(fileIdentity(ScriptFile_));
    struct Unregister {
        bool active;
        std::vector<QString>& running;
        ~Unregister() {
            if (active && !running.empty()) running.pop_back();
        }
    } unregister{topLevel, *running_};

    // The run's own copies of the settings.
    clientDialect_ = static_cast<int>(dialectOf(settings));
    characterSet_ = settings.value("CharacterSet").toString().toStdString();
    const std::string terminator = settings.value("ISQLTerminator", QStringLiteral(";")).toString().toStdString();
    databaseName_.clear();

    // The statements (the lines are read where they are; nothing changes
    // them).  The split comes first because the echo file masks passwords
    // statement by statement; its failure is reported after the echo file.
    std::vector<std::string> statements;
    std::vector<LineSpan> spans;
    bool split = false;
    std::exception_ptr splitError;
    try {
        split = SplitStatements(lines, statements, terminator, &spans);
    } catch (...) {
        splitError = std::current_exception();
    }

    // The echo file, passwords masked.
    try {
        if (splitError)
            writeEchoFile(maskAllPasswordValues(lines), {});
        else
            writeEchoFile(lines, maskedLines(lines, statements, spans));
    } catch (const std::exception& e) {
        fail(FailureKind::Initialization, e.what(), {});
    }
    if (splitError) std::rethrow_exception(splitError);
    if (!split) fail(FailureKind::Parse, "Unable to parse script", {});
    statements_ = static_cast<int>(statements.size()) - 1;
    // The file line each statement begins on, kept for failures and
    // progress; the spans themselves are not needed any more.
    std::vector<std::uint32_t> firstLines(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::size_t first = spans[i].first;
        firstLines[i] = LineNumbers_ && first < LineNumbers_->size() ? (*LineNumbers_)[first]
                                                                      : static_cast<std::uint32_t>(first + 1);
    }
    std::vector<LineSpan>().swap(spans);

    // 4. Execution objects, when connected.
    objects_.reset();
    if (Database_ && Database_->Connected()) {
        try {
            ibx::TIBTransaction* ddl = Database_->Transactions(DDLTransIDX_);
            ibx::TIBTransaction* typeCheck = newTransaction();
            typeCheck->Params() = kTypeCheckParams;
            makeObjects(Database_->Transactions(DefaultTransIDX_), ddl, typeCheck);
        } catch (const std::exception& e) {
            fail(FailureKind::Initialization, e.what(), {});
        }
    }

    ScriptPosition at{ScriptFile_, 0};
    statementTotal_ = static_cast<int>(statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (stop_) break;
        platform::pumpMessages();
        if (OnQueryProgress_) OnQueryProgress_(*this);
        at.line = firstLines[i];
        statementIndex_ = static_cast<int>(i);
        if (OnStatement_) OnStatement_({statementIndex_, statementTotal_, at});
        try {
            executeStatement(statements[i]);
        } catch (EISQLException& e) {
            e.AddPosition(at);
            throw;
        }
        std::string().swap(statements[i]);  // what has run is not kept
    }

    writeSummary();
}

void TIBSQLObj::executeStatement(const std::string& text) {
    const ClassifiedCommand command = ClassifyClientCommand(text);
    switch (command.kind) {
    case ClientCommand::Input:
        inputFile(std::get<std::string>(command.argument));
        return;
    case ClientCommand::SetCount:
    case ClientCommand::SetEcho:
    case ClientCommand::SetList:
    case ClientCommand::SetPlan:
    case ClientCommand::SetStats:
    case ClientCommand::SetTime:
    case ClientCommand::Ignored:
        return;
    case ClientCommand::SetNames:
        characterSet_ = std::get<std::string>(command.argument);
        return;
    case ClientCommand::SetDialect: {
        const int dialect = std::get<int>(command.argument);
        clientDialect_ = dialect;
        if (Database_) {
            try {
                Database_->SetSQLDialect(dialect);
            } catch (const std::exception& e) {
                fail(FailureKind::Dialect, e.what(), std::to_string(dialect));
            }
            if (dialect >= 1 && dialect <= 3)
                notify(evDialect, static_cast<TSQLSubEvent>(seDialect1 + dialect - 1), std::int64_t(dialect));
        }
        return;
    }
    case ClientCommand::SetAutoDDL:
        AutoDDL_ = std::get<bool>(command.argument);
        notify(evAutoDDL, seAutoDDL, AutoDDL_);
        return;
    case ClientCommand::Output:
    case ClientCommand::Statement:
        break;
    }
    switch (RecognizeStatement(text)) {
    case StatementKind::DropDatabase: dropDatabase(); return;
    case StatementKind::CreateDatabase: createDatabase(text); return;
    case StatementKind::Connect: connect(text); return;
    case StatementKind::Server: serverStatement(text); return;
    }
}

void TIBSQLObj::serverStatement(const std::string& text) {
    if (!objects_) fail(FailureKind::Prepare, "No active connection", text);
    if (StayOnDatabase_ && CreatesDatabaseFiles(text))
        fail(FailureKind::DDL,
             "CREATE SHADOW, ADD FILE and ADD DIFFERENCE FILE are not run here: this run stays on its database, "
             "and they would create files outside it",
             text);
    Objects& o = *objects_;
    o.main.FreeHandle();
    o.main.SetSQLText(text);
    o.typeCheck.SetSQLText(text);

    // The statement's type, from a prepare in the engine's own transaction.
    // That transaction stays open from statement to statement: it is
    // read-only and read committed, so it sees each committed DDL change and
    // holds nothing back; it is started again only after an error (and ends
    // with the run or the attachment).
    int type = 0;
    const auto t0 = std::chrono::steady_clock::now();
    try {
        if (!o.typeCheckTransaction->InTransaction()) o.typeCheckTransaction->StartTransaction();
        o.typeCheck.Prepare();
        type = o.typeCheck.SQLType();
    } catch (const std::exception& e) {
        try {
            if (o.typeCheckTransaction->InTransaction()) o.typeCheckTransaction->Commit();
        } catch (const std::exception&) {
        }
        o.typeCheck.FreeHandle();
        fail(FailureKind::Prepare, e.what(), text);
    }
    prepareTime_ = std::chrono::steady_clock::now() - t0;
    const auto kind = static_cast<StatementType>(type);
    // A data-changing or DDL statement runs as the type check prepared it (a
    // statement belongs to the attachment, not to the transaction it was
    // prepared in); every other one is released here.
    if (kind != StatementType::Insert && kind != StatementType::Update && kind != StatementType::Delete &&
        kind != StatementType::DDL && kind != StatementType::SetGenerator)
        o.typeCheck.FreeHandle();

    switch (static_cast<StatementType>(type)) {
    case StatementType::Select:
    case StatementType::ExecProcedure:
    case StatementType::SelectForUpdate: queryPath(text); break;
    case StatementType::Insert:
    case StatementType::Update:
    case StatementType::Delete: dmlPath(text); break;
    case StatementType::DDL:
    case StatementType::SetGenerator: ddlPath(text); break;
    case StatementType::Commit: commitPath(text, true); break;
    case StatementType::Rollback: commitPath(text, false); break;
    default: break;  // unknown, segments, start transaction, newer codes: nothing is executed
    }
}

void TIBSQLObj::commitPath(const std::string& text, bool commit) {
    Objects& o = *objects_;
    try {
        if (Dataset_) o.main.SetTransaction(Dataset_->Transaction());
        ibx::TIBTransaction* data = o.main.Transaction();
        if (data && data->InTransaction()) commit ? data->Commit() : data->Rollback();
        if (o.ddlTransaction && o.ddlTransaction->InTransaction())
            commit ? o.ddlTransaction->Commit() : o.ddlTransaction->Rollback();
    } catch (const std::exception& e) {
        fail(commit ? FailureKind::Commit : FailureKind::Rollback, e.what(), text);
    }
    notify(evTransaction, seNone, false);
}

void TIBSQLObj::ddlPath(const std::string& text) {
    Objects& o = *objects_;
    // As a data statement: the type check's statement runs in the DDL
    // transaction and is released before that transaction commits.
    auto release = [&] {
        o.typeCheck.FreeHandle();
        o.typeCheck.SetTransaction(o.typeCheckTransaction);
    };
    try {
        if (!o.ddlTransaction->InTransaction()) o.ddlTransaction->StartTransaction();
        o.typeCheck.SetTransaction(o.ddlTransaction);
        o.typeCheck.ExecQuery();
        release();
        if (AutoDDL_) o.ddlTransaction->Commit();
        if (OnISQLEvent_) {
            const auto [action, object] = ClassifyDDL(text);
            notify(action, object, databaseName_);
        }
    } catch (const std::exception& e) {
        release();
        if (AutoDDL_) {
            try {
                if (o.ddlTransaction->InTransaction()) o.ddlTransaction->Rollback();
            } catch (const std::exception&) {
            }
        }
        fail(FailureKind::DDL, e.what(), text);
    }
}

void TIBSQLObj::startFigures() {
    info_.SetDatabase(Database_);
    stats_.StartingMemory = info_.CurrentMemory();
    stats_.QueryText = objects_->main.SQLText();
}

void TIBSQLObj::endFigures() {
    // One request for the five figures: through the server each request is
    // a round trip.
    const ibx::TIBDatabaseInfo::Figures f = info_.All();
    stats_.CurrentMemory = f.currentMemory;
    stats_.MaxMemory = f.maxMemory;
    stats_.NumBuffers = f.numBuffers;
    stats_.Reads = f.reads;
    stats_.Writes = f.writes;
}

void TIBSQLObj::dmlPath(const std::string& text) {
    Objects& o = *objects_;
    // The statement prepared by the type check runs in the data transaction
    // and goes back to its own afterwards, released.
    auto release = [&] {
        o.typeCheck.FreeHandle();
        o.typeCheck.SetTransaction(o.typeCheckTransaction);
    };
    try {
        if (Dataset_) o.main.SetTransaction(Dataset_->Transaction());
        ibx::TIBTransaction* data = o.main.Transaction();
        if (data && !data->InTransaction()) data->StartTransaction();
        if (Statistics_) startFigures();
        o.typeCheck.SetTransaction(data);
        const auto t1 = std::chrono::steady_clock::now();
        o.typeCheck.ExecQuery();
        const auto t2 = std::chrono::steady_clock::now();
        // Row count first: the plan comes with it in the same request.
        const long long rows = o.typeCheck.RowsAffected();
        stats_.Plan = o.typeCheck.Plan();
        stats_.RecordsFetched = static_cast<std::int32_t>(rows);
        if (Statistics_) {
            stats_.PrepareTime = dayFraction(prepareTime_);
            stats_.ExecuteTime = dayFraction(t2 - t1);
            endFigures();
        }
        notify(evRowsAffected, seNone, std::int64_t(rows));
        release();
    } catch (const std::exception& e) {
        release();
        fail(FailureKind::DML, e.what(), text);
    }
}

void TIBSQLObj::queryPath(const std::string& text) {
    Objects& o = *objects_;
    try {
        ibx::TIBTransaction* data = o.main.Transaction();
        if (data && !data->InTransaction()) data->StartTransaction();
        if (Dataset_) {
            Dataset_->Close();
            // The text goes to the server as it stands, as for the engine's
            // own statements: ":name" inside an EXECUTE BLOCK is one of the
            // block's variables, not a parameter.
            Dataset_->SetParamCheck(false);
            Dataset_->SelectSQL() = o.main.SQL();
            if (Statistics_) startFigures();
            const auto t0 = std::chrono::steady_clock::now();
            Dataset_->Prepare();
            const auto t1 = std::chrono::steady_clock::now();
            Dataset_->Open();
            Dataset_->FetchAll();
            const auto t2 = std::chrono::steady_clock::now();
            stats_.Plan = Dataset_->Plan();
            stats_.RecordsFetched = static_cast<std::int32_t>(Dataset_->RecordCount());
            if (Statistics_) {
                stats_.PrepareTime = dayFraction(t1 - t0);
                stats_.ExecuteTime = dayFraction(t2 - t1);
                endFigures();
            }
        } else {
            o.main.Prepare();
            o.main.ExecQuery();
            o.main.FreeHandle();
        }
    } catch (const std::exception& e) {
        o.main.FreeHandle();
        fail(FailureKind::Query, e.what(), text);
    }
}

void TIBSQLObj::inputFile(const std::string& name) {
    const std::string path = inputPath(name);
    const QString native = QFile::decodeName(path.c_str());
    if (QFileInfo(native).isDir())
        fail(FailureKind::FileOpen, "Cannot open file \"" + name + "\": it is a folder, not a script file", name,
             kFileError);
    // A file that INPUT reaches again while it runs would run forever.
    const QString identity = fileIdentity(path);
    if (std::find(running_->begin(), running_->end(), identity) != running_->end())
        fail(FailureKind::FileOpen, "Cannot run file \"" + name + "\": it is already running (INPUT reaches it again)",
             name, kFileError);
    if (running_->size() >= kMaxInputDepth)
        fail(FailureKind::FileOpen,
             "Cannot run file \"" + name + "\": INPUT files nest deeper than " + std::to_string(kMaxInputDepth) +
                 " levels",
             name, kFileError);
    std::vector<std::string> lines;
    std::vector<std::uint32_t> lineNumbers;
    if (!platform::loadLines(QFile::decodeName(path.c_str()), lines, platform::LineRule::InputFile, &lineNumbers))
        fail(FailureKind::FileOpen, "Cannot open file \"" + name + "\". " + platform::lastErrorText().trimmed().toStdString(),
             name, kFileError);
    EngineSetup setup;
    setup.Query = &lines;
    setup.Database = Database_;
    setup.Dataset = Dataset_;
    setup.OnDataOutput = OnDataOutput_;
    setup.OnISQLEvent = OnISQLEvent_;
    setup.DefaultTransIDX = DefaultTransIDX_;
    setup.DDLTransIDX = DDLTransIDX_;
    setup.AutoDDL = AutoDDL_;
    setup.Statistics = false;
    setup.Settings = Settings_;
    // Failures name the file as it was found, whatever the working folder
    // is when they are shown.
    setup.ScriptFile = QFile::encodeName(QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath()).toStdString();
    setup.LineNumbers = &lineNumbers;
    setup.StayOnDatabase = StayOnDatabase_;
    if (OnStatement_) {
        // The nested statements count as the INPUT statement of this run.
        setup.OnStatement = [report = OnStatement_, done = statementIndex_, total = statementTotal_](
                                const StatementProgress& p) { report({done, total, p.at}); };
    }
    TIBSQLObj nested(std::move(setup));
    nested.created_ = created_;
    nested.running_ = running_;
    running_->push_back(identity);
    try {
        nested.ExecuteScript();
    } catch (...) {
        running_->pop_back();
        throw;
    }
    running_->pop_back();
}

void TIBSQLObj::dropDatabase() {
    // Not wrapped: the connection's own error ends the run as it is.
    if (!Database_) throw ibx::EIBError("Database not assigned");
    Database_->DropDatabase();
    notify(evDrop, seDatabase, Database_->DatabaseName());
}

void TIBSQLObj::closeAttachment() {
    if (!Database_->Connected()) return;
    ibx::TIBTransaction* data = Database_->Transactions(DefaultTransIDX_);
    if (data && data->InTransaction()) {
        try {
            Database_->CheckInactive();
        } catch (const std::exception& e) {
            throw ibx::EIBError(std::string(e.what()) + "\r\nCommit or Rollback the current transaction");
        }
    }
    objects_.reset();
    Database_->Close();
}

void TIBSQLObj::newAttachmentObjects(bool dataInDataset) {
    // New data, DDL and type-check transactions for the new attachment; the
    // indexes of the first two become the engine's.
    ibx::TIBTransaction* data = newTransaction();
    ibx::TIBTransaction* ddl = newTransaction();
    ibx::TIBTransaction* typeCheck = newTransaction();
    typeCheck->Params() = kTypeCheckParams;
    DefaultTransIDX_ = Database_->FindTransaction(data);
    DDLTransIDX_ = Database_->FindTransaction(ddl);
    makeObjects(dataInDataset ? Dataset_->Transaction() : data, ddl, typeCheck);
}

void TIBSQLObj::createDatabase(const std::string& text) {
    std::string name, params;
    if (!ParseCreateDatabase(text, name, params))
        fail(FailureKind::Parse, "An error occured parsing CREATE statement.", {});
    if (StayOnDatabase_)
        fail(FailureKind::CreateDatabase, "CREATE DATABASE is not run here: this run stays on its database", name);
    databaseName_ = name;
    try {
        if (!Database_) throw ibx::EIBError("Database not assigned");
        closeAttachment();
        Database_->SetDatabaseName(systemPath(name));
        Database_->SetSQLDialect(clientDialect_);
        Database_->SetParamsText(params);
        Database_->SetLoginPrompt(false);
        Database_->CreateDatabase();
        newAttachmentObjects(false);
        Database_->Open();
        notify(evCreate, seDatabase, name);
    } catch (const EISQLException&) {
        throw;
    } catch (const std::exception& e) {
        fail(FailureKind::CreateDatabase, e.what(), name);
    }
}

void TIBSQLObj::connect(const std::string& text) {
    std::vector<std::string> params;
    std::string name;
    if (!ParseConnect(text, params, name)) fail(FailureKind::Parse, "An error occured parsing CONNECT statement.", {});
    if (StayOnDatabase_) fail(FailureKind::Connect, "CONNECT is not run here: this run stays on its database", name);
    databaseName_ = name;
    try {
        if (!Database_) throw ibx::EIBError("Database not assigned");
        closeAttachment();
        Database_->SetDatabaseName(systemPath(name));
        if (!characterSet_.empty() && characterSet_ != "NONE") params.push_back("lc_ctype=" + characterSet_);
        Database_->Params() = params;
        Database_->Params().push_back(format("isc_dpb_sql_dialect=%d", clientDialect_));
        Database_->SetLoginPrompt(false);
        Database_->SetSQLDialect(clientDialect_);
        Database_->Open();
        newAttachmentObjects(Dataset_ != nullptr);
        notify(evConnect, seDatabase, name);
    } catch (const EISQLException&) {
        throw;
    } catch (const std::exception& e) {
        fail(FailureKind::Connect, e.what(), name);
    }
}

void TIBSQLObj::writeSummary() {
    try {
        const char* sep = "~|";
        int h, m, s, ms;
        timeParts(stats_.ExecuteTime, h, m, s, ms);
        statisticsList_.push_back(format("Execution Time (hh:mm:ss.ssss)%s%.2d:%.2d:%.2d.%.4d", sep, h, m, s, ms));
        timeParts(stats_.PrepareTime, h, m, s, ms);
        statisticsList_.push_back(format("Prepare Time (hh:mm:ss.ssss)%s%.2d:%.2d:%.2d:%.4d", sep, h, m, s, ms));
        statisticsList_.push_back(format("Starting Memory%s%d", sep, stats_.StartingMemory));
        statisticsList_.push_back(format("Current Memory%s%d", sep, stats_.CurrentMemory));
        statisticsList_.push_back(format("Delta Memory%s%d", sep, stats_.CurrentMemory - stats_.StartingMemory));
        statisticsList_.push_back(format("Number of Buffers%s%d", sep, stats_.NumBuffers));
        statisticsList_.push_back(format("Reads%s%d", sep, stats_.Reads));
        statisticsList_.push_back(format("Writes%s%d", sep, stats_.Writes));
        statisticsList_.push_back(std::string("Plan") + sep + (stats_.Plan.empty() ? "Not Available" : stats_.Plan));
        statisticsList_.push_back(format("Records Fetched%s%d", sep, stats_.RecordsFetched));
        releaseRun();
    } catch (const std::exception& e) {
        fail(FailureKind::Statistics, e.what(), {});
    }
}

void TIBSQLObj::releaseRun() {
    if (!objects_) return;
    ibx::TIBTransaction* typeCheck = objects_->typeCheckTransaction;
    objects_->typeCheck.FreeHandle();
    // The type check only prepared: ending its transaction cannot lose
    // anything, and a connection lost after the last statement is no
    // failure of the run.
    try {
        if (typeCheck && typeCheck->InTransaction()) typeCheck->Commit();
    } catch (const std::exception&) {
    }
    objects_.reset();
    if (Database_ && typeCheck) {
        const int index = Database_->FindTransaction(typeCheck);
        if (index >= 0) Database_->RemoveTransaction(index);
    }
    auto it = std::find_if(created_->begin(), created_->end(), [&](const auto& t) { return t.get() == typeCheck; });
    if (it != created_->end()) created_->erase(it);
}

}  // namespace script
