#pragma once
// The script engine: runs the statements of one SQL script, in order,
// against a database.  Client commands (SET TERM, SET AUTODDL, INPUT, ...)
// are carried out here; DROP DATABASE, CREATE DATABASE and CONNECT through
// the connection; every other statement goes to the server in the
// transaction its type calls for (DDL in the DDL transaction, data
// statements in the data transaction), its type found by a prepare in a
// transaction of the engine's own.  The first failure ends the run with one
// EISQLException; what ran before stays in the open transactions for the
// caller to commit or roll back.

#include "core/ibx/ibx.h"
#include "core/script/scriptsource.h"
#include "core/script/settings.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace script {

// Failure kinds of EISQLException.
enum class FailureKind : std::uint8_t {
    Initialization = 0,
    Dialect = 1,
    FileOpen = 2,
    Parse = 3,
    CreateDatabase = 4,
    Connect = 5,
    Prepare = 6,
    Commit = 7,
    Rollback = 8,
    DDL = 9,
    DML = 10,
    Query = 11,
    Statistics = 12,
};

// Where a statement begins: the script file (a file system path as bytes;
// empty for lines that came from no file) and the file's 1-based line.
struct ScriptPosition {
    std::string file;
    std::uint32_t line = 0;
    bool operator==(const ScriptPosition&) const = default;
};

// The engine's one failure type.  what() is the message (bytes as the
// server or the engine wrote them); message number 48, or 61 for an input
// file that cannot be read.
class EISQLException : public std::runtime_error {
public:
    EISQLException(std::int32_t messageNumber, std::string detail, FailureKind kind, const std::string& message)
        : std::runtime_error(message), FailureKind_(kind), MessageNumber_(messageNumber), Detail_(std::move(detail)) {}
    script::FailureKind FailureKind() const noexcept { return FailureKind_; }
    std::int32_t MessageNumber() const noexcept { return MessageNumber_; }
    const std::string& Detail() const noexcept { return Detail_; }
    // Where the failing statement begins, innermost first: the statement,
    // then each INPUT statement that led to its file.  Empty for failures
    // outside any statement (reading or splitting the script).
    const std::vector<ScriptPosition>& Positions() const noexcept { return Positions_; }
    void AddPosition(ScriptPosition position) { Positions_.push_back(std::move(position)); }

private:
    script::FailureKind FailureKind_;
    std::int32_t MessageNumber_;
    std::string Detail_;
    std::vector<ScriptPosition> Positions_;
};

// Before each statement: how many statements of the top-level script have
// run, out of how many, and where the statement begins (in an INPUT file,
// that file's line).
struct StatementProgress {
    int done = 0;
    int total = 0;
    const ScriptPosition& at;
};

// Figures of the last data statement; never reset by the engine.
struct TQueryStats {
    std::string Plan;
    std::string QueryText;
    double PrepareTime = 0;  // fraction of a day
    double ExecuteTime = 0;  // fraction of a day
    std::int32_t RecordsFetched = 0;
    std::int32_t NumBuffers = 0;
    std::int32_t Reads = 0;
    std::int32_t Writes = 0;
    std::int32_t MaxMemory = 0;
    std::int32_t StartingMemory = 0;
    std::int32_t CurrentMemory = 0;
};

enum TSQLEvent {
    evDrop = 0,
    evAlter = 1,
    evConnect = 2,
    evCreate = 3,
    evTransaction = 4,
    evOtherDDL = 5,
    evDialect = 6,
    evRowsAffected = 7,
    evAutoDDL = 8
};
enum TSQLSubEvent {
    seTable = 0,
    seTrigger = 1,
    seProcedure = 2,
    seDomain = 3,
    seFilter = 4,
    seExternalFunction = 5,
    seException = 6,
    seDatabase = 7,
    seNone = 8,
    seView = 9,
    seRole = 10,
    seGenerator = 11,
    seDialect1 = 12,
    seDialect2 = 13,
    seDialect3 = 14,
    seAutoDDL = 15
};

// The data of a notice: a Boolean, a number or a text (bytes).
using NoticeData = std::variant<bool, std::int64_t, std::string>;

using TDataOutput = std::function<void(const std::string& info)>;
using TISQLEvent = std::function<void(TSQLEvent, TSQLSubEvent, const NoticeData&, ibx::TIBDatabase*)>;

