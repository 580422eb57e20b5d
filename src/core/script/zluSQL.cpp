#include "core/script/zluSQL.h"
#include "core/ibx/databasename.h"

#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/textfile.h"
#include "core/platform/paths.h"
#include "core/platform/pump.h"
#include "core/script/isqlsplit.h"
#include "core/script/scriptfile.h"
#include "core/script/secrets.h"
#include "core/script/zluSQL_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace script {

namespace {

constexpr std::int32_t kSqlError = 48;
constexpr std::int32_t kFileError = 61;

// The type-check transaction only prepares; a read-only read-committed
// transaction is the cheapest to start and commit, and prepares every kind
// of statement with the same type and the same errors.
const std::vector<std::string> kTypeCheckParams = ibx::readOnlyReadCommittedNoWait();

[[noreturn]] void fail(FailureKind kind, const std::string& message, const std::string& detail,
                       std::int32_t number = kSqlError) {
    throw EISQLException(number, detail, kind, message);
}

// A statement with "?" markers has values to receive that no script gives:
// refused as the client library refuses one executed without them (as
// interactive SQL executes one), never run with every value null.
[[noreturn]] void refuseMarkers() {
    const ISC_STATUS status[] = {isc_arg_gds, isc_dsql_error,          isc_arg_gds, isc_dsql_sqlda_err,
                                 isc_arg_gds, isc_dsql_no_input_sqlda, isc_arg_end};
    throw ibx::EIBError(status);
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// Writes the echo file "DEBUG.SQL" in `folder`: the script's
// lines, the ones in `masked` replaced, or with every password value masked
// when the script could not be split.  It replaces the old one
// (platform::FileReplacement, readable by its owner only): a "DEBUG.SQL"
// that is a symbolic link is replaced, never written through (in a shared
// folder it could point at any file).
void writeEchoFile(const std::string& folder, const ScriptSource& source,
                   std::vector<std::pair<std::size_t, std::string>> masked, bool maskEveryLine) {
    // By line; for a line masked twice the later (fuller) mask stays last.
    std::stable_sort(masked.begin(), masked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    platform::FileReplacement file;
    if (!file.create(QFile::decodeName(folder.c_str()) + QStringLiteral("/DEBUG.SQL"), ".", 0600))
        throw std::runtime_error(std::string("Cannot create file \"DEBUG.SQL\". ") +
                                 std::strerror(platform::lastError()));
    // Written through a buffer of its own: the script is not copied whole.
    std::string buffer;
    bool ok = true;
    auto flush = [&] {
        ok = ok && file.write(buffer.data(), buffer.size());
        buffer.clear();
    };
    std::size_t next = 0;  // into `masked`, which is in script order
    ScriptSource::Cursor cursor(source);
    ScriptLine line;
    for (std::size_t i = 0; ok && cursor.next(line); ++i) {
        std::string_view text = line.text;
        while (next < masked.size() && masked[next].first < i) ++next;
        for (std::size_t k = next; k < masked.size() && masked[k].first == i; ++k) text = masked[k].second;
        if (maskEveryLine)
            buffer += maskPasswordValues(text);
        else
            buffer += text;
        buffer += "\r\n";
        if (buffer.size() >= 65536) flush();
        if (source.rereadable()) source.release(cursor);
    }
    flush();
    if (!ok || !file.commit())
        throw std::runtime_error(std::string("Cannot write file \"DEBUG.SQL\". ") +
                                 std::strerror(platform::lastError()));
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
    return ibx::databaseName(name);
}

std::int64_t dialectOf(const ScriptSettings& settings) { return settings.value(keys::DefaultDialect, 3).toInt(); }

double dayFraction(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count() / 86400.0; }

// Hours, minutes, seconds and milliseconds of a fraction of a day.
void timeParts(double dayFraction, int& h, int& m, int& s, int& ms) {
    long long total = std::llround(dayFraction * 86400000.0);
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

std::string InputPath(const std::string& scriptName) {
    const std::string path = systemPath(scriptName);
    return QFile::encodeName(platform::resolvePathIgnoringCase(QFile::decodeName(path.c_str()))).toStdString();
}

std::string IsqlInputPath(const std::string& scriptName, const std::string& includingFile) {
    const QString path = QFile::decodeName(systemPath(scriptName).c_str());
    if (includingFile.empty() || !QFileInfo(path).isRelative()) return InputPath(scriptName);
    const QString folder = QFileInfo(QFile::decodeName(includingFile.c_str())).absolutePath();
    return QFile::encodeName(platform::resolvePathIgnoringCase(folder + QLatin1Char('/') + path)).toStdString();
}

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
        {"VIEW", seView},
        {"TABLE", seTable},
        {"PROCEDURE", seProcedure},
        {"DOMAIN", seDomain},
        {"EXTERNAL", seExternalFunction},
        {"FILTER", seFilter},
        {"EXCEPTION", seException},
        {"ROLE", seRole},
        {"GENERATOR", seGenerator},
        {"TRIGGER", seTrigger},
    };
    for (const auto& [word, object] : objects)
        if (startsWith(u, word)) return {action, object};
    return {action, seNone};
}

// The statements and transactions one run works with.  The type check
// prepares each statement on one of two statements in turn: the other may
// still hold the last INSERT, UPDATE or DELETE, executed, whose row count
// and plan are read only when they are needed (the request is a round trip
// through the server, and the next data statement replaces both).
struct TIBSQLObj::Objects {
    ibx::TIBSQL main;
    ibx::TIBSQL checks[2];
    int current = 0;
    ibx::TIBSQL* pending = nullptr;  // executed; row count and plan not read yet
    ibx::TIBTransaction* ddlTransaction = nullptr;
    ibx::TIBTransaction* typeCheckTransaction = nullptr;
    ibx::TIBSQL& typeCheck() { return checks[current]; }
    // A statement of the type check, done with: released, and back in the
    // type check's transaction.
    void release(ibx::TIBSQL& check) {
        check.FreeHandle();
        check.SetTransaction(typeCheckTransaction);
    }
};

TIBSQLObj::TIBSQLObj(EngineSetup setup)
    : Query_(setup.Query),
      Syntax_(setup.Syntax),
      Database_(setup.Database),
      Dataset_(setup.Dataset),
      DefaultTransIDX_(setup.DefaultTransIDX),
      DDLTransIDX_(setup.DDLTransIDX),
      AutoDDL_(setup.AutoDDL),
      Statistics_(setup.Statistics),
      RowCountNotices_(setup.RowCountNotices),
      Settings_(setup.Settings),
      ScriptFile_(std::move(setup.ScriptFile)),
      StayOnDatabase_(setup.StayOnDatabase),
      EchoFolder_(std::move(setup.EchoFolder)),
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
    for (ibx::TIBSQL* s : {&objects->main, &objects->checks[0], &objects->checks[1]}) {
        s->SetDatabase(Database_);
        s->SetParamCheck(false);
    }
    objects->main.SetTransaction(dataTransaction);
    for (ibx::TIBSQL& check : objects->checks) check.SetTransaction(typeCheckTransaction);
    objects_ = std::move(objects);
}

void TIBSQLObj::ExecuteScript() {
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

    const std::string terminator = takeSettings();
    statementTotal_ = readWholeScript(terminator);
    statements_ = statementTotal_ - 1;
    makeRunObjects();
    runStatements(terminator);
    writeSummary();
}

std::string TIBSQLObj::takeSettings() {
    static const ScriptSettings defaults = defaultScriptSettings();
    const ScriptSettings& settings = Settings_ ? *Settings_ : defaults;
    // The run's own copies of the settings.
    clientDialect_ = static_cast<int>(dialectOf(settings));
    characterSet_ = settings.value(keys::CharacterSet).toString().toStdString();
    databaseName_.clear();
    ended_ = false;
    memoryKnown_ = false;
    return settings.value(keys::ISQLTerminator, QStringLiteral(";")).toString().toStdString();
}

int TIBSQLObj::readWholeScript(const std::string& terminator) {
    // The whole script is split before anything runs: a script that cannot
    // be split runs no statement.  This first pass keeps only what the run
    // needs of it (the number of statements and the lines that carry
    // passwords, masked for the echo file); the statements are split again,
    // one at a time, as they run.  A script file is read again for each
    // pass, a block at a time, so a long one is never held whole.  The split's failure is reported after the echo file.
    std::vector<std::pair<std::size_t, std::string>> masked;
    int count = 0;
    bool split = false;
    std::exception_ptr splitError;
    try {
        const std::unique_ptr<StatementSplitter> splitter = MakeSplitter(Syntax_, Query_, terminator);
        ScriptStatement statement;
        while (splitter->next(statement)) {
            ++count;
            maskStatementLines(statement, masked);
            // A file's text is read again for the run: hold none of it meanwhile.
            if (Query_.rereadable()) Query_.release(splitter->cursor());
        }
        split = !splitter->unclosedComment();
    } catch (...) {
        splitError = std::current_exception();
    }

    // The echo file, passwords masked.
    try {
        writeEchoFile(EchoFolder_, Query_, splitError ? decltype(masked)() : std::move(masked),
                      static_cast<bool>(splitError));
    } catch (const std::exception& e) {
        fail(FailureKind::Initialization, e.what(), {});
    }
    if (splitError) std::rethrow_exception(splitError);
    if (!split) fail(FailureKind::Parse, "Unable to parse script", {});
    return count;
}

void TIBSQLObj::makeRunObjects() {
    // The execution objects, when connected.
    objects_.reset();
    if (!Database_ || !Database_->Connected()) return;
    try {
        ibx::TIBTransaction* ddl = Database_->Transactions(DDLTransIDX_);
        ibx::TIBTransaction* typeCheck = newTransaction();
        typeCheck->Params() = kTypeCheckParams;
        makeObjects(Database_->Transactions(DefaultTransIDX_), ddl, typeCheck);
    } catch (const std::exception& e) {
        fail(FailureKind::Initialization, e.what(), {});
    }
}

void TIBSQLObj::runStatements(const std::string& terminator) {
    ScriptPosition at{ScriptFile_, 0};
    // The second reading is the last: what it has read goes.
    const std::unique_ptr<StatementSplitter> splitter = MakeSplitter(Syntax_, Query_, terminator, false);
    ScriptStatement statement;
    for (int i = 0; !stop_ && !ended_ && splitter->next(statement); ++i) {
        Query_.release(splitter->cursor());
        platform::pumpMessages();
        if (OnQueryProgress_) OnQueryProgress_(*this);
        // Interactive SQL's statements are placed where their text begins,
        // after the comments before them.
        at.line = Syntax_ == ScriptSyntax::Isql ? statement.bodyLine : statement.line;
        statementIndex_ = i;
        if (OnStatement_) OnStatement_({statementIndex_, statementTotal_, at});
        try {
            executeStatement(statement);
        } catch (EISQLException& e) {
            e.AddPosition(at);
            throw;
        }
    }
}

void TIBSQLObj::executeStatement(const ScriptStatement& statement) {
    const std::string& text = statement.text;
    // Interactive SQL reads a command with its comments left out and any
    // blanks between its words; the server still gets the text as written.
    const bool isql = Syntax_ == ScriptSyntax::Isql;
    std::string isqlCommand;
    if (isql) {
        if (statement.unterminated) fail(FailureKind::Parse, "Expected end of statement, encountered EOF", {});
        isqlCommand = IsqlCommandText(text);
        switch (IsqlEnding(isqlCommand)) {
        case IsqlEnd::Exit:
            endScript(text, true);
            return;
        case IsqlEnd::Quit:
            endScript(text, false);
            return;
        case IsqlEnd::None:
            break;
        }
    }
    const ClassifiedCommand command = isql ? ClassifyIsqlCommand(isqlCommand) : ClassifyClientCommand(text);
    // Anything but a statement for the server: the last data statement's
    // figures are read now (INPUT may replace its table, CONNECT ends its
    // attachment), and a later one measures its memory afresh.
    if (command.kind != ClientCommand::Statement && command.kind != ClientCommand::Output) {
        settlePending(true);
        memoryKnown_ = false;
    }
    if (clientCommand(command, text, isqlCommand)) return;
    // What follows the leading comments says what the statement is; a text
    // of comments alone is nothing to send.
    const std::string_view body = SkipLeadingComments(text);
    if (body.empty()) return;
    // The names and parameters of CREATE DATABASE and CONNECT are read from
    // the command as interactive SQL reads it, in its syntax.
    const std::string arguments = isql ? isqlCommand : std::string(body);
    const StatementKind kind = RecognizeStatement(body);
    if (kind != StatementKind::Server) {
        settlePending(true);
        memoryKnown_ = false;
    }
    switch (kind) {
    case StatementKind::DropDatabase:
        dropDatabase();
        return;
    case StatementKind::CreateDatabase:
        createDatabase(arguments);
        return;
    case StatementKind::Connect:
        connect(arguments);
        return;
    case StatementKind::Server:
        serverStatement(text);
        return;
    }
}

bool TIBSQLObj::clientCommand(const ClassifiedCommand& command, const std::string& text,
                              const std::string& isqlCommand) {
    switch (RoleOf(command.kind)) {
    case CommandRole::Refused:
        fail(FailureKind::Prepare, std::get<std::string>(command.argument), text);
    case CommandRole::RunsFile:
        inputFile(Syntax_ == ScriptSyntax::Isql ? IsqlInputName(isqlCommand) : std::get<std::string>(command.argument));
        return true;
    case CommandRole::ShowsOnly:
        // Interactive SQL's SET PLAN OFF ends SET PLANONLY too.
        if (command.kind == ClientCommand::SetPlan && std::holds_alternative<bool>(command.argument) &&
            !std::get<bool>(command.argument))
            planOnly_ = false;
        return true;
    case CommandRole::Ignored:
        if (Syntax_ == ScriptSyntax::Isql) showObject(isqlCommand, text);
        return true;
    case CommandRole::Setting:
        applySetting(command);
        return true;
    case CommandRole::NotACommand:
        break;
    }
    return false;
}

void TIBSQLObj::applySetting(const ClassifiedCommand& command) {
    switch (command.kind) {
    case ClientCommand::SetPlanOnly:
        planOnly_ = std::holds_alternative<bool>(command.argument) ? std::get<bool>(command.argument) : !planOnly_;
        break;
    case ClientCommand::SetNames:
        characterSet_ = std::get<std::string>(command.argument);
        break;
    case ClientCommand::SetDialect:
        setDialect(std::get<int>(command.argument));
        break;
    case ClientCommand::SetAutoDDL:
        AutoDDL_ = std::get<bool>(command.argument);
        notify(evAutoDDL, seAutoDDL, AutoDDL_);
        break;
    default:
        break;
    }
}

namespace {

// The objects that interactive SQL's SHOW names, each with the least number
// of the letters of its word, what isql calls it, and the query that finds
// one by its name (":name").
struct ShownKind {
    std::string_view word;
    std::size_t least;
    std::string_view noun;
    std::string_view query;
};

constexpr ShownKind kShownKinds[] = {
    {"TABLES", 5, "table", "select 1 from rdb$relations where rdb$relation_name = :name and rdb$view_blr is null"},
    {"VIEWS", 4, "view", "select 1 from rdb$relations where rdb$relation_name = :name and rdb$view_blr is not null"},
    {"PROCEDURES", 4, "stored procedure", "select 1 from rdb$procedures where rdb$procedure_name = :name"},
    {"TRIGGERS", 4, "trigger", "select 1 from rdb$triggers where rdb$trigger_name = :name"},
    {"GENERATORS", 3, "generator", "select 1 from rdb$generators where rdb$generator_name = :name"},
    {"SEQUENCES", 3, "generator", "select 1 from rdb$generators where rdb$generator_name = :name"},
    {"EXCEPTIONS", 5, "exception", "select 1 from rdb$exceptions where rdb$exception_name = :name"},
    {"DOMAINS", 6, "domain",
     "select 1 from rdb$fields where rdb$field_name = :name and rdb$field_name not starting with 'RDB$'"},
    {"INDEXES", 3, "table or index",
     "select 1 from rdb$indices where rdb$index_name = :name or rdb$relation_name = :name"},
    {"INDICES", 3, "table or index",
     "select 1 from rdb$indices where rdb$index_name = :name or rdb$relation_name = :name"},
    {"ROLES", 4, "role", "select 1 from rdb$roles where rdb$role_name = :name"},
    {"FUNCTIONS", 4, "user-defined function", "select 1 from rdb$functions where rdb$function_name = :name"},
    {"PACKAGES", 4, "package", "select 1 from rdb$packages where rdb$package_name = :name"},
    {"COLLATIONS", 9, "collation", "select 1 from rdb$collations where rdb$collation_name = :name"},
};

// The words of a command text (IsqlCommandText: one blank between them).
std::vector<std::string_view> commandWords(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        words.push_back(text.substr(0, blank));
        if (blank == std::string_view::npos) break;
        text.remove_prefix(blank + 1);
    }
    return words;
}

}  // namespace

