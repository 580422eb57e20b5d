/*
 * Moves whole blobs between strings and the server in segments of at most 32768 bytes. Both
 * functions open a blob, loop over its segments and close it explicitly. When an exception leaves
 * the loop, the destructor of BlobHandle cancels the blob instead.
 */
#include "core/ibx/detail/blob.h"

#include "core/ibx/detail/Status.h"

#include <algorithm>

namespace ibx::detail {

namespace {

// An open blob, closed (or cancelled when never finished) on every path.
class BlobHandle {
public:
    BlobHandle() = default;
    ~BlobHandle() {
        if (handle_ == 0) return;
        Status status;
        isc_cancel_blob(status.get(), &handle_);
    }
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;

    isc_blob_handle* ptr() { return &handle_; }
    void close() {
        Status status;
        isc_close_blob(status.get(), &handle_);
        // If closing fails, handle_ is not reset here and the destructor still tries to cancel the
        // blob.
        status.check();
        handle_ = 0;
    }

private:
    isc_blob_handle handle_ = 0;
};

constexpr unsigned short kSegment = 32768;

}  // namespace

std::string readBlob(isc_db_handle* attachment, isc_tr_handle* transaction, ISC_QUAD id) {
    BlobHandle blob;
    Status status;
    isc_open_blob2(status.get(), attachment, transaction, blob.ptr(), &id, 0, nullptr);
    status.check();

    std::string content;
    char buffer[kSegment];
    for (;;) {
        unsigned short got = 0;
        ISC_STATUS result = isc_get_segment(status.get(), blob.ptr(), &got, kSegment, buffer);
        if (result == isc_segstr_eof) break;
        // isc_segment means the buffer was too small for the segment: the bytes read are kept and
        // the next call brings the rest.
        if (result != 0 && result != isc_segment) status.check();
        content.append(buffer, got);
    }
    blob.close();
    return content;
}

ISC_QUAD writeBlob(isc_db_handle* attachment, isc_tr_handle* transaction, std::string_view data) {
    BlobHandle blob;
    ISC_QUAD id{};
    Status status;
    isc_create_blob2(status.get(), attachment, transaction, blob.ptr(), &id, 0, nullptr);
    status.check();
    while (!data.empty()) {
        // 100000 bytes go as three segments of 32768 and one of 1696; empty data makes a blob
        // without segments.
        auto size = static_cast<unsigned short>(std::min<std::size_t>(data.size(), kSegment));
        isc_put_segment(status.get(), blob.ptr(), size, data.data());
        status.check();
        data.remove_prefix(size);
    }
    blob.close();
    return id;
}

}  // namespace ibx::detail