// The file an INPUT statement names (code page 932, Windows style, maybe
// upper-cased by the reader) as the system reaches it: drive mapping, "/"
// separators, the file system's encoding, and every component found
// without regard to case, an exact match first (scripts were written for a
// file system that ignores case).
std::string InputPath(const std::string& scriptName);

// The same for interactive SQL's syntax: a relative name is found in the
// folder of the file that names it (`includingFile`, when there is one), as
// isql finds it, not in the working folder.
std::string IsqlInputPath(const std::string& scriptName, const std::string& includingFile);

// Action and object of a DDL statement, for its notice.
std::pair<TSQLEvent, TSQLSubEvent> ClassifyDDL(const std::string& text);

// Transactions that CONNECT and CREATE DATABASE statements make.  They are
// in the database's transaction list after the run, so they must live as
// long as the connection: the caller takes them over (TakeCreatedTransactions).
using TransactionStore = std::vector<std::unique_ptr<ibx::TIBTransaction>>;

// Statement type codes that the server reports at prepare time; the type
// decides which path a statement takes.
enum class StatementType : int {
    Unknown = 0,
    Select = 1,
    Insert = 2,
    Update = 3,
    Delete = 4,
    DDL = 5,
    GetSegment = 6,
    PutSegment = 7,
    ExecProcedure = 8,
    StartTransaction = 9,
    Commit = 10,
    Rollback = 11,
    SelectForUpdate = 12,
    SetGenerator = 13,
    Savepoint = 14,  // SAVEPOINT, RELEASE SAVEPOINT, ROLLBACK TO SAVEPOINT
};

class TIBSQLObj;
struct ClassifiedCommand;

// What one engine works with, given at construction.
struct EngineSetup {
    ScriptSource Query;  // the script: lines (a list, &lines) or a file's bytes; not owned
    // How the script is read: by the update run's reader, or as
    // interactive SQL reads it (for scripts written for isql).  INPUT files
    // are read the same way.
    ScriptSyntax Syntax = ScriptSyntax::Reader;
    ibx::TIBDatabase* Database = nullptr;  // not owned
    ibx::TIBDataSet* Dataset = nullptr;    // optional; receives the rows of queries; not owned
    int DefaultTransIDX = 0;               // index of the data transaction in the database's list
    int DDLTransIDX = 0;                   // index of the DDL transaction
    bool AutoDDL = true;                   // commit the DDL transaction after each DDL statement
    bool Statistics = false;               // gather memory and page figures of data statements
    // Each INSERT, UPDATE and DELETE gives notice of its row count.  Off, the
    // count (and the plan) of a data statement is read only when the
    // statistics need it: for the last data statement of the run.
    bool RowCountNotices = true;
    // The script settings table the run reads (DefaultDialect, CharacterSet,
    // ISQLTerminator); the defaults when none is given.
    const ScriptSettings* Settings = nullptr;
    // The file Query was read from, when there is one (a file system path):
    // an INPUT that reaches it again is refused instead of running forever,
    // and failures name it.
    std::string ScriptFile;
    // CONNECT and CREATE DATABASE fail instead of reaching another database,
    // and statements that would create files beside the database
    // (CreatesDatabaseFiles) fail too: a dry run must not change anything
    // but its copy.
    bool StayOnDatabase = false;
    // The folder of the echo file DEBUG.SQL: the current one, or a dry
    // run's own, which leaves the current folder's as it is.
    std::string EchoFolder = ".";
    TDataOutput OnDataOutput;
    TISQLEvent OnISQLEvent;
    std::function<void(TIBSQLObj&)> OnQueryProgress;
    std::function<void(const StatementProgress&)> OnStatement;
};

class TIBSQLObj {
public:
    explicit TIBSQLObj(EngineSetup setup);
    ~TIBSQLObj();
    TIBSQLObj(const TIBSQLObj&) = delete;
    TIBSQLObj& operator=(const TIBSQLObj&) = delete;

    // The indexes and the auto-DDL flag as they stand: CONNECT and CREATE
    // DATABASE change the indexes, SET AUTODDL the flag.
    int DefaultTransIDX() const { return DefaultTransIDX_; }
    int DDLTransIDX() const { return DDLTransIDX_; }
    bool AutoDDL() const { return AutoDDL_; }