// SHOW <object> <name>, as interactive SQL runs it under its -b: it fails
// when the database holds no such object ("There is no table X in this
// database").  What it would show is not shown; a SHOW of another form does
// nothing here.
void TIBSQLObj::showObject(const std::string& isqlCommand, const std::string& text) {
    const std::vector<std::string_view> words = commandWords(isqlCommand);
    if (words.size() < 3 || !platform::sameIgnoringCase(words[0], "SHOW")) return;
    const ShownKind* kind = nullptr;
    for (const ShownKind& k : kShownKinds)
        if (words[1].size() >= k.least && words[1].size() <= k.word.size() &&
            platform::sameIgnoringCase(words[1], k.word.substr(0, words[1].size())))
            kind = &k;
    if (!kind) return;
    // A name in double quotes as written, any other upper-cased.
    std::string name(words[2]);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    else
        name = upperCase(name);
    if (!objects_) fail(FailureKind::Prepare, "No active connection", text);
    // In the type check's transaction, which sees every committed change.
    ibx::TIBTransaction& transaction = *objects_->typeCheckTransaction;
    bool found = false;
    try {
        if (!transaction.InTransaction()) transaction.StartTransaction();
        ibx::TIBSQL query;
        query.SetDatabase(Database_);
        query.SetTransaction(&transaction);
        query.SetSQLText(kind->query);
        query.ParamByName("name").SetAsString(name);
        query.ExecQuery();
        found = !query.Eof();
    } catch (const std::exception& e) {
        fail(FailureKind::Query, e.what(), text);
    }
    if (!found)
        fail(FailureKind::Query, "There is no " + std::string(kind->noun) + " " + name + " in this database", text);
}

