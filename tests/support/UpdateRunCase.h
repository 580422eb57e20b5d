#pragma once
// The fixture of the core's update-run tests: a demo installation whose
// update list names one product, the database service scripted as running,
// and the maintenance core on a host that records what it reports.

#include "DemoInstall.h"
#include "RecordingMaintenanceHost.h"
#include "ScriptedServiceManager.h"
#include "core/service/servicemanager.h"
#include "core/console/maintenance.h"

#include <QDir>
#include <gtest/gtest.h>

namespace testsupport {

inline const QString kRecord =
    QStringLiteral("Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION");
inline const QString kRestored =
    QStringLiteral("▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。");

class UpdateRunCase : public ::testing::Test {
protected:
    DemoInstall demo;
    QString oldCurrent = QDir::currentPath();
    ScriptedServiceManager scm;
    RecordingMaintenanceHost host;
    steps::Maintenance maintenance{host};

    void SetUp() override {
        QDir::setCurrent(demo.root());
        service::setServiceManager(&scm);
        scm.reads = {service::Status{service::Running, 0, 0}};
        demo.writeUpdateList({kRecord});
    }
    void TearDown() override {
        service::setServiceManager(nullptr);
        QDir::setCurrent(oldCurrent);
    }
    steps::ScriptRunInput input() const {
        return {"127.0.0.1:" + demo.database(), demo.programFolder() + "/差分Orvaneシリーズ.txt", demo.programFolder(),
                demo.database()};
    }
};

// An update-run case whose product is at `version` with the scripts
// ML00861..ML00866 (each records its name in T_APPLIED), backed up first.
class MaintenanceCase : public UpdateRunCase {
protected:
    void prepare(const QString& version, const QStringList& scriptList) {
        demo.createDatabase("TBL_VERSION", version, {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
        demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", scriptList);
        for (int v = 861; v <= 866; ++v)
            demo.writeScript(QStringLiteral("SCRIPT\\BRELLIC\\ML00%1.sql").arg(v),
                             {QStringLiteral("INSERT INTO T_APPLIED VALUES ('%1');").arg(v)});
        ASSERT_TRUE(maintenance.DBBackup(demo.database()));
        host.events.clear();
    }
    std::vector<std::string> applied() const { return demo.query("select NAME from T_APPLIED order by NAME"); }
};

}  // namespace testsupport
