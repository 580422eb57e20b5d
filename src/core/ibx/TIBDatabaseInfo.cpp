#include "core/ibx/TIBDatabaseInfo.h"

#include "core/ibx/detail/infobuffer.h"
#include "core/ibx/EIBError.h"
#include "core/ibx/TIBDatabase.h"

namespace ibx {

TIBDatabaseInfo::~TIBDatabaseInfo() {
    if (database_) database_->statements_.remove(this);
}

void TIBDatabaseInfo::SetDatabase(TIBDatabase* database) {
    if (database == database_) return;
    if (database_) database_->statements_.remove(this);
    database_ = database;
    if (database_) database_->statements_.add(this);
}

int TIBDatabaseInfo::item(unsigned char code) {
    if (database_ == nullptr) throw EIBError("Database is not assigned");
    return static_cast<int>(detail::databaseInfo(database_->handle(), code));
}

TIBDatabaseInfo::Figures TIBDatabaseInfo::All() {
    if (database_ == nullptr) throw EIBError("Database is not assigned");
    const auto values = detail::databaseInfo(
        database_->handle(),
        {isc_info_reads, isc_info_writes, isc_info_num_buffers, isc_info_current_memory, isc_info_max_memory});
    return Figures{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                   static_cast<int>(values[3]), static_cast<int>(values[4])};
}

TIBDatabaseInfo::Counters TIBDatabaseInfo::Position() {
    if (database_ == nullptr) throw EIBError("Database is not assigned");
    const auto values = detail::databaseInfo(
        database_->handle(), {isc_info_attachment_id, isc_info_next_transaction, isc_info_creation_date});
    return Counters{values[0], values[1], values[2]};
}

// Each getter asks separately, so figures read one after another may differ in moment.
int TIBDatabaseInfo::Reads() { return item(isc_info_reads); }
int TIBDatabaseInfo::Writes() { return item(isc_info_writes); }
int TIBDatabaseInfo::NumBuffers() { return item(isc_info_num_buffers); }
int TIBDatabaseInfo::CurrentMemory() { return item(isc_info_current_memory); }
int TIBDatabaseInfo::MaxMemory() { return item(isc_info_max_memory); }

}  // namespace ibx