void TIBSQLObj::setDialect(int dialect) {
    clientDialect_ = dialect;
    if (!Database_) return;
    try {
        Database_->SetSQLDialect(dialect);
    } catch (const std::exception& e) {
        fail(FailureKind::Dialect, e.what(), std::to_string(dialect));
    }
    if (dialect >= 1 && dialect <= 3)
        notify(evDialect, static_cast<TSQLSubEvent>(seDialect1 + dialect - 1), std::int64_t(dialect));
}

void TIBSQLObj::endScript(const std::string& text, bool commit) {
    // EXIT commits what is open and QUIT rolls it back, as interactive SQL
    // does; either ends the script (and the scripts that INPUT it).
    if (objects_) commitPath(text, commit, false);
    ended_ = true;
}

void TIBSQLObj::serverStatement(const std::string& text) {
    if (!objects_) fail(FailureKind::Prepare, "No active connection", text);
    if (StayOnDatabase_ && CreatesDatabaseFiles(text))
        fail(FailureKind::DDL,
             "CREATE SHADOW, ADD FILE and ADD DIFFERENCE FILE are not run here: this run stays on its database, "
             "and they would create files outside it",
             text);
    ibx::TIBSQL& check = objects_->typeCheck();
    const auto kind = static_cast<StatementType>(prepareType(check, text));
    // SET PLANONLY: the statement is prepared and its plan shown, nothing
    // is executed (not COMMIT, not DDL either).
    if (planOnly_) {
        showPlan(check);
        return;
    }
    const bool dml = kind == StatementType::Insert || kind == StatementType::Update || kind == StatementType::Delete;
    const bool query =
        kind == StatementType::Select || kind == StatementType::ExecProcedure || kind == StatementType::SelectForUpdate;
    // The last data statement's row count and plan are read unless this one
    // replaces them; a statement between two data statements makes the
    // second measure its starting memory afresh.
    settlePending(!dml && !(query && Dataset_));
    if (!dml && !query) memoryKnown_ = false;
    // A data-changing or DDL statement runs as the type check prepared it (a
    // statement belongs to the attachment, not to the transaction it was
    // prepared in); every other one is released here.
    if (!dml && kind != StatementType::DDL && kind != StatementType::SetGenerator && kind != StatementType::Savepoint)
        check.FreeHandle();
    runByType(kind, text);
}

