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

}  // namespace testsupport
