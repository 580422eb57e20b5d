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
        files.insert(path.mid(folder.size()), QCryptographicHash::hash(readFile(path), QCryptographicHash::Md5).toHex());
    }
    return files;
}

// The copy tool as the data migration drives it: here it must not be
// reached.  The list names a work table, so only the database under test
// can stop the step.
class UntouchedTool : public steps::CopyToolControl {
public:
    int calls = 0;
    void SetDatabasePaths(const QString&, const QString&) override { ++calls; }
    void SelectDBUpdate() override { ++calls; }
    void SetLogOutput(bool) override { ++calls; }
    void SetGinkoMove(bool) override { ++calls; }
    void SetSilent(bool) override { ++calls; }
    void SetVerify(bool) override { ++calls; }
    std::size_t ListedTables(const QString&, const QString&) override { return 1; }
    QStringList TablesNotCopied() override { return {}; }
    void PressClear() override { ++calls; }
    void PressSourceConnect() override { ++calls; }
    void PressTargetConnect() override { ++calls; }
    void LoadCheckedList(const QString&) override { ++calls; }
    void ShowTool() override { ++calls; }
    void PressCreate() override { ++calls; }
    void LetMessagesRun() override { ++calls; }
    void CloseTool() override { ++calls; }
};

}  // namespace testsupport