// The statement's type, from a prepare in the engine's own transaction.
// That transaction stays open from statement to statement: it is read-only
// and read committed, so it sees each committed DDL change and holds nothing
// back; it is started again only after an error (and ends with the run or
// the attachment).
int TIBSQLObj::prepareType(ibx::TIBSQL& check, const std::string& text) {
    Objects& o = *objects_;
    // As one entry, the text reaches the server with the line ends it has
    // (as lines, each would end in CR LF).
    check.SQL().assign(1, text);
    int type = 0;
    const auto t0 = std::chrono::steady_clock::now();
    // With isql's syntax under SET AUTODDL OFF, DDL runs with the data
    // statements, so every statement is prepared there: it sees what they
    // created and have not committed (a domain that a procedure's parameter
    // names).
    const bool inData = Syntax_ == ScriptSyntax::Isql && !AutoDDL_;
    try {
        if (Syntax_ == ScriptSyntax::Isql)
            check.SetTransaction(inData ? startedDataTransaction() : o.typeCheckTransaction);
        if (!inData && !o.typeCheckTransaction->InTransaction()) o.typeCheckTransaction->StartTransaction();
        check.Prepare();
        type = check.SQLType();
        if (!check.ParamTypes().empty()) refuseMarkers();
    } catch (const std::exception& e) {
        try {
            if (o.typeCheckTransaction->InTransaction()) o.typeCheckTransaction->Commit();
        } catch (const std::exception&) {
        }
        o.release(check);
        fail(FailureKind::Prepare, e.what(), text);
    }
    prepareTime_ = std::chrono::steady_clock::now() - t0;
    return type;
}

