#pragma once
// Checks that a statement fails with the error that identifies the failure,
// not merely with an exception of the right type:
//   EXPECT_IB_ERROR(statement, code)        an ibx::EIBError from Firebird
//                                           with the error code `code` (isc_...)
//   EXPECT_IB_ERROR_TEXT(statement, code, text)  the same whose message
//                                           holds `text`: for a code that many
//                                           failures share (isc_dsql_error), and
//                                           with code 0 for the access layer's
//                                           own errors, which have none
//   EXPECT_IO_ERROR(statement, code)        an EInOutError with errno `code`
//   EXPECT_THROW_TEXT(statement, type, text)  a `type` whose what() holds `text`
//   EXPECT_THROW_WHERE(statement, type, condition)  (below)
// Each streams a message like EXPECT_THROW, and says what was thrown when it
// fails.

#include "core/ibx/EIBError.h"
#include "core/platform/files.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>

namespace testsupport {

// What the exception being handled says.
inline std::string currentError() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "something that is no std::exception";
    }
}

// Runs `run`; success when it throws an E for which `check` returns no
// complaint (an empty text).
template <class E, class Run, class Check>
::testing::AssertionResult throwsError(const char* statement, Run&& run, Check&& check) {
    try {
        run();
    } catch (const E& e) {
        const std::string complaint = check(e);
        if (complaint.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << statement << " threw \"" << e.what() << "\", " << complaint;
    } catch (...) {
        return ::testing::AssertionFailure() << statement << " threw another error: " << currentError();
    }
    return ::testing::AssertionFailure() << statement << " threw nothing";
}

inline std::string unlessHolds(std::string_view what, std::string_view text) {
    if (what.find(text) != std::string_view::npos) return {};
    return "which does not hold \"" + std::string(text) + "\"";
}

inline std::string unlessCode(long code, long expected, const char* name, const char* what = "code") {
    if (code == expected) return {};
    return std::string("with ") + what + " " + std::to_string(code) + ", not " + name + " (" +
           std::to_string(expected) + ")";
}

}  // namespace testsupport

// The checks below: `complaint` is an expression of the error `e` that gives
// what is wrong with it, or an empty text.
#define EXPECT_THROWN_ERROR(statement, type, complaint) \
    EXPECT_TRUE(::testsupport::throwsError<type>(       \
        #statement, [&] { statement; }, [&](const type& e) -> std::string { return complaint; }))

#define EXPECT_IB_ERROR(statement, expected)        \
    EXPECT_THROWN_ERROR(statement, ::ibx::EIBError, \
                        ::testsupport::unlessCode(e.IBErrorCode(), (expected), #expected, "Firebird code"))

#define EXPECT_IB_ERROR_TEXT(statement, expected, text)                                                          \
    EXPECT_THROWN_ERROR(statement, ::ibx::EIBError,                                                              \
                        e.IBErrorCode() != (expected)                                                            \
                            ? ::testsupport::unlessCode(e.IBErrorCode(), (expected), #expected, "Firebird code") \
                            : ::testsupport::unlessHolds(e.what(), (text)))

#define EXPECT_IO_ERROR(statement, expected)                \
    EXPECT_THROWN_ERROR(statement, ::platform::EInOutError, \
                        ::testsupport::unlessCode(e.code(), (expected), #expected, "errno"))

#define EXPECT_THROW_TEXT(statement, type, text) \
    EXPECT_THROWN_ERROR(statement, type, ::testsupport::unlessHolds(e.what(), (text)))

// A `type` for which `condition`, an expression of the error `e`, holds:
//   EXPECT_THROW_WHERE(toCp932(text), platform::ECodePage, e.offset() == 3)
#define EXPECT_THROW_WHERE(statement, type, condition) \
    EXPECT_THROWN_ERROR(statement, type, (condition) ? std::string() : "where " #condition " does not hold")
