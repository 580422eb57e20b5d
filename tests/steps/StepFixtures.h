#pragma once
// What the step tests that check "nothing changed" share: a snapshot of a
// folder's files, and a copy tool that records being reached.

#include "core/console/datacopy.h"
#include "testdata.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>

namespace testsupport {

// Every file under `folder`, by its path there, with a digest of its bytes.
inline QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path.mid(folder.size()),
                     QCryptographicHash::hash(readFile(path), QCryptographicHash::Md5).toHex());
    }
    return files;
}

// The copy tool as the data migration runs it: here it must not be
// reached, nor its connections opened.
class UntouchedTool : public copy::CopyHost {
public:
    copy::CopyConnections connections;
    int calls = 0;
    void WriteText(const QString&) override { ++calls; }
    void AddOutputLine(const std::string&) override { ++calls; }
    void ShowError(const QString&) override { ++calls; }
    void Warning(const QString&) override { ++calls; }
    bool Confirm(const QString&) override { return ++calls, true; }
    void ClearOutput() override { ++calls; }
    std::vector<std::string> SourceTables() override { return ++calls, std::vector<std::string>{}; }
    bool IsTicked(std::size_t) override { return ++calls, false; }
    void ShowRun(const ShownRun&) override { ++calls; }
    void CloseRun() override { ++calls; }
    bool reached() const {
        return calls > 0 || connections.ibDataBase1.Connected() || connections.ibDataBase2.Connected();
    }
};

}  // namespace testsupport