// The plan of the prepared statement, shown as data output; the statement
// is released without running.
void TIBSQLObj::showPlan(ibx::TIBSQL& check) {
    try {
        const std::string plan = check.Plan();
        if (OnDataOutput_ && !plan.empty()) OnDataOutput_(plan);
    } catch (const std::exception&) {
    }
    objects_->release(check);
}

void TIBSQLObj::runByType(StatementType kind, const std::string& text) {
    switch (kind) {
    case StatementType::Select:
    case StatementType::ExecProcedure:
    case StatementType::SelectForUpdate:
        queryPath(text);
        break;
    case StatementType::Insert:
    case StatementType::Update:
    case StatementType::Delete:
        dmlPath(text);
        break;
    case StatementType::DDL:
    case StatementType::SetGenerator:
        ddlPath(text);
        break;
    case StatementType::Commit:
        commitPath(text, true, Syntax_ == ScriptSyntax::Isql);
        break;
    case StatementType::Rollback:
        commitPath(text, false, Syntax_ == ScriptSyntax::Isql);
        break;
    case StatementType::Savepoint:
        savepointPath(text);
        break;
    case StatementType::StartTransaction:
        if (Syntax_ == ScriptSyntax::Isql) setTransaction(text);
        break;
    default:
        break;  // unknown, segments, newer codes (and SET TRANSACTION in the reader's syntax): nothing is executed
    }
}

