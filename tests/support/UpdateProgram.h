#pragma once
// corvel_ansa_update run on a test installation (DemoInstall), as a support
// person runs it: in a working folder of its own, away from the database's
// (its log file and the engine's DEBUG.SQL land there), its dry-run copies
// in a folder of their own.  The test program defines CORVEL_UPDATE_RUNNER, the program's path.

#include "DemoInstall.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace testsupport {

// An update script that records itself in T_APPLIED and sets TBL_VERSION,
// with `middle` between.
inline QStringList versionScript(int version, const QStringList& middle = {}) {
    const QString name = QStringLiteral("ML%1").arg(version, 5, 10, QChar('0'));
    return QStringList{"INSERT INTO T_APPLIED VALUES ('" + name + "');"} + middle +
           QStringList{"UPDATE TBL_VERSION SET VERSION = '" + name + "';"};
}

// Script lines that keep the server busy for `ms` milliseconds in one
// statement.
inline QStringList busyBlock(int ms) {
    return {"SET TERM ^ ;",
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE T0 TIMESTAMP; BEGIN T0 = CAST('NOW' AS TIMESTAMP); "
            "WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < " +
                QString::number(ms) + ") DO I = I + 1; END^",
            "SET TERM ; ^"};
}

struct UpdateRun {
    int exitCode = -1;  // -1: ended by a signal
    QString out, err;
    // Standard output's lines that are log entries ("[YYYY/MM/DD hh:mm:ss] - "
    // first), and those without their time stamps.
    QStringList entryLines() const {
        static const QRegularExpression stamp(QStringLiteral("^\\[\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\] - "));
        QStringList lines;
        bool inEntry = false;
        for (const QString& line : out.split(u'\n')) {
            if (stamp.match(line).hasMatch()) {
                lines << line;
                inEntry = true;
            } else if (inEntry && !line.startsWith(QStringLiteral("corvel_ansa_update: ")) && !line.isEmpty()) {
                lines << line;  // the further lines of a multi-line entry
            } else {
                inEntry = false;
            }
        }
        return lines;
    }
    QStringList entries() const {
        QStringList lines = entryLines();
        for (QString& l : lines) {
            const qsizetype at = l.indexOf(QStringLiteral("] - "));
            if (l.startsWith(u'[') && at > 0) l = l.mid(at + 4);
        }
        return lines;
    }
};

class UpdateProgram {
public:
    explicit UpdateProgram(const DemoInstall& demo)
        : demo_(demo), work_(dir_.filePath(QStringLiteral("work"))), copies_(dir_.filePath(QStringLiteral("copies"))) {
        QDir().mkpath(work_);
        QDir().mkpath(copies_);
    }
    const QString& work() const { return work_; }      // the current folder of the runs
    const QString& copies() const { return copies_; }  // TMPDIR of the runs

    // Starts the program for the installation's program folder.
    void start(QProcess& p, const QStringList& args) const {
        startProgram(p, QStringLiteral(CORVEL_UPDATE_RUNNER),
                     QStringList{QStringLiteral("--program-folder"), demo_.programFolder()} + args);
    }
    UpdateRun run(const QStringList& args = {}) const {
        QProcess p;
        start(p, args);
        return finishedIn(p);
    }
    // Runs the program installed in the program folder (a copy), without
    // --program-folder: it finds its installation from its own folder.
    UpdateRun runInstalled(const QStringList& args = {}) const {
        const QString installed = demo_.programFolder() + QStringLiteral("/corvel_ansa_update");
        if (!QFile::exists(installed)) {
            EXPECT_TRUE(QFile::copy(QStringLiteral(CORVEL_UPDATE_RUNNER), installed));
        }
        QProcess p;
        startProgram(p, installed, args);
        return finishedIn(p);
    }
    static UpdateRun finished(QProcess& p) {
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
    }
    // Reads standard output until it holds `text` (kept in `out`); false
    // after `timeoutMs`.
    static bool waitForOutput(QProcess& p, QString& out, const QString& text, int timeoutMs = 60000) {
        QElapsedTimer clock;
        clock.start();
        while (!out.contains(text) && clock.elapsed() < timeoutMs && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
        }
        return out.contains(text);
    }

private:
    void startProgram(QProcess& p, const QString& program, const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), copies_);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work_);
        p.start(program, args);
    }
    static UpdateRun finishedIn(QProcess& p) {
        EXPECT_TRUE(p.waitForFinished(150000));
        return finished(p);
    }

    const DemoInstall& demo_;
    QTemporaryDir dir_;
    QString work_, copies_;
};

}  // namespace testsupport
