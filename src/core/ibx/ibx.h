#pragma once
// The whole data-access layer in one include.

#include "core/ibx/EIBError.h"
#include "core/ibx/TField.h"
#include "core/ibx/TIBClientDataSet.h"
#include "core/ibx/TIBCustomDataSet.h"
#include "core/ibx/TIBDatabase.h"
#include "core/ibx/TIBDatabaseInfo.h"
#include "core/ibx/TIBDataSet.h"
#include "core/ibx/TIBQuery.h"
#include "core/ibx/TIBSQL.h"
#include "core/ibx/TIBTransaction.h"
#include "core/ibx/defaults.h"
#include "core/ibx/login.h"
#include "core/ibx/TParam.h"