void TIBSQLObj::settlePending(bool read) {
    if (!objects_ || !objects_->pending) return;
    Objects& o = *objects_;
    ibx::TIBSQL& statement = *o.pending;
    o.pending = nullptr;
    if (read) {
        // The plan comes with the row count in the same request.  A failure
        // here (a connection lost after the statement ran) shows with the
        // next request; the figures stay as they were.
        try {
            const long long rows = statement.RowsAffected();
            stats_.Plan = statement.Plan();
            stats_.RecordsFetched = static_cast<std::int32_t>(rows);
        } catch (const std::exception&) {
        }
    }
    o.release(statement);
}

void TIBSQLObj::commitPath(const std::string& text, bool commit, bool reopen) {
    Objects& o = *objects_;
    try {
        if (Dataset_) o.main.SetTransaction(Dataset_->Transaction());
        ibx::TIBTransaction* data = o.main.Transaction();
        if (data && data->InTransaction()) commit ? data->Commit() : data->Rollback();
        if (o.ddlTransaction && o.ddlTransaction->InTransaction())
            commit ? o.ddlTransaction->Commit() : o.ddlTransaction->Rollback();
        // Interactive SQL starts its transaction again at once: a COMMIT or
        // ROLLBACK with no work in between still ends one (and fires the ON
        // TRANSACTION triggers).
        if (reopen) startedDataTransaction();
    } catch (const std::exception& e) {
        fail(commit ? FailureKind::Commit : FailureKind::Rollback, e.what(), text);
    }
    notify(evTransaction, seNone, false);
}