    // Number of statements of the last split, minus one.
    int Statements() const { return statements_; }
    const std::vector<std::string>& StatisticsList() const { return statisticsList_; }
    const TQueryStats& Stats() const { return stats_; }
    // Set by nothing in the program: the run stops before its next statement.
    void Stop() { stop_ = true; }

    // Runs Query from its first statement to its last.
    void ExecuteScript();

    // The transactions made by CONNECT and CREATE DATABASE, handed over.
    TransactionStore TakeCreatedTransactions();

private:
    struct Objects;

    std::string takeSettings();
    int readWholeScript(const std::string& terminator);
    void makeRunObjects();
    void runStatements(const std::string& terminator);
    void executeStatement(const ScriptStatement& statement);
    bool clientCommand(const ClassifiedCommand& command, const std::string& text, const std::string& isqlCommand);
    // A client command whose role is CommandRole::Setting, carried out.
    void applySetting(const ClassifiedCommand& command);
    void setDialect(int dialect);
    void showObject(const std::string& isqlCommand, const std::string& text);
    void endScript(const std::string& text, bool commit);
    void serverStatement(const std::string& text);
    int prepareType(ibx::TIBSQL& check, const std::string& text);
    void showPlan(ibx::TIBSQL& check);
    void runByType(StatementType kind, const std::string& text);
    // `reopen`: the data transaction starts again at once (interactive
    // SQL's syntax).
    void commitPath(const std::string& text, bool commit, bool reopen);
    void savepointPath(const std::string& text);
    void setTransaction(const std::string& text);
    ibx::TIBTransaction* startedDataTransaction();
    void ddlPath(const std::string& text);
    void dmlPath(const std::string& text);
    void queryPath(const std::string& text);
    void inputFile(const std::string& name);
    EngineSetup inputSetup(const std::string& path, ScriptText& text) const;
    void dropDatabase();
    void createDatabase(const std::string& text);
    void connect(const std::string& text);
    void closeAttachment();
    void makeObjects(ibx::TIBTransaction* dataTransaction, ibx::TIBTransaction* ddlTransaction,
                     ibx::TIBTransaction* typeCheckTransaction);
    ibx::TIBTransaction* newTransaction();
    void newAttachmentObjects(bool dataInDataset);
    void startFigures(const std::string& text);
    void settlePending(bool read);
    void endFigures();
    void writeSummary();
    void releaseRun();
    void notify(TSQLEvent event, TSQLSubEvent sub, const NoticeData& data);

    // The setup, as the run changes it.
    ScriptSource Query_;
    ScriptSyntax Syntax_;
    ibx::TIBDatabase* Database_;
    ibx::TIBDataSet* Dataset_;
    int DefaultTransIDX_;
    int DDLTransIDX_;
    bool AutoDDL_;
    bool Statistics_;
    bool RowCountNotices_;
    const ScriptSettings* Settings_;
    std::string ScriptFile_;
    bool StayOnDatabase_;
    std::string EchoFolder_;
    TDataOutput OnDataOutput_;
    TISQLEvent OnISQLEvent_;
    std::function<void(TIBSQLObj&)> OnQueryProgress_;
    std::function<void(const StatementProgress&)> OnStatement_;

    int statements_ = 0;
    int statementIndex_ = 0;  // of the statement running now, and their number
    int statementTotal_ = 0;
    bool stop_ = false;
    bool ended_ = false;     // EXIT or QUIT ended the script (interactive SQL's syntax)
    bool planOnly_ = false;  // SET PLANONLY: statements are prepared, not executed
    std::vector<std::string> statisticsList_;
    TQueryStats stats_;
    ibx::TIBDatabaseInfo info_;

    // Run state.
    int clientDialect_ = 3;
    std::string characterSet_;
    std::string databaseName_;  // of the last CONNECT or CREATE DATABASE parsed
    std::unique_ptr<Objects> objects_;
    std::chrono::steady_clock::duration prepareTime_{};  // of the last type check
    bool memoryKnown_ = false;  // CurrentMemory was read after the statement before, and nothing ran since
    std::shared_ptr<TransactionStore> created_;
    // Script files running now, outermost first; shared with nested runs.
    std::shared_ptr<std::vector<QString>> running_;
};

}  // namespace script
