#pragma once
// Whole-blob reads and writes.  Blobs are small in this product (notes,
// memo texts), so a blob is always moved as one string.

#include <ibase.h>

#include <string>
#include <string_view>

namespace ibx::detail {

std::string readBlob(isc_db_handle* attachment, isc_tr_handle* transaction, ISC_QUAD id);

// Creates a blob holding `data` and returns its id, for a statement parameter.
ISC_QUAD writeBlob(isc_db_handle* attachment, isc_tr_handle* transaction, std::string_view data);

}  // namespace ibx::detail