void TIBSQLObj::setTransaction(const std::string& text) {
    // As interactive SQL: the open work is rolled back, and the data
    // transaction starts again with the statement's parameters, for this
    // transaction only (after COMMIT or ROLLBACK its default comes back).
    Objects& o = *objects_;
    if (Dataset_) o.main.SetTransaction(Dataset_->Transaction());
    ibx::TIBTransaction* data = o.main.Transaction();
    try {
        if (data->InTransaction()) data->Rollback();
        data->StartTransaction(text);
    } catch (const std::exception& e) {
        fail(FailureKind::DML, e.what(), text);
    }
    notify(evTransaction, seNone, false);
}

void TIBSQLObj::ddlPath(const std::string& text) {
    Objects& o = *objects_;
    ibx::TIBSQL& check = o.typeCheck();
    // As a data statement: the type check's statement runs in the DDL
    // transaction and is released before that transaction commits.  As
    // interactive SQL runs it, DDL under SET AUTODDL OFF belongs to the
    // work of the data statements.
    ibx::TIBTransaction* const ddl =
        Syntax_ == ScriptSyntax::Isql && !AutoDDL_ ? startedDataTransaction() : o.ddlTransaction;
    try {
        if (!ddl->InTransaction()) ddl->StartTransaction();
        check.SetTransaction(ddl);
        check.ExecQuery();
        o.release(check);
        if (AutoDDL_) ddl->Commit();
        if (OnISQLEvent_) {
            const auto [action, object] = ClassifyDDL(std::string(SkipLeadingComments(text)));
            notify(action, object, databaseName_);
        }
    } catch (const std::exception& e) {
        o.release(check);
        if (AutoDDL_) {
            try {
                if (ddl->InTransaction()) ddl->Rollback();
            } catch (const std::exception&) {
            }
        }
        fail(FailureKind::DDL, e.what(), text);
    }
}

void TIBSQLObj::savepointPath(const std::string& text) {
    Objects& o = *objects_;
    ibx::TIBSQL& check = o.typeCheck();
    // SAVEPOINT, RELEASE SAVEPOINT and ROLLBACK TO SAVEPOINT belong to the
    // work of the data statements, so they run in their transaction.
    try {
        check.SetTransaction(startedDataTransaction());
        check.ExecQuery();
    } catch (const std::exception& e) {
        o.release(check);
        fail(FailureKind::DML, e.what(), text);
    }
    o.release(check);
}

ibx::TIBTransaction* TIBSQLObj::startedDataTransaction() {
    // The result dataset's transaction, when there is one, is the data
    // transaction.
    Objects& o = *objects_;
    if (Dataset_) o.main.SetTransaction(Dataset_->Transaction());
    ibx::TIBTransaction* data = o.main.Transaction();
    if (data && !data->InTransaction()) data->StartTransaction();
    return data;
}

void TIBSQLObj::startFigures(const std::string& text) {
    // The memory in use before the statement: the figure read after the data
    // statement just before it, when nothing ran in between (through the
    // server each reading is a round trip), else read now.
    info_.SetDatabase(Database_);
    stats_.StartingMemory = memoryKnown_ ? stats_.CurrentMemory : info_.CurrentMemory();
    stats_.QueryText = text;
}

void TIBSQLObj::endFigures() {
    // One request for the five figures: through the server each request is
    // a round trip.
    const ibx::TIBDatabaseInfo::Figures f = info_.All();
    memoryKnown_ = true;
    stats_.CurrentMemory = f.currentMemory;
    stats_.MaxMemory = f.maxMemory;
    stats_.NumBuffers = f.numBuffers;
    stats_.Reads = f.reads;
    stats_.Writes = f.writes;
}

