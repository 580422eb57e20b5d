#pragma once
// Figures the server keeps about an attachment, for statement statistics,
// and the counters that say where the database stands.

#include "core/ibx/detail/clients.h"

#include <cstdint>

namespace ibx {

class TIBDatabase;

class TIBDatabaseInfo : private detail::DatabaseClient {
public:
    TIBDatabaseInfo() = default;
    ~TIBDatabaseInfo();
    TIBDatabaseInfo(const TIBDatabaseInfo&) = delete;
    TIBDatabaseInfo& operator=(const TIBDatabaseInfo&) = delete;

    void SetDatabase(TIBDatabase* database);
    TIBDatabase* Database() const noexcept { return database_; }

    // Each needs a connected database.
    int Reads();          // page reads (isc_info_reads)
    int Writes();         // page writes (isc_info_writes)
    int NumBuffers();     // page buffers (isc_info_num_buffers)
    int CurrentMemory();  // server memory in use (isc_info_current_memory)
    int MaxMemory();      // highest server memory use (isc_info_max_memory)

    // All five at once, in one request to the server.
    struct Figures {
        int reads = 0, writes = 0, numBuffers = 0, currentMemory = 0, maxMemory = 0;
    };
    Figures All();

    // This attachment's ID (isc_info_attachment_id), the database's next
    // transaction (isc_info_next_transaction) and its creation time stamp
    // (isc_info_creation_date, as ibx::DatabaseHeader::created), in one
    // request: the same values the header page of the file carries.
    struct Counters {
        std::int64_t attachmentId = 0, nextTransaction = 0, created = 0;
    };
    Counters Position();

private:
    int item(unsigned char code);
    void databaseClosing() override {}
    void databaseDestroyed() noexcept override { database_ = nullptr; }

    TIBDatabase* database_ = nullptr;
};

}  // namespace ibx