void TIBSQLObj::dmlPath(const std::string& text) {
    Objects& o = *objects_;
    ibx::TIBSQL& check = o.typeCheck();
    // The statement prepared by the type check runs in the data transaction
    // and goes back to its own afterwards, released.
    try {
        ibx::TIBTransaction* data = startedDataTransaction();
        if (Statistics_) startFigures(text);
        check.SetTransaction(data);
        const auto t1 = std::chrono::steady_clock::now();
        check.ExecQuery();
        const auto t2 = std::chrono::steady_clock::now();
        if (Statistics_) {
            stats_.PrepareTime = dayFraction(prepareTime_);
            stats_.ExecuteTime = dayFraction(t2 - t1);
            endFigures();
        }
        if (RowCountNotices_) {
            // Row count first: the plan comes with it in the same request.
            const long long rows = check.RowsAffected();
            stats_.Plan = check.Plan();
            stats_.RecordsFetched = static_cast<std::int32_t>(rows);
            notify(evRowsAffected, seNone, std::int64_t(rows));
            o.release(check);
        } else {
            // Kept as it ran; the next statement is prepared on the other one.
            o.pending = &check;
            o.current ^= 1;
        }
    } catch (const std::exception& e) {
        o.release(check);
        fail(FailureKind::DML, e.what(), text);
    }
}

void TIBSQLObj::queryPath(const std::string& text) {
    Objects& o = *objects_;
    try {
        o.main.SQL().assign(1, text);  // with its own line ends, as above
        ibx::TIBTransaction* data = o.main.Transaction();
        if (data && !data->InTransaction()) data->StartTransaction();
        if (Dataset_) {
            Dataset_->Close();
            // The text goes to the server as it stands, as for the engine's
            // own statements: ":name" inside an EXECUTE BLOCK is one of the
            // block's variables, not a parameter.
            Dataset_->SetParamCheck(false);
            Dataset_->SelectSQL() = o.main.SQL();
            if (Statistics_) startFigures(text);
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
    const std::string path = Syntax_ == ScriptSyntax::Isql ? IsqlInputPath(name, ScriptFile_) : InputPath(name);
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
    ScriptText text;
    switch (ReadScriptFile(QFile::decodeName(path.c_str()), text)) {
    case ScriptFileRead::Read:
        break;
    case ScriptFileRead::Folder:
        fail(FailureKind::FileOpen, "Cannot open file \"" + name + "\": it is a folder, not a script file", name,
             kFileError);
    case ScriptFileRead::Unreadable:
        fail(FailureKind::FileOpen,
             "Cannot open file \"" + name + "\". " + platform::toCp932Lossy(platform::lastErrorText().trimmed()), name,
             kFileError);
    }
    TIBSQLObj nested(inputSetup(path, text));
    nested.created_ = created_;
    nested.running_ = running_;
    // SET PLANONLY holds across files, into the file and back.
    nested.planOnly_ = planOnly_;
    running_->push_back(identity);
    try {
        nested.ExecuteScript();
    } catch (...) {
        running_->pop_back();
        throw;
    }
    running_->pop_back();
    planOnly_ = nested.planOnly_;
    if (nested.ended_) ended_ = true;
}

EngineSetup TIBSQLObj::inputSetup(const std::string& path, ScriptText& text) const {
    // An INPUT file is read as the syntax reads files: the update run's
    // reader drops each line's leading blanks and the blank lines; interactive
    // SQL takes it as written.
    EngineSetup setup;
    setup.Query = ScriptSource::Text(
        text, Syntax_ == ScriptSyntax::Isql ? platform::LineRule::AsWritten : platform::LineRule::InputFile);
    setup.Syntax = Syntax_;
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
    setup.StayOnDatabase = StayOnDatabase_;
    setup.EchoFolder = EchoFolder_;
    if (OnStatement_) {
        // The nested statements count as the INPUT statement of this run.
        setup.OnStatement = [report = OnStatement_, done = statementIndex_,
                             total = statementTotal_](const StatementProgress& p) {
            report({done, total, p.at});
        };
    }
    return setup;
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
    // Interactive SQL rolls back what is open and goes to the new database.
    if (Syntax_ == ScriptSyntax::Isql && data && data->InTransaction()) data->Rollback();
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
        settlePending(true);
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
    settlePending(true);
    for (ibx::TIBSQL& check : objects_->checks) check.FreeHandle();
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
